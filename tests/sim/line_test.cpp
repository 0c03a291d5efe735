// The line models and the faults, seen from the program's side of the pty.

#include <gtest/gtest.h>

#include <thread>

#include "sim/codes.h"
#include "sim_fixture.h"

using namespace wirak;
using namespace wirak::simtest;
using sim::LineKind;

namespace {

sim::Options units(std::vector<sim::UnitSpec> setups, LineKind kind = LineKind::rs485) {
    sim::Options o;
    o.units = std::move(setups);
    o.line = kind;
    return o;
}

// True when `bytes` hold a complete answer frame with a good CRC.
bool holdsGoodFrame(const Bytes& bytes) {
    for (size_t i = 0; i + 4 < bytes.size(); ++i) {
        if (bytes[i] != 0xAA || bytes[i + 1] != 0x55 || bytes[i + 2] != 0xAA ||
            bytes[i + 3] != 0x55 || bytes[i + 4] != 0x03)
            continue;
        if (i + 6 >= bytes.size()) return false;
        size_t end = i + 7 + bytes[i + 5] + 4;
        if (end > bytes.size()) return false;
        Bytes covered(bytes.begin() + static_cast<long>(i) + 5,
                      bytes.begin() + static_cast<long>(end) - 4);
        Bytes again =
            requestFrame(covered[1], covered[2], Bytes(covered.begin() + 3, covered.end()));
        if (std::equal(again.end() - 4, again.end(), bytes.begin() + static_cast<long>(end) - 4))
            return true;
    }
    return false;
}

// Reads until `count` bytes have come (or 10 s have passed), then a little longer.
Bytes listenUntil(FrameClient& line, size_t count) {
    Bytes heard;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (heard.size() < count && std::chrono::steady_clock::now() < deadline) {
        Bytes more = line.listen(std::chrono::milliseconds(50));
        heard.insert(heard.end(), more.begin(), more.end());
    }
    Bytes rest = line.listen(std::chrono::milliseconds(100));
    heard.insert(heard.end(), rest.begin(), rest.end());
    return heard;
}

}  // namespace

TEST(SimLine, ARequestForAnotherNumberGetsNoAnswer) {
    SimLine sl(units({{5, 4, "A"}}));
    sl.line().send(6, 0x0e);
    EXPECT_TRUE(sl.line().listen(std::chrono::milliseconds(300)).empty());
    EXPECT_TRUE(sl.line().exchange(5, 0x0e));
}

TEST(SimLine, SeveralUnitsOnOneLineEachAnswerTheirOwnNumber) {
    SimLine sl(units({{3, 1, "Trzeci"}, {4, 4, "Czwarty"}}));
    auto a3 = sl.line().exchange(3, 0x01, {1});
    auto a4 = sl.line().exchange(4, 0x01, {1});
    ASSERT_TRUE(a3 && a4);
    EXPECT_EQ(a3->address, 3);
    EXPECT_EQ(a3->payload[32], 1);  // variant
    EXPECT_EQ(std::string(a3->payload.begin() + 43, a3->payload.begin() + 49), "Trzeci");
    EXPECT_EQ(a4->address, 4);
    EXPECT_EQ(a4->payload[32], 4);
    EXPECT_EQ(std::string(a4->payload.begin() + 60, a4->payload.begin() + 67), "Czwarty");
}

TEST(SimLine, TwoUnitsAtOneNumberGarbleEachOtherUntilTheConflictCommand) {
    SimLine sl(units({{9, 4, "Jeden"}, {9, 4, "Jeden"}}));
    sl.line().send(9, 0x01, {1});
    auto a = sl.line().receive();
    ASSERT_TRUE(a) << "the sync and header survive the collision";
    EXPECT_EQ(a->address, 9);
    EXPECT_FALSE(a->crcOk);
    // After 0x10 one of them holds off and the other answers cleanly.
    sl.line().send(9, 0x10);
    EXPECT_TRUE(sl.line().listen(std::chrono::milliseconds(200)).empty()) << "0x10 is not answered";
    auto b = sl.line().exchange(9, 0x01, {1});
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->crcOk);
}

TEST(SimLine, RadioFillsAnEmptyReplyWindowWithNoise) {
    sim::Options o = units({{5, 4, "A"}}, LineKind::radio);
    o.radio.noiseWindow = std::chrono::milliseconds(300);
    SimLine sl(o);
    sl.line().send(77, 0x0e);  // nobody there
    Bytes heard = listenUntil(sl.line(), 300);
    // 1 byte per ms over 300 ms; emission catches up after a late wake-up.
    EXPECT_GT(heard.size(), 200u);
    EXPECT_LE(heard.size(), 300u);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), 0xAA), 0) << "noise starts no sync";
    // The squelch closes after the window: the line is quiet again.
    EXPECT_TRUE(sl.line().listen(std::chrono::milliseconds(100)).empty());
}

