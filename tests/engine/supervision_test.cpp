// Callers that wait for answers themselves (reply-wait mode), and a port that
// fails underneath the engine (the port-error gate and the emergency close).
#include <gtest/gtest.h>

#include "engine/codes.h"
#include "engine/engine_fixture.h"
#include "engine/operator.h"

using namespace wirak;
using namespace wirak::test;

namespace {

const std::string kUsbQuestion =
    "Jeżeli używasz konwertera RS232 <-> USB,\nsprawdź czy dobrze włożona jest wtyczka USB "
    "konwertera.\n\nCzy chcesz kontynuować komunikację na aktualnie wybranym portcie\nszeregowym i "
    "otrzymywać następne komunikaty o błędach?\n(Rezygnacja z wyświetlania dalszych błędów "
    "spwoduje przerwanie komunikacji)";

struct ReplyWaitCase {
    const char* name;
    size_t badAnswers;    // the first frames are answered with a bad CRC, the rest with silence
    const char* message;  // nullptr: nothing is shown
};

// Names the case in test output.
void PrintTo(const ReplyWaitCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplyWait : public EngineOnPty, public ::testing::WithParamInterface<ReplyWaitCase> {};

}  // namespace

TEST_P(ReplyWait, TheLinkStaysUpAndTheCallerIsToldTheExchangeFailed) {
    const ReplyWaitCase c = GetParam();
    peer->setScript([c](const SeenFrame&, size_t index) {
        if (index >= c.badAnswers) return std::vector<Reply>{};
        return std::vector<Reply>{{badCrcFrame(kRespSearch, Bytes{1, 2, 3})}};
    });
    ReplyWaitMode = 1;
    ASSERT_EQ(QueueCommandEx(kCmdSearch, kRespSearch, 1, 1, 40), QueueResult::Queued);
    ASSERT_TRUE(runOutWaitsUntil([] { return ReplyDone == 1; },
                                 [&](size_t frame) { return frame < c.badAnswers; }));
    waitIdle();

    EXPECT_EQ(ReplyFailed, 1u);
    EXPECT_EQ(LinkSuspended, 0u);
    EXPECT_EQ(op.get(op.activity), std::nullopt);  // the main panel is left alone
    EXPECT_EQ(op.get(op.switchState), std::nullopt);
    if (c.message) {
        ASSERT_EQ(op.shown().size(), 1u);
        EXPECT_EQ(op.shown()[0].title, "RS232 Komunikat");
        EXPECT_EQ(op.shown()[0].text, c.message);
    } else {
        EXPECT_TRUE(op.shown().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyWait,
    ::testing::Values(
        ReplyWaitCase{"Silence", 0, nullptr},
        ReplyWaitCase{"OneCrcError", 1,
                      "Wystąpił 1 błąd sumy kontrolnej.\nByć może numer5jest przypisany wiecej jak "
                      "jednemu WirakL\n"},
        ReplyWaitCase{"TwoCrcErrors", 2,
                      "Wystąpiły 2 błądy sumy kontrolnej.\nNajpradopodobniej numer5jest przypisany "
                      "wiecej jak jednemu WirakL\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineOnPty, ThePortErrorGateReportsOnceThenAsksAndCancelClosesThePort) {
    EXPECT_TRUE(PortErrorGate(-1));  // the first failure after an open is shown
    EXPECT_EQ(op.questions(), 0);

    op.answer = [](const ShownBox&) { return BoxAnswer::Retry; };
    EXPECT_TRUE(PortErrorGate(-1));
    ASSERT_EQ(op.questions(), 1);
    EXPECT_EQ(op.shown()[0].title, "Bląd obsługi RS232");
    EXPECT_EQ(op.shown()[0].text, kUsbQuestion);
    EXPECT_EQ(PortFailing, 0u);
    EXPECT_TRUE(PortErrorGate(-1));  // after Retry the next failure is shown again
    EXPECT_EQ(op.questions(), 1);

    op.answer = [](const ShownBox&) { return BoxAnswer::Cancel; };
    EXPECT_FALSE(PortErrorGate(-1));
    EXPECT_EQ(op.questions(), 2);
    EXPECT_EQ(op.get(op.pollingWasStopped), true);
    EXPECT_EQ(LinkSuspended, 1u);
    EXPECT_EQ(MessageBoxOpen, 0u);

    ASSERT_TRUE(op.waitFor([] { return engineStats().emergencyCloses == 1; }));
    EXPECT_EQ(PortOpen, 0u);
    EXPECT_FALSE(ttyInfo.connected);
    EXPECT_FALSE(PortErrorGate(-1));  // nothing left to report on
    EXPECT_EQ(QueueCommand(kCmdStatus, kCommonRepeats, 300), QueueResult::NoPortOrFull);
}

TEST_F(EngineOnPty, AnUnpluggedConverterIsReportedOnceThenTheOperatorMayGiveThePortUp) {
    peer->setScript([](const SeenFrame&, size_t) {
        return std::vector<Reply>{{answerFrame(kCmdStatus, Bytes{0, 0, 0})}};
    });
    ASSERT_EQ(QueueCommand(kCmdStatus, kCommonRepeats, 0), QueueResult::Queued);
    ASSERT_TRUE(op.waitFor([&] { return op.get(op.activity) == true; }));
    waitIdle();

    clock.runFreely();  // nothing will answer from here on
    peer->unplug();
    // The reader notices first: that failure is shown as it is.
    ASSERT_TRUE(op.waitFor([&] { return reportCount() > 0; }));
    EXPECT_EQ(op.questions(), 0);
    EXPECT_EQ(PortFailing, 1u);

    // The next poll cannot be written: now the operator is asked, and gives up.
    ASSERT_EQ(QueueCommand(kCmdStatus, kCommonRepeats, 0), QueueResult::Queued);
    ASSERT_TRUE(op.waitFor([&] { return op.questions() == 1; }));
    EXPECT_EQ(op.shown().back().text, kUsbQuestion);
    ASSERT_TRUE(op.waitFor([] { return engineStats().emergencyCloses == 1; }));
    EXPECT_EQ(PortOpen, 0u);
    EXPECT_FALSE(ttyInfo.connected);
    EXPECT_EQ(ttyInfo.fd, -1);
    EXPECT_EQ(op.get(op.pollingWasStopped), true);
    EXPECT_EQ(LinkSuspended, 1u);
    waitIdle();
    EXPECT_EQ(op.questions(), 1);
}

TEST_F(EngineOnPty, AfterRetryAPortThatKeepsFailingAsksAgainSoThatCancelCanCloseIt) {
    // Retry the first time, Cancel the second.
    op.answer = [&](const ShownBox&) {
        return op.questions() == 1 ? BoxAnswer::Retry : BoxAnswer::Cancel;
    };
    clock.runFreely();  // nothing will answer
    peer->unplug();
    ASSERT_TRUE(op.waitFor([&] { return reportCount() > 0; }));  // the reader's first failure

    // A status poll: the writer fails on each of its transmissions, the reader on
    // every look at the port.
    ASSERT_EQ(QueueCommand(kCmdStatus, kCommonRepeats, 0), QueueResult::Queued);
    ASSERT_TRUE(
        op.waitFor([] { return engineStats().emergencyCloses == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(op.questions(), 2);
    EXPECT_EQ(PortOpen, 0u);
    EXPECT_FALSE(ttyInfo.connected);
    waitIdle();
}

TEST_F(EngineOnPty, WhileThePortQuestionWaitsForTheOperatorItIsTheOnlyBox) {
    Event answerNow(EventReset::Manual);
    op.answer = [&](const ShownBox&) {
        answerNow.wait(60000);
        return BoxAnswer::Cancel;
    };
    clock.runFreely();  // nothing will answer
    peer->unplug();
    ASSERT_TRUE(op.waitFor([&] { return reportCount() > 0; }));  // the reader's first failure
    const size_t reportsBefore = reportCount();

    // The converter is pulled while a unit is polled: the writer fails and asks.
    ASSERT_EQ(QueueCommand(kCmdStatus, kCommonRepeats, 0), QueueResult::Queued);
    ASSERT_TRUE(op.waitFor([&] { return op.questions() == 1; }));
    const size_t keyingsAtQuestion = keyingCount();

    // The operator takes a while. An exchange that went on meanwhile (its waits
    // run out at once here) would have filled the writer's list and used up its
    // 21 waits several times over in that time.
    const bool more =
        op.waitFor([&] { return op.shown().size() > 1 || reportCount() > reportsBefore; },
                   std::chrono::milliseconds(2000));
    EXPECT_FALSE(more);
    EXPECT_EQ(op.shown().size(), 1u);
    EXPECT_EQ(reportCount(), reportsBefore);
    EXPECT_LE(keyingCount(), keyingsAtQuestion + 1);  // at most the retransmission under way
    EXPECT_EQ(commandQueueCount(), 1u);

    answerNow.set();
    ASSERT_TRUE(op.waitFor([] { return engineStats().emergencyCloses == 1; }));
    waitIdle();
    EXPECT_FALSE(reported("Błąd dopisania do kolejki wysyłania"));
    EXPECT_EQ(op.countText("Spróbuj ponowić polecenie. Brak dostępu do kolejki!"), 0);
    EXPECT_EQ(op.questions(), 1);
}

TEST_F(EngineOnPty, AWriterHeldInItsReportLeavesRoomForTheRetransmissionsOfTheExchange) {
    // The writer's report after the operator's Retry stays open until the
    // exchange has ended; the exchange goes on retransmitting meanwhile.
    Event writerReportClosed(EventReset::Manual);
    std::atomic<int> writerReports{0};
    setErrorMessageSink([&](const std::string&, const std::string& text) {
        {
            std::lock_guard lock(reportsMutex);
            reports.push_back(text);
        }
        if (text.find("zapis") != std::string::npos && op.questions() == 1) {
            ++writerReports;
            writerReportClosed.wait(60000);
        }
    });
    op.answer = [](const ShownBox&) { return BoxAnswer::Retry; };
    clock.runFreely();  // nothing will answer
    peer->unplug();
    ASSERT_TRUE(op.waitFor([&] { return reportCount() > 0; }));  // the reader's first failure

    ASSERT_EQ(QueueCommand(kCmdStatus, kCommonRepeats, 0), QueueResult::Queued);
    ASSERT_TRUE(op.waitFor([&] { return writerReports == 1; }));
    ASSERT_TRUE(op.waitFor([] { return !executionThreadsRunning(); }));
    EXPECT_TRUE(op.waitForText(kRadioOffText));
    writerReportClosed.set();
    waitIdle();

    EXPECT_GE(keyingCount(), 21u);
    EXPECT_FALSE(reported("Błąd dopisania do kolejki wysyłania"));
    EXPECT_EQ(op.countText("Spróbuj ponowić polecenie. Brak dostępu do kolejki!"), 0);
}
