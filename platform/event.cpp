#include "platform/event.h"

#include <algorithm>

namespace wirak {

// A waitAny() caller registers one of these with every event it waits on; a
// set() on any of them wakes it, and it then looks at the events in order.
struct Event::Waiter {
    std::mutex mutex;  // guards signalled
    std::condition_variable cv;
    bool signalled = false;
};

Event::Event(EventReset reset, bool initiallySet) : reset_(reset), set_(initiallySet) {}

Event::~Event() = default;

void Event::set() {
    std::vector<std::shared_ptr<Waiter>> toWake;
    {
        std::lock_guard lock(mutex_);
        set_ = true;
        toWake = waiters_;
    }
    cv_.notify_all();
    for (auto& w : toWake) {
        {
            std::lock_guard lock(w->mutex);
            w->signalled = true;
        }
        w->cv.notify_all();
    }
}

void Event::reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool Event::isSet() const {
    std::lock_guard lock(mutex_);
    return set_;
}

bool Event::tryConsumeLocked() {
    if (!set_) return false;
    if (reset_ == EventReset::Auto) set_ = false;
    return true;
}

bool Event::wait(uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    if (timeoutMs == kInfinite) {
        cv_.wait(lock, [this] { return set_; });
    } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return set_; })) {
        return false;
    }
    return tryConsumeLocked();
}

int waitAny(const std::vector<Event*>& events, uint32_t timeoutMs) {
    auto waiter = std::make_shared<Event::Waiter>();
    auto tryAll = [&]() -> int {
        for (size_t i = 0; i < events.size(); ++i) {
            std::lock_guard lock(events[i]->mutex_);
            if (events[i]->tryConsumeLocked()) return static_cast<int>(i);
        }
        return -1;
    };
    auto unregister = [&] {
        for (Event* e : events) {
            std::lock_guard lock(e->mutex_);
            auto& ws = e->waiters_;
            ws.erase(std::remove(ws.begin(), ws.end(), waiter), ws.end());
        }
    };

    for (Event* e : events) {
        std::lock_guard lock(e->mutex_);
        e->waiters_.push_back(waiter);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int result = -1;
    for (;;) {
        {
            // Clear before looking, so a set() between the look and the sleep is not lost.
            std::lock_guard lock(waiter->mutex);
            waiter->signalled = false;
        }
        result = tryAll();
        if (result >= 0) break;
        std::unique_lock lock(waiter->mutex);
        if (timeoutMs == Event::kInfinite) {
            waiter->cv.wait(lock, [&] { return waiter->signalled; });
        } else if (!waiter->cv.wait_until(lock, deadline, [&] { return waiter->signalled; })) {
            lock.unlock();
            result = tryAll();  // one last look: a set() may have raced the time-out
            break;
        }
    }
    unregister();
    return result;
}

int waitAny(std::initializer_list<Event*> events, uint32_t timeoutMs) {
    return waitAny(std::vector<Event*>(events), timeoutMs);
}

}  // namespace wirak
