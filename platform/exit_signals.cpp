#include "platform/exit_signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace wirak {

namespace {

sigset_t exitSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

// Waits until `fd` is readable or `stop` is set; true for the descriptor.
bool waitReadable(int fd, const PollableEvent& stop) {
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop.fd(), POLLIN, 0}};
        const int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (fds[1].revents & POLLIN) != 0) return false;
        if (fds[0].revents != 0) return true;
    }
}

}  // namespace

ExitSignalWatcher::ExitSignalWatcher(std::function<void(int)> onSignal)
    : onSignal_(std::move(onSignal)) {
    const sigset_t set = exitSignals();
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
    signalFd_ = ::signalfd(-1, &set, SFD_CLOEXEC);
    if (signalFd_ < 0 || !stop_.open()) {
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    thread_ = std::thread([this] { run(); });
}

ExitSignalWatcher::~ExitSignalWatcher() {
    stop_.set();
    if (thread_.joinable()) thread_.join();
    if (signalFd_ >= 0) ::close(signalFd_);
}

void ExitSignalWatcher::run() {
    while (waitReadable(signalFd_, stop_)) {
        signalfd_siginfo info{};
        const ssize_t n = ::read(signalFd_, &info, sizeof info);
        if (n == static_cast<ssize_t>(sizeof info)) onSignal_(static_cast<int>(info.ssi_signo));
    }
}

StoppableInput::StoppableInput(int fd) : fd_(fd) {
    // Without its event the input still reads; it then cannot be stopped.
    (void)stop_.open();
}

void StoppableInput::stop() {
    stop_.set();
}

StoppableInput::int_type StoppableInput::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
        if (stop_.isSet()) return traits_type::eof();
        if (stop_.isOpen() && !waitReadable(fd_, stop_)) return traits_type::eof();
        const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return traits_type::eof();
        setg(buffer_, buffer_, buffer_ + n);
        return traits_type::to_int_type(*gptr());
    }
}

}  // namespace wirak
