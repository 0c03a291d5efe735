#include "platform/exit_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <istream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace wirak;
using namespace std::chrono_literals;

namespace {

bool eventually(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

}  // namespace

// Without the watcher either signal would end this process on the spot.
TEST(ExitSignals, TermAndIntGoToTheWatcherInsteadOfEndingTheProcess) {
    std::mutex mutex;  // guards seen; written by the watcher's thread
    std::vector<int> seen;
    ExitSignalWatcher watcher([&](int signal) {
        std::lock_guard lock(mutex);
        seen.push_back(signal);
    });
    ASSERT_TRUE(watcher.watching());
    auto count = [&] {
        std::lock_guard lock(mutex);
        return seen.size();
    };
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    ASSERT_TRUE(eventually([&] { return count() == 1; }));
    ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
    ASSERT_TRUE(eventually([&] { return count() == 2; }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen, (std::vector<int>{SIGTERM, SIGINT}));
}

TEST(ExitSignals, AStoppedInputEndsWhileAReaderWaitsForItsNextLine) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    StoppableInput input(fds[0]);
    std::istream in(&input);
    std::mutex mutex;  // guards lines; written by the reader
    std::vector<std::string> lines;
    auto reader = std::async(std::launch::async, [&] {
        for (std::string line; std::getline(in, line);) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        }
    });
    ASSERT_EQ(::write(fds[1], "press a\nread b\n", 15), 15);
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return lines.size() == 2;
    }));
    // The writing end stays open: only stop() can end the reader's wait.
    input.stop();
    ASSERT_EQ(reader.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(lines, (std::vector<std::string>{"press a", "read b"}));
    ::close(fds[0]);
    ::close(fds[1]);
}
