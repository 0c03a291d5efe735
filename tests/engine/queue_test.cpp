// Admission to the command queue: three commands at once, the overflow, and
// refusals while the link is down.
#include <gtest/gtest.h>

#include "engine/codes.h"
#include "engine/engine_fixture.h"
#include "platform/event.h"

using namespace wirak;
using namespace wirak::test;

namespace {

const std::string kOverflowText =
    "Przepelnienie kolejki rozkazów.\n Maximum 4 rozkazy jednoczesnie\n";

class Queue : public EngineOnPty {};

}  // namespace

TEST_F(Queue, ThreeCommandsAreAdmittedAndAFourthIsRefusedWithItsPayload) {
    // The first answer's handler holds the line until the test lets it go, so
    // the queue stays full.
    Event release(EventReset::Manual);
    std::atomic<int> statusAnswers{0};
    registerResponseHandler(kCmdStatus, [&] {
        ++statusAnswers;
        release.wait(30000);
    });
    peer->setScript([](const SeenFrame& f, size_t) {
        return std::vector<Reply>{{answerFrame(f.code, Bytes{0, 0, 0})}};
    });
    ASSERT_EQ(QueueCommand(kCmdStatus, kCommonRepeats, 300), QueueResult::Queued);
    ASSERT_TRUE(op.waitFor([&] { return statusAnswers == 1; }));
    ASSERT_EQ(QueueCommand(kCmdStatus, kCommonRepeats, 300), QueueResult::Queued);
    ASSERT_EQ(QueueCommand(kCmdStatus, kCommonRepeats, 300), QueueResult::Queued);
    EXPECT_EQ(commandQueueCount(), 3u);

    const uint8_t spoilt = 0x99;
    ASSERT_TRUE(AppendToRequest(&spoilt, 1));
    EXPECT_EQ(QueueCommand(kCmdLinkStatistics, kCommonRepeats, 300), QueueResult::NoPortOrFull);
    EXPECT_EQ(requestPayloadSize(), 0u);
    ASSERT_EQ(op.countText(kOverflowText), 1);
    EXPECT_EQ(op.shown()[0].title, "Błąd RS232");

    release.set();
    ASSERT_TRUE(op.waitFor([&] { return statusAnswers == 3 && commandQueueCount() == 0; }));

    // The next command carries its own payload only.
    const uint8_t option = 0x42;
    ASSERT_TRUE(AppendToRequest(&option, 1));
    ASSERT_EQ(QueueCommand(kCmdLinkStatistics, kCommonRepeats, 300), QueueResult::Queued);
    ASSERT_TRUE(peer->waitForFrames(4));
    waitIdle();
    const auto frames = peer->frames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[3].code, kCmdLinkStatistics);
    EXPECT_EQ(frames[3].payload, Bytes{option});
}

struct RefusalCase {
    const char* name;
    bool ex;
    bool portOpen;
    QueueResult result;
    const char* report;  // nullptr: refused without a word
};

// Names the case in test output.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class Refusal : public Queue, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, TheCommandIsNotSentAndItsPayloadIsGone) {
    const RefusalCase c = GetParam();
    PortOpen = c.portOpen ? 1 : 0;
    LinkSuspended = 1;
    const uint8_t byte = 1;
    ASSERT_TRUE(AppendToRequest(&byte, 1));
    const QueueResult result = c.ex ? QueueCommandEx(kCmdReadSettings, kCmdReadSettings, 1, 10, 300)
                                    : QueueCommand(kCmdReadSettings, 10, 300);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(requestPayloadSize(), 0u);
    if (c.report) {
        EXPECT_TRUE(reported(c.report));
        EXPECT_EQ(ResponseSeen, 1u);  // the exchange counts as ended
    } else {
        EXPECT_EQ(reportCount(), 0u);
        EXPECT_EQ(ResponseSeen, 0u);
    }
    EXPECT_TRUE(op.shown().empty());
    peer->waitQuiet();
    EXPECT_EQ(peer->frameCount(), 0u);
    PortOpen = 1;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    ::testing::Values(
        RefusalCase{"SuspendedBasic", false, true, QueueResult::RefusedLinkSuspended,
                    "Próba dopisania do kolejki rozkazów\npo przerwaniu komunikacji."},
        RefusalCase{"SuspendedEx", true, true, QueueResult::RefusedLinkSuspended,
                    "Próba dopisania do kolejki rozkazów\npo przerwaniu komunikacji w Ex!"},
        RefusalCase{"NoPort", false, false, QueueResult::NoPortOrFull, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Queue, ARefusalInReplyWaitModeReleasesTheWaitingCallerWithAFailure) {
    ReplyWaitMode = 1;
    LinkSuspended = 1;
    EXPECT_EQ(QueueCommandEx(kCmdSearch, kRespSearch, 3, 1, 40), QueueResult::RefusedLinkSuspended);
    EXPECT_EQ(ReplyDone, 1u);
    EXPECT_EQ(ReplyFailed, 1u);
}
