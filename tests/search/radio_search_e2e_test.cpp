// The radio search against a simulated radio line with several units: who is
// found and how, what the line tells the search, and what the operator does
// with what was found.

#include "engine/codes.h"
#include "tests/search/search_fixture.h"

using namespace wirak;
using namespace wirak::test;

namespace {

class RadioSearch : public SearchOnSim {};

}  // namespace

TEST_F(RadioSearch, FindsTheUnitsByNumberAndNameSkipsEmptyNumbersAndConnectsToTheOneChosen) {
    // Names follow records of 43, 55 and 60 bytes.
    connect(radio({{.number = 5, .variant = 4, .name = "S\xb3up-5"},
                   {.number = 2, .variant = 2, .name = "Rozdzielnia"},
                   {.number = 9, .variant = 1, .name = "Stacja9"}}),
            5, "Słup-5");
    openSearchPanel();
    for (int i = 0; i < kSearchUnitButtons; ++i) EXPECT_TRUE(unitDimmed(i)) << i;
    sim->clearReceivedFrames();
    startSearch("Szukaj.radio");
    ASSERT_TRUE(searchedPast(12));
    ASSERT_EQ(operatorHand.abortProgress(), 0);
    ASSERT_TRUE(searchEnded());

    ASSERT_EQ(FoundCount.load(), 3);
    EXPECT_EQ(caption(0), "Kelm nr 2.\nRozdzielni");  // ten bytes of the name
    EXPECT_EQ(caption(1), "Kelm nr 5.\nSłup-5");
    EXPECT_EQ(caption(2), "Kelm nr 9.\nStacja9");
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(unitDimmed(i)) << i;
    for (int i = 3; i < kSearchUnitButtons; ++i) EXPECT_TRUE(unitDimmed(i)) << i;
    // Every number was probed in order; only those that answered the probe were
    // asked who they are, and each of them once.
    const std::vector<int> probes = probed();
    ASSERT_GE(probes.size(), 13u);
    for (int n = 0; n < 13; ++n) EXPECT_EQ(probes[n], n);
    EXPECT_EQ(identified(), (std::vector<int>{2, 5, 9}));
    EXPECT_EQ(popupsTitled("RS232 Komunikat"), 0u);
    // The search ends on the unit from before, with the poll timer still off.
    EXPECT_EQ(adres_urzadzenia.load(), 5);
    EXPECT_FALSE(runtime().isTimerEnabled(panelHandle, kMainPollTimer));

    // Closed with no unit chosen, the panel connects to the unit from before;
    // reopened, it shows the units again without searching.
    ASSERT_TRUE(operate(operatorHand.press("Szukaj.close")));
    EXPECT_EQ(searchPanel.load(), -1);
    ASSERT_TRUE(until([&] { return showsUnit("Słup-5"); }));
    const size_t probesBefore = received(kCmdSearch);
    openSearchPanel();
    EXPECT_EQ(caption(2), "Kelm nr 9.\nStacja9");
    EXPECT_FALSE(unitDimmed(2));
    EXPECT_EQ(received(kCmdSearch), probesBefore);

    // At most one unit button is on; closing connects to the one that is.
    ASSERT_TRUE(operate(operatorHand.press("Szukaj.unit1")));
    ASSERT_TRUE(operate(operatorHand.press("Szukaj.unit3")));
    EXPECT_EQ(runtime().getInt(searchPanel, kSearchFirstUnit + 0), 0);
    EXPECT_EQ(runtime().getInt(searchPanel, kSearchFirstUnit + 2), 1);
    ASSERT_TRUE(operate(operatorHand.press("Szukaj.close")));
    ASSERT_TRUE(until([&] { return showsUnit("Stacja9"); }));
    EXPECT_EQ(value(kMainUnit), 9);
    EXPECT_EQ(adres_urzadzenia.load(), 9);
    EXPECT_EQ(searchPanel.load(), -1);
    EXPECT_TRUE(runtime().isTimerEnabled(panelHandle, kMainPollTimer));
    EXPECT_TRUE(until([&] {
        for (const auto& f : sim->receivedFrames())
            if (f.code == kCmdStatus && f.address == 9) return true;
        return false;
    }));
}
