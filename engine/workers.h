#pragma once
// Threads that stay for the life of a port session and wait for work, so that an
// exchange no longer creates and destroys its execution and response threads.
//
// A pool hands each job to an idle thread of its own, or starts one when none is
// idle (a thread may be held by a job that does not return: a hung handler, or an
// execution run still resolving its last hand-over). A thread that finishes a job
// waits for the next one while the port it went idle on stays open; it ends when
// that port is closed (or none is open), when the engine is shut down, or when
// another thread of the pool is already idle. Jobs run exactly as they would on a
// thread of their own; the pool adds no ordering between them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/event.h"

namespace wirak::engine_detail {

class WorkerPool {
  public:
    // name: what the threads are called (ps -L, the debugger; at most 15 bytes).
    explicit WorkerPool(const char* name) : name_(name) {}
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs the job on an idle thread of the pool, or on a new one. False when no
    // thread could be created (the job is not run). Any thread.
    bool post(std::function<void()> job);

    // Tells every idle thread to end now (and every thread to end once its job
    // returns) until resume(). Any thread.
    void retire();
    void resume();

    // Threads of the pool that have not ended (diagnostics and shutdown).
    uint32_t threads() const { return threads_; }
    // Threads waiting for a job (diagnostics).
    uint32_t idle();
    // Threads the pool has started since the process began (diagnostics).
    uint32_t started() const { return started_; }

  private:
    struct Worker {
        Event work{EventReset::Auto};  // a job was handed over, or the worker must end
        std::function<void()> job;     // under mutex_
    };
    void run(std::shared_ptr<Worker> self, std::function<void()> first);

    const char* name_;
    std::mutex mutex_;  // guards idle_, each idle worker's job and retiring_
    std::vector<std::shared_ptr<Worker>> idle_;  // waiting for a job (at most one stays)
    bool retiring_ = false;                      // retire() called: nothing stays idle
    Event retired_{EventReset::Manual};          // set while retiring_
    std::atomic<uint32_t> threads_{0};           // written by post() and by each thread as it ends
    std::atomic<uint32_t> started_{0};           // written by post()
};

// The pools of the engine: one per kind of execution thread, one for the
// response threads of both kinds.
WorkerPool& executionPool(int kindIndex);
WorkerPool& responsePool();

// Threads of the engine's pools waiting for work.
uint32_t waitingWorkers();
// Threads the engine's pools have started since the process began.
uint32_t startedWorkers();

// Ends every idle thread of the engine's pools and waits up to timeoutMs for all
// of them to end; then lets the pools start threads again. Returns whether none
// is left. Shutdown only.
bool retireWorkers(uint32_t timeoutMs);

}  // namespace wirak::engine_detail
