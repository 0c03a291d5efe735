#include "platform/exit_signals.h"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace wirak {

namespace {

// The watcher that takes the console's events; one per program.
std::atomic<ExitSignalWatcher*> watcher{nullptr};
std::function<void(int)>* handler = nullptr;  // the watcher's callback, set with it

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (!watcher.load() || !handler) return FALSE;
    (*handler)(event == CTRL_C_EVENT ? SIGINT : SIGTERM);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // The system ends the process as soon as this returns: the orderly exit
        // gets the few seconds the system allows to close the port.
        Sleep(5000);
    }
    return TRUE;
}

}  // namespace

ExitSignalWatcher::ExitSignalWatcher(std::function<void(int)> onSignal)
    : onSignal_(std::move(onSignal)) {
    ExitSignalWatcher* none = nullptr;
    if (!watcher.compare_exchange_strong(none, this)) return;
    handler = &onSignal_;
    if (!stop_.open() || !SetConsoleCtrlHandler(onConsoleEvent, TRUE)) {
        watcher = nullptr;
        handler = nullptr;
        return;
    }
    // The console's handler runs on a thread the system starts; this one only
    // marks that the watch is on, and ends with the watcher.
    thread_ = std::thread([this] { run(); });
}

ExitSignalWatcher::~ExitSignalWatcher() {
    if (watcher.load() == this) {
        SetConsoleCtrlHandler(onConsoleEvent, FALSE);
        watcher = nullptr;
        handler = nullptr;
    }
    stop_.set();
    if (thread_.joinable()) thread_.join();
}

void ExitSignalWatcher::run() {
    stop_.wait(Event::kInfinite);
}

StoppableInput::StoppableInput(int fd) : fd_(fd) {
    (void)stop_.open();
}

void StoppableInput::stop() {
    stop_.set();
}

namespace {
constexpr DWORD kPipeLookMs = 20;  // how often a pipe without data is looked at again
}

StoppableInput::int_type StoppableInput::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    HANDLE in = GetStdHandle(fd_ == 0 ? STD_INPUT_HANDLE : STD_ERROR_HANDLE);
    if (in == INVALID_HANDLE_VALUE || !in) return traits_type::eof();
    const DWORD type = GetFileType(in);
    for (;;) {
        if (stop_.isSet()) return traits_type::eof();
        if (type == FILE_TYPE_PIPE) {
            // A pipe cannot be waited for beside an event: it is looked at until
            // it has bytes, ends, or the input is stopped.
            // Once the writer has gone the look fails; the read below then takes
            // what is left, or ends.
            DWORD available = 0;
            const bool open = PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr);
            if (open && available == 0) {
                stop_.wait(kPipeLookMs);
                continue;
            }
        } else if (type == FILE_TYPE_CHAR) {
            HANDLE both[2] = {static_cast<HANDLE>(stop_.handle()), in};
            if (WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
                return traits_type::eof();
        }
        DWORD n = 0;
        if (!ReadFile(in, buffer_, sizeof buffer_, &n, nullptr) || n == 0)
            return traits_type::eof();
        setg(buffer_, buffer_, buffer_ + n);
        return traits_type::to_int_type(*gptr());
    }
}

}  // namespace wirak
