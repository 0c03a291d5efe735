#include "engine/workers.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "link/INIT.h"
#include "platform/sleep.h"
#include "platform/threads.h"

namespace wirak::engine_detail {

bool WorkerPool::post(std::function<void()> job) {
    std::shared_ptr<Worker> w;
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            w = idle_.back();
            idle_.pop_back();
            w->job = std::move(job);
        }
    }
    if (w) {
        // Woken after the pool's lock is given back, so that it does not wake
        // only to wait for that lock.
        w->work.set();
        return true;
    }
    w = std::make_shared<Worker>();
    ++threads_;
    try {
        // The job was moved above only when an idle worker took it, and that
        // path has returned.
        // NOLINTNEXTLINE(bugprone-use-after-move)
        std::thread(&WorkerPool::run, this, w, std::move(job)).detach();
        ++started_;
    } catch (const std::system_error&) {
        --threads_;
        return false;
    }
    return true;
}

void WorkerPool::run(std::shared_ptr<Worker> self, std::function<void()> job) {
    setCurrentThreadName(name_);
    for (;;) {
        job();
        job = nullptr;
        // Wait for the next job while the port open now stays open.
        const PortBinding port = bindToOpenPort();
        {
            std::lock_guard lock(mutex_);
            if (retiring_ || !idle_.empty() || port.closed()) break;
            idle_.push_back(self);
        }
        bool taken = false;
        for (;;) {
            const int woke =
                waitAny({&self->work, &retired_, &port.closedEvent()}, Event::kInfinite);
            std::lock_guard lock(mutex_);
            if (self->job) {
                // Handed a job (perhaps just as the port closed): it runs.
                job = std::move(self->job);
                self->job = nullptr;
                taken = true;
                break;
            }
            // A wake meant for a job already taken: wait on.
            if (woke == 0 && !retiring_ && !port.closed()) continue;
            std::erase(idle_, self);  // no post can pick it from now on
            break;
        }
        if (!taken) break;
    }
    --threads_;
}

uint32_t WorkerPool::idle() {
    std::lock_guard lock(mutex_);
    return static_cast<uint32_t>(idle_.size());
}

void WorkerPool::retire() {
    std::lock_guard lock(mutex_);
    retiring_ = true;
    retired_.set();
}

void WorkerPool::resume() {
    std::lock_guard lock(mutex_);
    retiring_ = false;
    retired_.reset();
}

// The pools are never destroyed: a thread still idle when the process ends
// (a test that leaves its port open) must not find its pool gone.
WorkerPool& executionPool(int kindIndex) {
    static WorkerPool& basic = *new WorkerPool("wirak-exec");
    static WorkerPool& ex = *new WorkerPool("wirak-exec-ex");
    return kindIndex == 0 ? basic : ex;
}

WorkerPool& responsePool() {
    static WorkerPool& pool = *new WorkerPool("wirak-response");
    return pool;
}

uint32_t waitingWorkers() {
    return executionPool(0).idle() + executionPool(1).idle() + responsePool().idle();
}

uint32_t startedWorkers() {
    return executionPool(0).started() + executionPool(1).started() + responsePool().started();
}

bool retireWorkers(uint32_t timeoutMs) {
    WorkerPool* pools[] = {&executionPool(0), &executionPool(1), &responsePool()};
    for (WorkerPool* p : pools) p->retire();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto gone = [&] {
        return std::all_of(std::begin(pools), std::end(pools),
                           [](WorkerPool* p) { return p->threads() == 0; });
    };
    while (!gone() && std::chrono::steady_clock::now() < deadline) sleepMs(5);
    const bool allGone = gone();
    for (WorkerPool* p : pools) p->resume();
    return allGone;
}

}  // namespace wirak::engine_detail