TEST(SimLine, OnTheRadioAnAnsweringUnitCapturesTheChannel) {
    SimLine sl(units({{5, 4, "A"}}, LineKind::radio));
    // The search probe: a short burst that is no frame, and nothing else.
    sl.line().send(5, 0x12);
    Bytes heard = sl.line().listen(std::chrono::milliseconds(700));
    EXPECT_GE(heard.size(), 6u);
    EXPECT_LE(heard.size(), 30u);
    EXPECT_FALSE(holdsGoodFrame(heard));
    // An ordinary request: a good answer and only a few noise bytes besides it.
    sl.line().send(5, 0x0e);
    heard = sl.line().listen(std::chrono::milliseconds(700));
    EXPECT_TRUE(holdsGoodFrame(heard));
    EXPECT_LE(heard.size(), 15u + 10u);
}

TEST(SimLine, LostAnswersEveryKthAndTheNextN) {
    SimLine sl(units({{5, 4, "A"}}));
    // An answer is waited for generously; a lost one is heard as nothing at all.
    auto answered = [&](bool expected) {
        if (expected) return sl.line().exchange(5, 0x0e).has_value();
        sl.line().send(5, 0x0e);
        return !sl.line().listen(std::chrono::milliseconds(300)).empty();
    };
    sl.sim.setFaults({.dropNext = 2});
    EXPECT_FALSE(answered(false));
    EXPECT_FALSE(answered(false));
    EXPECT_TRUE(answered(true));
    sl.sim.setFaults({.dropEvery = 3});
    // Answers 4 to 9 are put on the line: 6 and 9 are lost.
    for (bool expected : {true, true, false, true, true, false})
        EXPECT_EQ(answered(expected), expected);
}

TEST(SimLine, LateCorruptedWronglyCodedAndDrownedAnswers) {
    SimLine sl(units({{5, 4, "A"}}));
    auto& line = sl.line();

    sl.sim.setFaults({.lateEvery = 1, .lateBy = std::chrono::milliseconds(400)});
    line.send(5, 0x0e);
    EXPECT_TRUE(line.listen(std::chrono::milliseconds(150)).empty());
    auto late = line.receive(std::chrono::milliseconds(3000));
    ASSERT_TRUE(late);
    EXPECT_TRUE(late->crcOk);
    EXPECT_EQ(sl.sim.withUnit(0, [](sim::UnitState& u) { return u.stats.SwitchTimeErrors; }), 1);

    sl.sim.setFaults({.badCrcEvery = 1});
    line.send(5, 0x0e);
    auto bad = line.receive();
    ASSERT_TRUE(bad);
    EXPECT_FALSE(bad->crcOk);
    EXPECT_EQ(bad->code, 0x0e);

    sl.sim.setFaults({.wrongCodeEvery = 1});
    auto wrong = line.exchange(5, 0x0e);
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->code, 0x0e ^ 0x40);

    sl.sim.setFaults({.noiseEvery = 1});
    line.send(5, 0x01, {1});
    // The 82-byte answer keeps its 8 header bytes; noise takes the other 74 and 16 more.
    Bytes heard = listenUntil(line, 98);
    EXPECT_EQ(heard.size(), 98u);
    EXPECT_FALSE(holdsGoodFrame(heard));

    sl.sim.setFaults({.foreignEvery = 1});
    line.send(5, 0x0e);
    auto foreign = line.receive();
    ASSERT_TRUE(foreign);
    EXPECT_TRUE(foreign->crcOk);
    EXPECT_EQ(foreign->address, 4);

    sl.sim.setFaults({});
    EXPECT_TRUE(line.exchange(5, 0x0e));
}

TEST(SimLine, ASilentUnitAnswersNothingAndInjectedNoiseArrives) {
    SimLine sl(units({{5, 4, "A"}}));
    sl.sim.setSilent(0, true);
    EXPECT_FALSE(sl.line().exchange(5, 0x0e, {}, std::chrono::milliseconds(300)));
    sl.sim.setSilent(0, false);
    EXPECT_TRUE(sl.line().exchange(5, 0x0e));
    sl.sim.injectNoise(100);
    EXPECT_EQ(listenUntil(sl.line(), 100).size(), 100u);
}

TEST(SimLine, LinkStatisticsCountWhatTheUnitHeardAndSent) {
    SimLine sl(units({{5, 4, "A"}}));
    Bytes bad = requestFrame(5, 0x0e);
    bad.back() ^= 1;
    sl.line().sendRaw(bad);
    ASSERT_TRUE(sl.line().exchange(5, 0x0e));
    auto a = sl.line().exchange(5, 0x0f);
    ASSERT_TRUE(a);
    EXPECT_EQ(u16At(a->payload, 2), 1);  // CrcErrors
    EXPECT_EQ(u16At(a->payload, 8), 1);  // FramesSent before this answer
}
