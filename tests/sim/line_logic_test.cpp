// The line's timing with the time passed in: no pty, no scheduler, exact moments.

#include <gtest/gtest.h>

#include "sim/codes.h"
#include "sim/frame_client.h"
#include "sim/line.h"

using namespace wirak::sim;
using namespace std::chrono_literals;
using wirak::simtest::requestFrame;

namespace {

const TimePoint t0 = TimePoint(std::chrono::hours(1000));

size_t bytesOut(const std::vector<Output>& outs) {
    size_t n = 0;
    for (const Output& o : outs) n += o.bytes.size();
    return n;
}

}  // namespace

TEST(SimLineTiming, AnAnswerIsDueOneTurnaroundAfterTheRequestAndALateOneLater) {
    LineConfig c;
    c.turnaround = 3ms;
    Line line(c, {{5, 4, "A"}}, t0);
    line.receive(requestFrame(5, code::kStatus), t0);
    ASSERT_TRUE(line.nextDue());
    EXPECT_EQ(*line.nextDue(), t0 + 3ms);
    EXPECT_TRUE(line.takeDue(t0 + 2ms).empty());
    auto outs = line.takeDue(t0 + 3ms);
    ASSERT_EQ(outs.size(), 1u);
    EXPECT_EQ(outs[0].bytes.size(), 15u);
    EXPECT_FALSE(line.nextDue()) << "nothing more to do: the thread may sleep";

    line.faults.lateEvery = 1;
    line.faults.lateBy = 600ms;
    line.receive(requestFrame(5, code::kStatus), t0 + 1s);
    EXPECT_EQ(*line.nextDue(), t0 + 1s + 603ms);
}

TEST(SimLineTiming, TheRadioHissesInProportionToTheTimeUntilAnAnswerOrTheWindowEnds) {
    LineConfig c;
    c.kind = LineKind::radio;
    c.turnaround = 3ms;
    c.radio.noiseBytesPerMs = 2.0;
    c.radio.noiseWindow = 200ms;
    Line line(c, {{5, 4, "A"}}, t0);

    line.receive(requestFrame(9, code::kStatus), t0);  // nobody at 9
    size_t heard = 0;
    for (TimePoint t = t0; line.nextDue(); t = *line.nextDue()) heard += bytesOut(line.takeDue(t));
    EXPECT_EQ(heard, 400u);

    // A late wake-up gets the same amount at once.
    line.receive(requestFrame(9, code::kStatus), t0 + 1s);
    EXPECT_EQ(bytesOut(line.takeDue(t0 + 5s)), 400u);

    // An answering unit: noise only until its carrier comes, then the answer.
    line.receive(requestFrame(5, code::kStatus), t0 + 10s);
    heard = 0;
    for (TimePoint t = t0 + 10s; line.nextDue(); t = *line.nextDue())
        heard += bytesOut(line.takeDue(t));
    EXPECT_EQ(heard, 6u + 15u);
}

TEST(SimLineTiming, IncidentsComeNowAndThenAndFillTheRegisters) {
    LineConfig c;
    c.incidentEvery = 60s;
    Line line(c, {{5, 4, "A"}}, t0);
    const auto before = line.units()[0].state().criteria.CriteriaCount;
    const auto eventsBefore = line.units()[0].state().events.EventCount;
    ASSERT_TRUE(line.nextDue());
    EXPECT_EQ(*line.nextDue(), t0 + 60s);
    line.takeDue(t0 + 60s);
    EXPECT_EQ(line.units()[0].state().criteria.CriteriaCount, before + 1);
    EXPECT_GT(line.units()[0].state().events.EventCount, eventsBefore);
    EXPECT_EQ(*line.nextDue(), t0 + 120s);
}

TEST(SimLineTiming, ARequestOverAPendingAnswerCountsAsSilenceNotKept) {
    LineConfig c;
    c.turnaround = 50ms;
    Line line(c, {{5, 4, "A"}}, t0);
    line.receive(requestFrame(5, code::kStatus), t0);
    line.receive(requestFrame(5, code::kStatus), t0 + 10ms);
    EXPECT_EQ(line.units()[0].state().stats.SilenceErrors, 1);
    EXPECT_EQ(line.takeDue(t0 + 1s).size(), 2u) << "both answers still go out";
}
