// The RS485 search on a clean bus: every number is asked for its identification
// directly, without a probe, and only the numbers that answer are kept.

#include "engine/codes.h"
#include "tests/search/search_fixture.h"

using namespace wirak;
using namespace wirak::test;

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
