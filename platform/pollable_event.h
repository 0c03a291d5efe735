#pragma once
// A manual-reset event that poll() can wait for as well: its descriptor is
// readable while the event is set. The link's thread-exit event is one, so the
// reader waits for the port and for the end in one poll(). On Windows it is an
// event object of the system instead, for WaitForMultipleObjects().

#include <atomic>
#include <cstdint>

#include "platform/event.h"

namespace wirak {

class PollableEvent {
  public:
    PollableEvent() = default;
    ~PollableEvent();
    PollableEvent(const PollableEvent&) = delete;
    PollableEvent& operator=(const PollableEvent&) = delete;

    // Makes the descriptor, the event cleared. Returns false with errno set.
    bool open();
    // Gives the descriptor back. Returns false with errno set on a system failure.
    bool close();
#ifdef _WIN32
    bool isOpen() const {
        return handle_ != nullptr;
    }
#else
    bool isOpen() const {
        return fd_ >= 0;
    }
#endif

    void set();    // any thread
    void reset();  // any thread
    bool isSet() const {
        return event_.isSet();
    }

    // Waits until the event is set or the time-out passes (ms). Returns true when set.
    bool wait(uint32_t timeoutMs) {
        return event_.wait(timeoutMs);
    }

#ifdef _WIN32
    // The event object (a HANDLE), signalled while set, for the system's waits.
    void* handle() const {
        return handle_;
    }
#else
    // The descriptor to put beside others in poll() (POLLIN while set).
    int fd() const {
        return fd_;
    }
#endif

    // The same state as an Event, for waitAny() with other events.
    Event& event() {
        return event_;
    }

  private:
    Event event_{EventReset::Manual};
#ifdef _WIN32
    std::atomic<void*> handle_{nullptr};  // written by open/close, read by the waiting threads
#else
    std::atomic<int> fd_{-1};  // the eventfd; written by open/close, read by the waiting threads
#endif
};

}  // namespace wirak
