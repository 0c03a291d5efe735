#pragma once
// The program against a simulated unit with the poll timer in the test's hand:
// the user-interface run-time reads a clock that only the test moves, so the
// poll cycle runs exactly when tick() says, while the line, the engine and the
// unit keep real time. A test can then look at the panels between two ticks,
// when every exchange of the last one has ended.

#include <atomic>
#include <chrono>

#include "engine/codes.h"
#include "engine/halfduplex.h"
#include "tests/shell/shell_fixture.h"

namespace wirak::test {

class TickedShellOnSim : public ShellOnSim {
  protected:
    void SetUp() override {
        ShellOnSim::SetUp();
        runtime().setClockForTesting(
            [this] { return start_ + std::chrono::milliseconds(offsetMs_.load()); });
    }

    void TearDown() override {
        ShellOnSim::TearDown();
        runtime().setClockForTesting(nullptr);
    }

    // No command queued and no exchange running: every answer has been handled.
    bool lineIdle() { return commandQueueCount() == 0 && !executionThreadsRunning(); }

    // Waits until the user-interface thread and the line are both idle, and the
    // boxes that the answers raised have been shown (the operator's hand closes
    // OK boxes at once); the link's and the engine's threads do not wait for them.
    bool settle() {
        return until([&] {
            return runtime().waitUntilIdle(std::chrono::milliseconds(0)) && lineIdle() &&
                   MessageBoxOpen == 0;
        });
    }

    // One tick of the poll timer (a second of its time, longer than any poll
    // interval), then the end of every exchange it started. False when the tick
    // sent no status request (something was still queued, or the link is down).
    bool tick() {
        if (!settle()) return false;
        const size_t before = received(kCmdStatus);
        offsetMs_ += 1000;
        runtime().wakeEventLoop();
        if (!until([&] { return received(kCmdStatus) > before; })) return false;
        return settle();
    }

    // The operator's action, then the end of its callback and its exchanges.
    bool operate(long long event) {
        if (event <= 0) return false;
        if (!runtime().waitForEvent(event, kLong)) return false;
        return settle();
    }

    // The program up against one unit, its settings shown and its status seen once.
    void connect(int variant, const std::string& name = "Wirak") {
        startSim(units({{.number = 5, .variant = variant, .name = name}}));
        startProgram(5, 5);
        ASSERT_TRUE(until([&] { return showsUnit(name); }));
        ASSERT_TRUE(tick());
    }

  private:
    const Runtime::Clock::time_point start_ = Runtime::Clock::now();
    std::atomic<long long> offsetMs_{0};  // written by the test, read by the run-time's loop
};

}  // namespace wirak::test
