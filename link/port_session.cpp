#include "link/port_session.h"

#include <unistd.h>

#include <cerrno>

#include "link/ERROR.h"
#include "link/INIT.h"
#include "link/trace_tap.h"

namespace wirak {

namespace {

// Guards session (the open port); written by open and close, read by any thread.
std::mutex sessionMutex;
std::shared_ptr<PortSession> session;

}  // namespace

PortSession::~PortSession() {
    if (net)
        net.reset();  // it closes its own connection
    else if (fd >= 0)
        ::close(fd);
}

std::shared_ptr<PortSession> currentPort() {
    std::lock_guard lock(sessionMutex);
    return session;
}

void setCurrentPort(std::shared_ptr<PortSession> port) {
    std::lock_guard lock(sessionMutex);
    session = std::move(port);
}

std::shared_ptr<PortSession> lockBinding(const PortBinding& binding) {
    return binding.session_.lock();
}

void FailureEpisode::fail(const char* text) {
    const uint32_t retries = portFailingRetries();
    if (failing_ && retries == retriesSeen_) return;
    failing_ = true;
    retriesSeen_ = retries;
    const int e = errno;  // the gate may make system calls of its own
    if (tracing()) traceEvent(TraceEvent::PortFailure, -1, e);
    const bool show = portErrorGate(-1);
    errno = e;
    if (show) ErrorReporter(text);
}

}  // namespace wirak
