// A response handler that does not come back: the 6 s watchdog, the operator's
// questions, and the rule that nobody is asked while another box is open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "engine/codes.h"
#include "engine/engine_fixture.h"
#include "platform/event.h"

using namespace wirak;
using namespace wirak::test;

namespace {

const std::string kBasicQuestion =
    "Wykonanie polecenia z podstawowego wątku nie zakończyło się w wymaganym czasie,\nCzy czekać "
    "jeszcze raz?";
const std::string kExQuestion =
    "Wykonanie polecenia z wątku Ex nie zakończyło się w wymaganym czasie,\nCzy czekać jeszcze "
    "raz?";
const std::string kBasicCancelled =
    "Powtóne czekanie na wykonanie polecenia z podstawowego wątku nie zakończyło się\nw wymaganym "
    "czasie,\nWykonanie rozkazu zostało anulowane!";

// The engine's execution and response threads in this process, by thread id.
std::set<std::string> engineThreads() {
    std::set<std::string> ids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("wirak-exec", 0) == 0 || name == "wirak-response")
            ids.insert(task.path().filename().string());
    }
    return ids;
}

class HungHandler : public EngineOnPty {
  protected:
    void SetUp() override {
        EngineOnPty::SetUp();
        // The status answer's handler hangs until the test lets it go.
        registerResponseHandler(kCmdStatus, [this] {
            ++hungStarted;
            release.wait(60000);
        });
        registerResponseHandler(kCmdLinkStatistics, [this] {
            ++nextStarted;
            releaseNext.wait(60000);
        });
        peer->setScript([](const SeenFrame& f, size_t) {
            return std::vector<Reply>{{answerFrame(f.code, Bytes{0, 0, 0})}};
        });
    }
    void TearDown() override {
        release.set();
        releaseNext.set();
        EngineOnPty::TearDown();
    }

    Event release{EventReset::Manual};
    Event releaseNext{EventReset::Manual};
    std::atomic<int> hungStarted{0};
    std::atomic<int> nextStarted{0};
};

}  // namespace

TEST_F(HungHandler, CancelDropsTheAnswerAndItsLateEndDisturbsNoNewerExchange) {
    ASSERT_EQ(QueueCommand(kCmdStatus, kCommonRepeats, 300), QueueResult::Queued);
    ASSERT_TRUE(op.waitFor([&] { return hungStarted == 1; }));
    ASSERT_TRUE(clock.runOutNext(EngineWait::Handler));  // the watchdog's 6 s
    ASSERT_TRUE(op.waitFor([&] { return op.questions() == 1; }));
    const ShownBox question = op.shown().at(0);
    EXPECT_EQ(question.title, "Błąd");
    EXPECT_EQ(question.text, kBasicQuestion);
    ASSERT_TRUE(op.waitFor([] { return !executionThreadsRunning(); }));
    EXPECT_EQ(engineStats().abandonedResponses, 1u);
    EXPECT_EQ(DispatcherBusy, 0u);

    // The next command runs; while its handler works, the abandoned one wakes up.
    ASSERT_EQ(QueueCommand(kCmdLinkStatistics, kCommonRepeats, 300), QueueResult::Queued);
    ASSERT_TRUE(op.waitFor([&] { return nextStarted == 1; }));
    release.set();
    ASSERT_TRUE(op.waitFor([] { return engineStats().liveResponseThreads == 1; }));
    EXPECT_EQ(DispatcherBusy, 1u);
    EXPECT_NE(hExecuteThread, 0u);

    releaseNext.set();
    waitIdle();
    EXPECT_EQ(DispatcherBusy, 0u);
    EXPECT_EQ(hExecuteThread, 0u);
    EXPECT_EQ(op.questions(), 1);
    EXPECT_EQ(op.countText(kBasicCancelled), 0);
    EXPECT_EQ(LinkSuspended, 0u);
}

TEST_F(HungHandler, RetryWaitsAgainAndAHandlerThatThenEndsKeepsItsAnswer) {
    op.answer = [this](const ShownBox&) {
        release.set();  // the handler comes back during the second wait
        return BoxAnswer::Retry;
    };
    ASSERT_EQ(QueueCommand(kCmdStatus, kCommonRepeats, 300), QueueResult::Queued);
    ASSERT_TRUE(op.waitFor([&] { return hungStarted == 1; }));
    ASSERT_TRUE(clock.runOutNext(EngineWait::Handler));
    ASSERT_TRUE(op.waitFor([&] { return op.questions() == 1; }));
    waitIdle();
    EXPECT_EQ(engineStats().abandonedResponses, 0u);
    EXPECT_EQ(op.countText(kBasicCancelled), 0);
    EXPECT_EQ(DispatcherBusy, 0u);
}

