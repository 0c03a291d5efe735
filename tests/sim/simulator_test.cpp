// The pseudo-terminal's life: links, closing and reopening, unplugging, bad input,
// and the executable with its signals.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "sim_fixture.h"

using namespace wirak;
using namespace wirak::simtest;
namespace fs = std::filesystem;

namespace {

fs::path freshDirectory(const std::string& name) {
    fs::path dir =
        fs::temp_directory_path() / ("wirak-sim-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

bool waitFor(const std::function<bool()>& condition,
             std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

TEST(SimSimulator, LinksThePortAndRemovesTheLinkWhenStopped) {
    fs::path dir = freshDirectory("link") / "ports";
    {
        SimLine sl(oneUnit(5, 4));
        std::string error;
        ASSERT_TRUE(sl.sim.linkPort(12, dir.string(), &error)) << error;
        fs::path entry = dir / "com12";
        ASSERT_TRUE(fs::is_symlink(entry));
        EXPECT_EQ(fs::read_symlink(entry).string(), sl.sim.slavePath());
        FrameClient viaLink(entry.string());
        ASSERT_TRUE(viaLink.isOpen());
        EXPECT_TRUE(viaLink.exchange(5, 0x0e));
        sl.sim.stop();
        EXPECT_FALSE(fs::exists(fs::symlink_status(entry)));
    }
    fs::remove_all(dir.parent_path());
}

TEST(SimSimulator, TheProgramMayCloseAndReopenItsSide) {
    SimLine sl(oneUnit(5, 4));
    sl.client.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the master sees no one
    for (int round = 0; round < 3; ++round) {
        FrameClient again(sl.sim.slavePath());
        ASSERT_TRUE(again.isOpen());
        EXPECT_TRUE(again.exchange(5, 0x0e)) << round;
    }
}

TEST(SimSimulator, UnpluggingEndsTheProgramsSideAndReplugOffersANewDevice) {
    fs::path dir = freshDirectory("unplug");
    SimLine sl(oneUnit(5, 4));
    ASSERT_TRUE(sl.sim.linkPort(3, dir.string()));
    ASSERT_TRUE(sl.line().exchange(5, 0x0e));

    sl.sim.unplug();
    EXPECT_FALSE(sl.sim.plugged());
    // The program's side sees a hang-up or an error, not silence.
    pollfd p{sl.line().fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    EXPECT_TRUE(p.revents & (POLLHUP | POLLERR | POLLIN));
    uint8_t b;
    EXPECT_LE(::read(sl.line().fd(), &b, 1), 0);
    // The link leads nowhere, as a vanished converter leaves it.
    EXPECT_TRUE(fs::is_symlink(dir / "com3"));
    EXPECT_FALSE(fs::exists(dir / "com3"));

    std::string error;
    ASSERT_TRUE(sl.sim.replug(&error)) << error;
    FrameClient again((dir / "com3").string());
    ASSERT_TRUE(again.isOpen());
    EXPECT_TRUE(again.exchange(5, 0x0e));
    sl.sim.stop();
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "com3")));
    fs::remove_all(dir);
}

TEST(SimSimulator, ArbitraryBytesNeverStopTheUnit) {
    SimLine sl(oneUnit(5, 4));
    std::mt19937 gen(42);
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes junk(64 * 1024);
    for (auto& v : junk) v = static_cast<uint8_t>(byte(gen));
    // Fragments of real frames among the junk, cut short.
    Bytes frame = requestFrame(5, 0x02, Bytes(58, 0));
    for (size_t at = 0; at + frame.size() < junk.size(); at += 4096)
        std::copy(frame.begin(), frame.begin() + 30, junk.begin() + static_cast<long>(at));
    sl.line().sendRaw(junk);
    sl.line().listen(std::chrono::milliseconds(300));
    // A pause breaks off whatever the junk left half received.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(sl.line().exchange(5, 0x0e));
    EXPECT_TRUE(sl.sim.waitForFrames(1, std::chrono::seconds(1)));
}

// What the simulator's own thread has spent, so that a program running it in
// its process (a benchmark) can tell the simulator's processor time from its own.
TEST(SimSimulator, CountsTheProcessorTimeOfItsOwnThreadOnly) {
    SimLine sl(oneUnit(5, 4));
    const auto threadTime = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
    };
    const auto simBefore = sl.sim.processorTime();
    const auto mineBefore = threadTime();
    // The simulator works through junk while this thread spins on its own.
    sl.line().sendRaw(Bytes(64 * 1024, 0x5A));
    const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < spinUntil) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(sl.line().exchange(5, 0x0e));
    const auto mine = threadTime() - mineBefore;
    const auto sim = sl.sim.processorTime() - simBefore;
    EXPECT_GT(sim.count(), 0);
    EXPECT_LT(sim, mine) << "this thread's spinning is not the simulator's";
}

