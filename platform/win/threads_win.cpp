#include "platform/threads.h"

#include <pthread.h>
#include <windows.h>

#include <cerrno>

#include "platform/win/win_text.h"

namespace wirak {

namespace {

// SetThreadDescription came with Windows 10; an older system has no names.
using Describe = HRESULT(WINAPI*)(HANDLE, PCWSTR);

Describe describer() {
    static const Describe f = [] {
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        FARPROC p = kernel ? GetProcAddress(kernel, "SetThreadDescription") : nullptr;
        return reinterpret_cast<Describe>(reinterpret_cast<void*>(p));
    }();
    return f;
}

void describe(HANDLE thread, const char* name) {
    if (Describe f = describer()) f(thread, win::widen(name).c_str());
}

}  // namespace

void setThreadName(std::thread& thread, const char* name) {
    // std::thread of the POSIX thread model is a winpthreads thread.
    describe(pthread_gethandle(thread.native_handle()), name);
}

void setCurrentThreadName(const char* name) {
    describe(GetCurrentThread(), name);
}

void raiseCurrentThreadPriority() {
    const int savedErrno = errno;
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    errno = savedErrno;
}

}  // namespace wirak
