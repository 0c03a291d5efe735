#include "platform/threads.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace wirak {

void setThreadName(std::thread& thread, const char* name) {
    ::pthread_setname_np(thread.native_handle(), name);
}

void setCurrentThreadName(const char* name) {
    ::pthread_setname_np(::pthread_self(), name);
}

void raiseCurrentThreadPriority() {
    const int savedErrno = errno;
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -5);
    errno = savedErrno;
}

}  // namespace wirak
