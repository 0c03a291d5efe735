/*
 * Keeps an in-process event and a Windows event in step: set and reset act on both, and the
 * Windows one only while it is open.
 */
#include "platform/pollable_event.h"

#include <windows.h>

#include "platform/win/win_text.h"

namespace wirak {

PollableEvent::~PollableEvent() {
    close();
}

bool PollableEvent::open() {
    close();
    event_.reset();
    // Manual reset: once set, it stays signalled until reset.
    HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!h) {
        win::setErrnoFromLastError();
        return false;
    }
    handle_ = h;
    return true;
}

bool PollableEvent::close() {
    // The exchange lets only one caller close the handle.
    void* h = handle_.exchange(nullptr);
    if (h && !CloseHandle(h)) {
        win::setErrnoFromLastError();
        return false;
    }
    return true;
}

void PollableEvent::set() {
    event_.set();
    if (void* h = handle_) SetEvent(h);
}

void PollableEvent::reset() {
    event_.reset();
    if (void* h = handle_) ResetEvent(h);
}

}  // namespace wirak
