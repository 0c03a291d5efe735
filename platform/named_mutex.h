#pragma once
// A mutex with a system-wide name, as the link creates two of them at every open
// so that copies of the program on different ports can tell each other apart.
//
// The name is held by a lock file taken with flock() in $XDG_RUNTIME_DIR/wirak/
// (or /tmp/wirak-<uid>/): another copy, or a second create in this copy, sees the
// name as taken; the kernel frees it when a copy ends, so a crashed copy never
// blocks a name. Locking between the threads of this copy is an ordinary timed
// mutex.

#include <cstdint>
#include <mutex>
#include <string>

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

    // Waits for the mutex at most timeoutMs (0xFFFFFFFF: no limit). Abandoned is
    // never returned here (a thread that ends holding a std mutex is a program
    // fault, not a state); Failed when the mutex was never created.
    MutexWait wait(uint32_t timeoutMs);
    bool release();

    // The folder that holds the lock files.
    static std::string lockDirectory();

private:
    std::string name_;
    std::string path_;
    int fd_ = -1;
    std::timed_mutex mutex_;  // the lock between this copy's threads
};

}  // namespace wirak
