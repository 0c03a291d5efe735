#pragma once
// An engine clock that stands still until the test moves it on. A deciding wait
// of the engine (an answer wait, the handler watchdog) ends when its events are
// set, as always, or when the test runs it out; it never runs out by itself, so a
// unit's answer that takes long on a loaded machine is still heard.
//
//   ManualClock clock;               // installed with setEngineClock(&clock)
//   uint64_t w = clock.awaitWait(EngineWait::Answer);  // an answer wait is pending
//   clock.runOut(w);                 // ... and has waited its whole time

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "engine/clock.h"
#include "platform/event.h"

namespace wirak::test {

class ManualClock final : public EngineClock {
  public:
    int waitAny(EngineWait what, std::initializer_list<Event*> events,
                uint32_t timeoutMs) override {
        const uint64_t id = enter(what, timeoutMs);
        const std::vector<Event*> list(events);
        int woke = -1;
        for (;;) {
            // Short real slices: an event ends the wait at once, the test's move
            // within a slice.
            woke = wirak::waitAny(list, kSliceMs);
            if (woke >= 0 || isRunOut(id)) break;
        }
        if (woke < 0) woke = wirak::waitAny(list, 0);  // set just as it ran out
        leave(id);
        return woke;
    }

    // Waits (real time, generous) for a wait of this kind that the test has not
    // yet looked at; returns its id, or 0 when none came.
    uint64_t awaitWait(EngineWait what,
                       std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex_);
        uint64_t found = 0;
        changed_.wait_for(lock, timeout, [&] {
            for (const Pending& p : pending_)
                if (p.what == what && p.id > lastLookedAt_[index(what)]) {
                    found = p.id;
                    return true;
                }
            return false;
        });
        if (found) lastLookedAt_[index(what)] = found;
        return found;
    }

    // The clock moves to the end of that wait (and of every wait that would end
    // before it). A wait that already ended is left alone.
    void runOut(uint64_t id) {
        std::lock_guard lock(mutex_);
        for (const Pending& p : pending_)
            if (p.id == id && p.deadlineMs > nowMs_) nowMs_ = p.deadlineMs;
    }

    // Waits for the next wait of this kind and runs it out; false when none came.
    bool runOutNext(EngineWait what) {
        const uint64_t id = awaitWait(what);
        if (id == 0) return false;
        runOut(id);
        return true;
    }

    // From now on every wait runs out at once (a test ending with the engine
    // still waiting).
    void runFreely() {
        std::lock_guard lock(mutex_);
        free_ = true;
    }

    // Waits that have begun on this clock so far.
    uint64_t waitsBegun() const {
        std::lock_guard lock(mutex_);
        return nextId_ - 1;
    }

  private:
    static constexpr uint32_t kSliceMs = 2;
    struct Pending {
        uint64_t id;
        EngineWait what;
        uint64_t deadlineMs;
    };
    static int index(EngineWait what) { return static_cast<int>(what); }

    uint64_t enter(EngineWait what, uint32_t timeoutMs) {
        std::lock_guard lock(mutex_);
        const uint64_t id = nextId_++;
        pending_.push_back({id, what, nowMs_ + timeoutMs});
        changed_.notify_all();
        return id;
    }
    bool isRunOut(uint64_t id) {
        std::lock_guard lock(mutex_);
        if (free_) return true;
        for (const Pending& p : pending_)
            if (p.id == id) return nowMs_ >= p.deadlineMs;
        return true;
    }
    void leave(uint64_t id) {
        std::lock_guard lock(mutex_);
        std::erase_if(pending_, [&](const Pending& p) { return p.id == id; });
    }

    // Guards everything below; written by the engine's waiting threads and the test.
    mutable std::mutex mutex_;
    std::condition_variable changed_;  // a wait began
    std::vector<Pending> pending_;
    uint64_t nowMs_ = 0;
    uint64_t nextId_ = 1;
    uint64_t lastLookedAt_[2] = {0, 0};
    bool free_ = false;
};

}  // namespace wirak::test
