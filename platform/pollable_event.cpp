#include "platform/pollable_event.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace wirak {

PollableEvent::~PollableEvent() {
    close();
}

bool PollableEvent::open() {
    close();
    event_.reset();
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return false;
    fd_ = fd;
    return true;
}

bool PollableEvent::close() {
    const int fd = fd_.exchange(-1);
    return fd < 0 || ::close(fd) == 0;
}

void PollableEvent::set() {
    event_.set();
    const uint64_t one = 1;
    // The counter only ever needs to be non-zero; a full counter is still readable.
    if (const int fd = fd_; fd >= 0) {
        const ssize_t n = ::write(fd, &one, sizeof one);
        (void)n;
    }
}

void PollableEvent::reset() {
    event_.reset();
    uint64_t count = 0;
    // One read empties the counter; on an empty one it fails with EAGAIN, which is fine.
    if (const int fd = fd_; fd >= 0) {
        const ssize_t n = ::read(fd, &count, sizeof count);
        (void)n;
    }
}

}  // namespace wirak
