// The RS485 search on a clean bus: every number is asked for its identification
// directly, without a probe, and only the numbers that answer are kept.

#include "engine/codes.h"
#include "engine/timing.h"
#include "protocol/settings_answer.h"
#include "sim/frame.h"
#include "sim/line_timing.h"
#include "tests/search/search_fixture.h"

using namespace wirak;
using namespace wirak::test;

namespace {

// The latest a unit of this variant can begin its identification answer on a
// bus and still have it whole within its reply time: the program keys for the
// empty request, then waits the 5 ms time-out and its 100 ms; the answer (its
// record and name) takes its time on the air. A little is left for the
// program's threads to see it.
std::chrono::microseconds latestTurnaround(uint8_t variant) {
    const std::vector<uint8_t> payload(settingsRecordLength(variant) + kUnitNameLength);
    const double answerMs =
        sim::airTimeMs(sim::encodeResponse(0, kCmdReadSettings, payload).size());
    const double windowMs = transmitTimeMs(19) + replyWaitMs(5);
    return std::chrono::microseconds(static_cast<long long>((windowMs - answerMs - 15) * 1000));
}

}  // namespace

TEST_F(SearchOnSim, TheRs485SearchAsksEveryNumberAndKeepsThoseThatAnswer) {
    connect(units({{.number = 2, .variant = 3, .name = "Dwa"},
                   {.number = 0, .variant = 1, .name = "Zero"},
                   {.number = 3, .variant = 2, .name = "Trzy"}}),
            2, "Dwa");
    openSearchPanel();
    sim->clearReceivedFrames();
    startSearch("Szukaj.rs485");
    ASSERT_TRUE(searchedPast(5));
    ASSERT_EQ(operatorHand.abortProgress(), 0);
    ASSERT_TRUE(searchEnded());

    ASSERT_EQ(FoundCount.load(), 3);
    EXPECT_EQ(caption(0), "Kelm nr 0.\nZero");
    EXPECT_EQ(caption(1), "Kelm nr 2.\nDwa");
    EXPECT_EQ(caption(2), "Kelm nr 3.\nTrzy");
    EXPECT_TRUE(unitDimmed(3));
    const std::vector<int> asked = identified();
    ASSERT_GE(asked.size(), 6u);
    for (int n = 0; n < 6; ++n) EXPECT_EQ(asked[n], n);
    EXPECT_EQ(received(kCmdSearch), 0u) << "no probe on a bus";
    EXPECT_EQ(popupsTitled("RS232 Komunikat"), 0u);
    EXPECT_EQ(ReplyWaitMode.load(), 0u);
    EXPECT_EQ(adres_urzadzenia.load(), 2);
}

// On a bus a silent wait means nobody is at the number: it costs a try, so an
// empty number gets the identification's two tries and no more (the free silent
// waits are for a radio channel's arbitration), and 256 numbers fit the minutes
// the progress window promises. A unit that ends its answer just before its
// reply time runs out is still found.
TEST_F(SearchOnSim, TheRs485SearchGivesAnEmptyNumberItsTwoTriesAndStillFindsALateUnit) {
    sim::Options o = units({{.number = 1, .variant = 4, .name = "Jeden"},
                            {.number = 3, .variant = 1, .name = "Trzy"}});
    o.answerAirTime = true;
    o.turnaround = latestTurnaround(4);  // the longer of the two answers
    connect(std::move(o), 1, "Jeden");
    openSearchPanel();
    sim->clearReceivedFrames();
    startSearch("Szukaj.rs485");
    ASSERT_TRUE(searchedPast(4));
    ASSERT_EQ(operatorHand.abortProgress(), 0);
    ASSERT_TRUE(searchEnded());

    ASSERT_EQ(FoundCount.load(), 2);
    EXPECT_EQ(caption(0), "Kelm nr 1.\nJeden");
    EXPECT_EQ(caption(1), "Kelm nr 3.\nTrzy");
    for (uint8_t empty : {0, 2, 4}) {
        size_t asked = 0;
        for (const auto& f : sim->receivedFrames())
            asked += f.code == kCmdReadSettings && f.address == empty;
        EXPECT_EQ(asked, 2u) << "number " << int(empty);
    }
    EXPECT_EQ(SilentWaitsCostTries.load(), 0u) << "the free silent waits are back after the search";
}

namespace {

class SearchOnTwoPorts : public SearchOnSim {
  protected:
    // Closed, the panel connects anew: the port can be chosen once that unit's
    // answer has come (the settings and the port are dimmed until then).
    void closeAndWaitForTheUnit(const std::string& name) {
        const size_t reads = received(kCmdReadSettings);
        ASSERT_TRUE(operate(operatorHand.press("Szukaj.close")));
        ASSERT_TRUE(until([&] { return received(kCmdReadSettings) > reads && showsUnit(name); }));
    }
};

}  // namespace

TEST_F(SearchOnTwoPorts, UnitsFoundOnOnePortAreNoLongerListedOnceAnotherPortIsChosen) {
    connect(units({{.number = 1, .name = "Jeden"}}), 1, "Jeden");
    auto other = startOtherSim(units({{.number = 1, .name = "Inny"}}), 6);
    openSearchPanel();
    startSearch("Szukaj.rs485");
    ASSERT_TRUE(searchedPast(2));
    ASSERT_EQ(operatorHand.abortProgress(), 0);
    ASSERT_TRUE(searchEnded());
    ASSERT_EQ(FoundCount.load(), 1);

    // Opened again on the same port, the panel shows the unit found.
    closeAndWaitForTheUnit("Jeden");
    openSearchPanel();
    EXPECT_EQ(caption(0), "Kelm nr 1.\nJeden");
    EXPECT_FALSE(unitDimmed(0));
    closeAndWaitForTheUnit("Jeden");

    // On port 6 that unit is not one of the line's.
    ASSERT_TRUE(operate(operatorHand.setValue("Wrakl_v01.port", 6)));
    ASSERT_TRUE(until([&] { return showsUnit("Inny"); }));
    openSearchPanel();
    EXPECT_EQ(FoundCount.load(), 0);
    EXPECT_TRUE(unitDimmed(0));
    EXPECT_NE(caption(0), "Kelm nr 1.\nJeden");

    // Closing the panel keeps the unit of this port; no unit of the old one is chosen.
    ASSERT_TRUE(operate(operatorHand.press("Szukaj.close")));
    ASSERT_TRUE(
        until([&] { return receivedBy(*other, kCmdReadSettings) >= 2 && showsUnit("Inny"); }));
}
