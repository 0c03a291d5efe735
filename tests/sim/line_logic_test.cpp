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

// With its air time an answer's bytes come when its last byte would on the
// line: 15 bytes of 11 bits at 19200 baud are 8.59 ms after the turnaround.
// Without, the line keeps the timing the tests were written for.
TEST(SimLineTiming, AnAnswerWithItsAirTimeComesWhenItsLastByteWould) {
    for (const bool airTime : {false, true}) {
        LineConfig c;
        c.turnaround = 3ms;
        c.answerAirTime = airTime;
        Line line(c, {{5, 4, "A"}}, t0);
        line.receive(requestFrame(5, code::kStatus), t0);
        ASSERT_TRUE(line.nextDue());
        const auto expected = airTime ? t0 + 3ms + 8593us : t0 + 3ms;
        const double offUs =
            std::chrono::duration<double, std::micro>(*line.nextDue() - expected).count();
        EXPECT_NEAR(offUs, 0, 1) << "air time " << airTime;
        const auto outs = line.takeDue(*line.nextDue());
        ASSERT_EQ(outs.size(), 1u);
        EXPECT_EQ(outs[0].bytes.size(), 15u);
    }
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

TEST(SimLineTiming, OnTheRadioTheUnitAnswersOnlyAfterTheOperatorsCarrierHasDropped) {
    LineConfig c;
    c.kind = LineKind::radio;
    c.turnaround = 3ms;
    c.radio.noiseBytesPerMs = 1.0;
    Line line(c, {{5, 4, "A"}}, t0);
    // The probe is 19 bytes on the line: keyed for 1.5 x 19 x 11/19.2 ms + 8 ms
    // = 24.33 ms, during which the operator hears nothing at all.
    line.receive(requestFrame(5, code::kSearchProbe), t0);
    const auto dropped = t0 + 24330us;
    EXPECT_TRUE(line.takeDue(dropped - 10us).empty());
    size_t heard = 0;
    for (TimePoint t = dropped; line.nextDue(); t = *line.nextDue()) {
        auto due = line.takeDue(t);
        for (auto& o : due) {
            EXPECT_GE(o.due, dropped);
            heard += o.bytes.size();
        }
    }
    // Three ms of hiss, then the unit's burst of two preambles.
    EXPECT_EQ(heard, 3u + 14u);

    // A longer request keeps the carrier up longer; the answer follows it.
    const Bytes write = requestFrame(5, code::kWriteDnp3, Bytes(12, 1));
    line.receive(write, t0 + 1s);
    const double keyedMs = 1.5 * static_cast<double>(write.size()) * 11.0 / 19.2 + 8.0;
    const auto answerDue =
        t0 + 1s + std::chrono::microseconds(static_cast<int>(keyedMs * 1000)) + 3ms;
    TimePoint last{};
    for (TimePoint t = t0 + 1s; line.nextDue(); t = *line.nextDue())
        for (auto& o : line.takeDue(t)) last = o.due;
    const double offUs = std::chrono::duration<double, std::micro>(last - answerDue).count();
    EXPECT_NEAR(offUs, 0.0, 2.0);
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

// A fresh unit's past lies wholly before its clock's "now": an event dated later
// would sort after every event the unit records while it runs.
TEST(SimLineTiming, TheDefaultHistoryIsAllInThePast) {
    Line line(LineConfig{}, {{5, 4, "A"}}, t0);
    const UnitState& u = line.units()[0].state();
    const int64_t now = u.clock.secondsAt(t0);
    auto secondsOf = [](const DateTimeBcd& bcd) {
        auto t = fromBcd(bcd);
        return t ? toSeconds(*t) : INT64_MAX;
    };
    ASSERT_GT(u.events.EventCount, 0);
    for (int i = 0; i < u.events.EventCount; ++i)
        EXPECT_LE(secondsOf(u.events.records[i].time), now) << "event " << i;
    ASSERT_GT(u.criteria.CriteriaCount, 0);
    for (int i = 0; i < u.criteria.CriteriaCount; ++i)
        EXPECT_LE(secondsOf(u.criteria.entries[i].time), now) << "criteria entry " << i;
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

// A unit that gives out half way through a reading: its first answers come,
// then nothing to any request, while another unit on the line goes on.
TEST(SimLineTiming, AUnitSilentAfterNAnswersStaysSilentAndTheOthersAnswer) {
    LineConfig c;
    c.turnaround = 3ms;
    Line line(c, {{.number = 5, .variant = 4, .name = "A", .silentAfter = 2}, {7, 4, "B"}}, t0);
    auto answers = [&](uint8_t unit, TimePoint at) {
        line.receive(requestFrame(unit, code::kStatus), at);
        size_t out = 0;
        for (TimePoint t = at; line.nextDue(); t = *line.nextDue()) out += line.takeDue(t).size();
        return out;
    };
    EXPECT_EQ(answers(5, t0), 1u);
    EXPECT_EQ(answers(5, t0 + 1s), 1u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(answers(5, t0 + 2s + i * 1s), 0u) << "request " << i;
    EXPECT_EQ(answers(7, t0 + 6s), 1u);
}
