#pragma once
// A mutex with a system-wide name, as the link creates two of them at every open
// so that copies of the program on different ports can tell each other apart.
//
// The name is held by a lock file taken with flock() in $XDG_RUNTIME_DIR/wirak/,
// or in /tmp/wirak-<uid>/ when that variable is not set or names no folder of
// this user: another copy, or a second create in this copy, sees the name as
// taken; the kernel frees it when a copy ends, so a crashed copy never blocks a
// name. Locking between the threads of this copy is an ordinary timed
// mutex that, like the system's named mutexes, its owner may take again.
//
// On Windows it is the system's own named mutex (CreateMutexW in the session's
// namespace), which does all of this itself.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace wirak {

enum class MutexWait { Acquired, Timeout, Abandoned, Failed };

class NamedMutex {
  public:
    NamedMutex() = default;
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Takes the name. Returns false when the lock file cannot be made (errno set).
    // On success alreadyExisted tells whether the name was already held, in which
    // case this object holds nothing and close() is still allowed.
    bool create(const std::string& name, bool& alreadyExisted);

    // Gives the name up and removes its lock file. Returns false on a system failure.
    bool close();

    bool isCreated() const;
    const std::string& name() const { return name_; }

    // Waits for the mutex at most timeoutMs (0xFFFFFFFF: no limit). The owner may
    // take it again; each wait needs its release. Abandoned is never returned
    // here (a thread that ends holding it is a program fault, not a state);
    // Failed when the mutex is not created.
    MutexWait wait(uint32_t timeoutMs);

    // Gives one hold back. Returns false (and changes nothing) when the calling
    // thread does not hold the mutex.
    bool release();

    // The folder that holds the lock files: $XDG_RUNTIME_DIR/wirak when the
    // runtime folder is this user's, else /tmp/wirak-<uid> (not created by this
    // call; create refuses it when it is not this user's folder).
#ifndef _WIN32
    static std::string lockDirectory();
#endif

    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

  private:
    std::string name_;  // written by create/close on the opening thread only
#ifdef _WIN32
    std::atomic<void*> handle_{nullptr};  // the mutex object; written by create/close
#else
    std::string path_;
    std::atomic<int> fd_{-1};  // the held lock file; written by create/close, read by waiters
#endif

    std::mutex mutex_;  // guards owner_ and depth_
    std::condition_variable freed_;
    std::thread::id owner_;  // the thread that holds the mutex, or none
    uint32_t depth_ = 0;     // how many waits the owner has not released yet
};

}  // namespace wirak
