#include "platform/named_mutex.h"

#include <windows.h>

#include <cerrno>

#include "platform/win/win_text.h"

namespace wirak {

NamedMutex::~NamedMutex() {
    close();
}

bool NamedMutex::create(const std::string& name, bool& alreadyExisted) {
    close();
    alreadyExisted = false;
    // The session's namespace: copies of the program that one user runs see
    // each other, as on the desktop they share the serial ports.
    HANDLE h = CreateMutexW(nullptr, FALSE, win::widen("Local\\" + name).c_str());
    if (!h) {
        win::setErrnoFromLastError();
        return false;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // Another holder has the name: this object holds nothing.
        CloseHandle(h);
        alreadyExisted = true;
        return true;
    }
    name_ = name;
    handle_ = h;
    return true;
}

bool NamedMutex::close() {
    void* h = handle_.exchange(nullptr);
    name_.clear();
    if (h && !CloseHandle(h)) {
        win::setErrnoFromLastError();
        return false;
    }
    return true;
}

bool NamedMutex::isCreated() const {
    return handle_ != nullptr;
}

MutexWait NamedMutex::wait(uint32_t timeoutMs) {
    void* h = handle_;
    if (!h) {
        errno = EBADF;
        return MutexWait::Failed;
    }
    switch (WaitForSingleObject(h, timeoutMs == kInfinite ? INFINITE : timeoutMs)) {
        case WAIT_OBJECT_0:
            return MutexWait::Acquired;
        // A thread that ended holding it is a fault of the program, not a state
        // of the mutex: the waiter has it now, as after any release.
        case WAIT_ABANDONED:
            return MutexWait::Acquired;
        case WAIT_TIMEOUT:
            return MutexWait::Timeout;
        default:
            win::setErrnoFromLastError();
            return MutexWait::Failed;
    }
}

bool NamedMutex::release() {
    void* h = handle_;
    if (!h || !ReleaseMutex(h)) {
        errno = EPERM;
        return false;
    }
    return true;
}

}  // namespace wirak
