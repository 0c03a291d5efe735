// The keying and listening times fixed when a command is queued, and the
// link-quality window.
#include <gtest/gtest.h>

#include "engine/linkquality.h"
#include "engine/timing.h"

using namespace wirak;

TEST(Timing, TransmitTimeCoversOneAndAHalfCharactersPerByteAndTheMargin) {
    struct Case {
        uint32_t frameLength, ms;
    };
    // Worked by hand: trunc(0.859375 x (n + 2)) + 6.
    const Case cases[] = {{19, 24}, {20, 24}, {21, 25}, {38, 40}, {77, 73}, {256, 227}};
    for (const Case& c : cases) EXPECT_EQ(transmitTimeMs(c.frameLength), c.ms) << c.frameLength;
}

TEST(Timing, EachAnswerWaitIsTheReplyTimeOutAndAHundred) {
    EXPECT_EQ(replyWaitMs(0), 100u);
    EXPECT_EQ(replyWaitMs(300), 400u);
    EXPECT_EQ(replyWaitMs(500), 600u);
    EXPECT_EQ(replyWaitMs(9900), 10000u);
}

TEST(LinkQuality, StartsAtFiveAndCountsTheLastTenOutcomes) {
    LinkQualityWindow w;
    EXPECT_EQ(w.count, 5u);
    // The first five failures land on entries that are already 0.
    for (int i = 0; i < 5; ++i) w.recordFailure();
    EXPECT_EQ(w.count, 5u);
    for (int i = 0; i < 5; ++i) w.recordFailure();
    EXPECT_EQ(w.count, 0u);
    EXPECT_EQ(w.index, 0u);
    for (int i = 0; i < 12; ++i) w.recordSuccess();
    EXPECT_EQ(w.count, 10u);  // ten entries, however many successes
    w.recordFailure();
    EXPECT_EQ(w.count, 9u);
    EXPECT_EQ(w.index, 3u);
}

TEST(LinkQuality, SelectingAUnitShowsFiveAndKeepsTheIndex) {
    LinkQualityWindow w;
    for (int i = 0; i < 7; ++i) w.recordSuccess();
    w.resetForNewUnit();
    EXPECT_EQ(w.count, 5u);
    EXPECT_EQ(w.index, 7u);
    // Entry 7 is 1 again: a success there does not count twice.
    w.recordSuccess();
    EXPECT_EQ(w.count, 5u);
    w.clear();
    EXPECT_EQ(w.count, 0u);
    w.recordFailure();
    EXPECT_EQ(w.count, 0u);
}