TEST(SimSimulator, RecordsTheFramesItReceived) {
    SimLine sl(oneUnit(5, 4));
    sl.line().send(5, 0x17, {1, 2, 3, 4});
    sl.line().send(8, 0x0e);
    ASSERT_TRUE(sl.sim.waitForFrames(2, std::chrono::seconds(10)));
    auto frames = sl.sim.receivedFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].address, 5);
    EXPECT_EQ(frames[0].code, 0x17);
    EXPECT_EQ(frames[0].payload, (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(frames[1].address, 8);
    sl.sim.clearReceivedFrames();
    EXPECT_TRUE(sl.sim.receivedFrames().empty());
}

TEST(SimExecutable, RunsLinksItsPortAnswersAndCleansUpOnSigterm) {
    fs::path dir = freshDirectory("exe");
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        std::string portDir = dir.string();
        ::execl(WIRAK_SIM_EXE, "wirak-sim", "--port", "4", "--port-dir", portDir.c_str(), "--unit",
                "17:variant=2:name=Łąka", nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    fs::path entry = dir / "com4";
    ASSERT_TRUE(waitFor([&] { return fs::exists(entry); }));
    {
        FrameClient client(entry.string());
        auto a = client.exchange(17, 0x01, {1});
        ASSERT_TRUE(a);
        EXPECT_EQ(a->payload[32], 2);
        // The name travels as Windows-1250 bytes: L-stroke a-ogonek k a.
        EXPECT_EQ(Bytes(a->payload.begin() + 55, a->payload.begin() + 60),
                  (Bytes{0xA3, 0xB9, 'k', 'a', 0}));
    }
    char said[256] = {};
    ASSERT_GT(::read(out[0], said, sizeof said - 1), 0);
    EXPECT_NE(std::string(said).find("com4"), std::string::npos) << said;
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(entry)));
    ::close(out[0]);
    fs::remove_all(dir);
}

// A trainer sets the unit up on the command line and changes it on standard
// input while the program talks to it; the status reply shows each change.
TEST(SimExecutable, TakesModeSwitchAndTripOrdersOnItsCommandLineAndStandardInput) {
    fs::path dir = freshDirectory("orders");
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::close(in[1]);
        ::close(out[0]);
        std::string portDir = dir.string();
        ::execl(WIRAK_SIM_EXE, "wirak-sim", "--port", "4", "--port-dir", portDir.c_str(), "--unit",
                "9:mode=local:switch=open", nullptr);
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    std::string said;
    // Reads what the simulator says until `text` has been said (10 s at most).
    auto hears = [&](const std::string& text) {
        for (int i = 0; i < 100 && said.find(text) == std::string::npos; ++i) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n > 0) said.append(buffer, static_cast<size_t>(n));
        }
        return said.find(text) != std::string::npos;
    };
    auto order = [&](const std::string& line) {
        const std::string withEnd = line + "\n";
        return ::write(in[1], withEnd.data(), withEnd.size()) == ssize_t(withEnd.size());
    };
    fs::path entry = dir / "com4";
    ASSERT_TRUE(waitFor([&] { return fs::exists(entry); }));
    {
        FrameClient client(entry.string());
        // The flags byte of the status reply: bit 0 closed, 1 open, 3 local, 4 tripped.
        auto flags = [&] {
            auto a = client.exchange(9, 0x0e);
            return a && a->payload.size() > 2 ? int(a->payload[2]) & 0x1B : -1;
        };
        EXPECT_EQ(flags(), 0x02 | 0x08);
        ASSERT_TRUE(order("switch 9 closed") && order("mode 9 remote"));
        ASSERT_TRUE(hears("done: mode 9 remote")) << said;
        EXPECT_EQ(flags(), 0x01);
        ASSERT_TRUE(order("mode 8 local") && order("trip"));
        ASSERT_TRUE(hears("no unit 8") && hears("not understood")) << said;
        ASSERT_TRUE(order("trip 9"));
        ASSERT_TRUE(hears("done: trip 9")) << said;
        EXPECT_EQ(flags(), 0x02 | 0x10);
    }
    // The end of its input leaves the line running; SIGTERM ends it.
    ::close(in[1]);
    ::usleep(300000);
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0);
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(out[0]);
    fs::remove_all(dir);
}
