#pragma once
// The signals that ask the program to end (SIGTERM from a service manager or
// `kill`, SIGINT from Ctrl+C), taken on a thread of the program's own, so that
// they end it through its orderly exit instead of killing it with its port open.
// And an input that such an end can stop while a thread waits for a line.
// On Windows the same ends come as console events (Ctrl+C, Ctrl+Break, the
// console closed, the session ending), taken with SetConsoleCtrlHandler; they
// reach onSignal as SIGINT (Ctrl+C) or SIGTERM (the others).

#include <functional>
#include <streambuf>
#include <thread>

#include "platform/pollable_event.h"

namespace wirak {

class ExitSignalWatcher {
  public:
    // Blocks SIGTERM and SIGINT in the calling thread and starts watching them.
    // Construct it on the main thread before any other thread starts: threads
    // inherit the blocked signals, so only the watcher takes them. `onSignal`
    // runs on the watcher's thread, once for every signal that arrives.
    explicit ExitSignalWatcher(std::function<void(int signal)> onSignal);
    // Stops watching; the signals stay blocked until the process ends.
    ~ExitSignalWatcher();
    ExitSignalWatcher(const ExitSignalWatcher&) = delete;
    ExitSignalWatcher& operator=(const ExitSignalWatcher&) = delete;

    // False when the watcher could not be set up (the signals then act as usual).
    bool watching() const { return thread_.joinable(); }

  private:
    void run();

    std::function<void(int)> onSignal_;
#ifndef _WIN32
    int signalFd_ = -1;  // signalfd of SIGTERM and SIGINT; opened and closed by the owner
#endif
    PollableEvent stop_;
    std::thread thread_;
};

// Lines from a descriptor (standard input) that another thread can end: once
// stop() is called, reading ends as at the end of input, also while a thread
// waits for the next line.
class StoppableInput : public std::streambuf {
  public:
    explicit StoppableInput(int fd);
    void stop();  // any thread

  protected:
    int_type underflow() override;

  private:
    int fd_;
    PollableEvent stop_;
    char buffer_[4096];
};

}  // namespace wirak