TEST_F(HungHandler, RetryThatRunsOutTooCancelsTheCommandWithABox) {
    op.answer = [](const ShownBox&) { return BoxAnswer::Retry; };
    ASSERT_EQ(QueueCommand(kCmdStatus, kCommonRepeats, 300), QueueResult::Queued);
    ASSERT_TRUE(op.waitFor([&] { return hungStarted == 1; }));
    ASSERT_TRUE(clock.runOutNext(EngineWait::Handler));  // the first 6 s
    ASSERT_TRUE(clock.runOutNext(EngineWait::Handler));  // and the 6 s more after Retry
    ASSERT_TRUE(op.waitForText(kBasicCancelled));
    ASSERT_TRUE(op.waitFor([] { return !executionThreadsRunning(); }));
    EXPECT_EQ(op.questions(), 1);
    EXPECT_EQ(engineStats().abandonedResponses, 1u);
    EXPECT_EQ(DispatcherBusy, 0u);
    EXPECT_EQ(ASC1_odebrano_ramke, 0u);
}

TEST_F(HungHandler, TheExThreadAsksItsOwnQuestion) {
    ASSERT_EQ(QueueCommandEx(kCmdStatus, kCmdStatus, 1, kCommonRepeats, 300), QueueResult::Queued);
    ASSERT_TRUE(op.waitFor([&] { return hungStarted == 1; }));
    ASSERT_TRUE(clock.runOutNext(EngineWait::Handler));
    ASSERT_TRUE(op.waitFor([&] { return op.questions() == 1; }));
    EXPECT_EQ(op.shown().at(0).text, kExQuestion);
    ASSERT_TRUE(op.waitFor([] { return !executionThreadsRunning(); }));
    EXPECT_EQ(engineStats().abandonedResponses, 1u);
}

TEST_F(HungHandler, NoQuestionIsAskedWhileAnotherBoxIsOpen) {
    // This time the handler is stuck in a box of its own that the operator has
    // not closed yet.
    Event boxClosed(EventReset::Manual);
    op.whileShown = [&](const ShownBox& box) {
        if (box.text == "unit message") boxClosed.wait(60000);
    };
    registerResponseHandler(kCmdStatus, [] { ShowMessage("komunikat - Wirak -", "unit message"); });
    ASSERT_EQ(QueueCommand(kCmdStatus, kCommonRepeats, 300), QueueResult::Queued);
    ASSERT_TRUE(op.waitForText("unit message"));  // the handler is in its box
    ASSERT_TRUE(clock.runOutNext(EngineWait::Handler));
    ASSERT_TRUE(op.waitFor([] { return engineStats().watchdogExpiries == 1; }));
    EXPECT_EQ(op.questions(), 0);

    boxClosed.set();
    ASSERT_TRUE(op.waitFor([] { return !executionThreadsRunning(); }));
    releaseNext.set();
    ASSERT_EQ(QueueCommand(kCmdLinkStatistics, kCommonRepeats, 300), QueueResult::Queued);
    ASSERT_TRUE(op.waitFor([&] { return nextStarted == 1; }));
    waitIdle();
    EXPECT_EQ(op.questions(), 0);
    EXPECT_EQ(engineStats().abandonedResponses, 0u);
    EXPECT_EQ(MessageBoxOpen, 0u);
}

TEST_F(EngineOnPty, ExchangesOfOneOpenShareTheirThreadsAndTheCloseEndsThem) {
    std::atomic<int> answered{0};
    registerResponseHandler(kCmdStatus, [&] { ++answered; });
    peer->setScript([](const SeenFrame& f, size_t) {
        return std::vector<Reply>{{answerFrame(f.code, Bytes{0, 0, 0})}};
    });
    auto exchangeDone = [&](int n) {
        return op.waitFor([&] {
            // Both threads are back waiting for work.
            return answered == n && engineStats().waitingThreads == 2;
        });
    };
    ASSERT_EQ(QueueCommand(kCmdStatus, kCommonRepeats, 300), QueueResult::Queued);
    ASSERT_TRUE(exchangeDone(1));
    const std::set<std::string> first = engineThreads();
    EXPECT_EQ(first.size(), 2u);  // one execution thread, one response thread, both waiting
    for (int n = 2; n <= 4; ++n) {
        ASSERT_EQ(QueueCommand(kCmdStatus, kCommonRepeats, 300), QueueResult::Queued);
        ASSERT_TRUE(exchangeDone(n));
    }
    EXPECT_EQ(engineThreads(), first);  // the same threads served every exchange

    LinkSuspended = 1;
    ASSERT_TRUE(CloseCommPort());
    PortOpen = 0;
    EXPECT_TRUE(op.waitFor([] { return engineThreads().empty(); }));
}
