// The address-conflict dialog over the search panel: the number's checks, a
// removal that leaves one unit at the number and connects to it, and removals
// that find nobody there.

#include "engine/codes.h"
#include "tests/search/search_fixture.h"
#include "ui/conflict_panel.h"

using namespace wirak;
using namespace wirak::test;

namespace {

class ConflictDialog : public SearchOnSim {
  protected:
    void openDialog() {
        ASSERT_TRUE(operate(operatorHand.press("Szukaj.conflict")));
        ASSERT_TRUE(
            until([] { return conflictPanel > 0 && runtime().isPanelVisible(conflictPanel); }));
        EXPECT_TRUE(runtime().panelSnapshot(conflictPanel).modal);
    }
    std::string number() { return runtime().getText(conflictPanel, kConflictNumber); }
    // Types into the number field and presses the removal.
    void pressRemoveWith(const std::string& entry) {
        ASSERT_TRUE(operate(operatorHand.setText("Konflikt.number", entry)));
        ASSERT_TRUE(operate(operatorHand.press("Konflikt.remove")));
    }
    bool saidError(const std::string& text) {
        for (const auto& p : operatorHand.popups())
            if (p.request.title == "Błąd" && p.request.text == text) return true;
        return false;
    }
};

}  // namespace

TEST_F(ConflictDialog, AnEntryThatIsNoNumberOrOutOfRangeIsCorrectedOrRefusedAndNothingIsSent) {
    connect(radio({{.number = 5, .name = "Piec"}}), 5, "Piec");
    openSearchPanel();
    openDialog();
    EXPECT_EQ(number(), "1") << "no conflict found yet";
    struct Case {
        const char* entry;
        const char* field;
        const char* message;
    } cases[] = {
        {"12a", "12", "Podany tekst nie jest liczbą !"},
        {"a7", "1", "Podany tekst nie jest liczbą !"},
        {"", "1", "Nie podałeś numeru Wiraka !"},
        {"300", "300", "Podany numer kelma jest z poza zakresu 0 - 255 !"},
    };
    for (const Case& c : cases) {
        const size_t boxes = operatorHand.popups().size();
        pressRemoveWith(c.entry);
        EXPECT_EQ(number(), c.field) << c.entry;
        ASSERT_EQ(operatorHand.popups().size(), boxes + 1) << c.entry;
        EXPECT_TRUE(saidError(c.message)) << c.entry;
    }
    EXPECT_EQ(received(kCmdAddressConflict), 0u);
    EXPECT_EQ(ReplyWaitMode.load(), 0u);

    // The field checked as it loses the focus, by the click on the removal: the
    // click was made before the operator saw the corrected number and starts
    // nothing; the next press uses it.
    operatorHand.setAutoAnswerMessages(false);
    ASSERT_TRUE(operate(operatorHand.setText("Konflikt.number", "9x")));
    ASSERT_TRUE(operatorHand.leave("Konflikt.number") > 0);
    const long long click = operatorHand.press("Konflikt.remove");
    ASSERT_TRUE(operatorHand.waitForPopup(kLong));
    ASSERT_TRUE(operatorHand.answer({.accepted = true, .path = {}}));
    operatorHand.setAutoAnswerMessages(true);
    ASSERT_TRUE(operate(click));
    EXPECT_EQ(number(), "9");
    EXPECT_EQ(received(kCmdAddressConflict), 0u);

    // Closed, the dialog gives the search panel back.
    ASSERT_TRUE(operate(operatorHand.press("Konflikt.close")));
    EXPECT_EQ(conflictPanel.load(), -1);
    EXPECT_TRUE(operate(operatorHand.press("Szukaj.conflict")));
    EXPECT_EQ(number(), "1");
}

TEST_F(ConflictDialog, ARemovalLeavesOneUnitAtTheNumberAndConnectsToIt) {
    connect(radio({{.number = 5, .name = "Piec"},
                   {.number = 2, .name = "Pierwszy"},
                   {.number = 2, .name = "Drugi"}}),
            5, "Piec");
    openSearchPanel();
    startSearch("Szukaj.radio");
    ASSERT_TRUE(searchedPast(3));
    ASSERT_EQ(operatorHand.abortProgress(), 0);
    ASSERT_TRUE(searchEnded());
    ASSERT_EQ(ConflictAddress.load(), 2);

    openDialog();
    EXPECT_EQ(number(), "2");
    sim->clearReceivedFrames();
    ASSERT_TRUE(operate(operatorHand.press("Konflikt.remove")));
    EXPECT_TRUE(shown("Informacja",
                      "Usunełeś konflikt występujący na adresie 2.\nPowineś zmienić numer Wiraka "
                      "inny w czasie najbliższych 30 sekund!"));
    // One unit answered the first identification: no second pass.
    EXPECT_EQ(received(kCmdAddressConflict), 1u);
    ASSERT_TRUE(until([&] { return showsUnit("Pierwszy"); }));
    EXPECT_EQ(value(kMainUnit), 2);
    EXPECT_EQ(searchPanel.load(), -1);
    EXPECT_EQ(conflictPanel.load(), -1);
    EXPECT_EQ(ReplyWaitMode.load(), 0u);
    EXPECT_TRUE(runtime().isTimerEnabled(panelHandle, kMainPollTimer));
    EXPECT_TRUE(until([&] { return received(kCmdStatus) > 0; }));
}

namespace {

struct EmptyNumber {
    const char* name;
    sim::LineKind line;
    const char* title;
    const char* text;
};

std::ostream& operator<<(std::ostream& out, const EmptyNumber& e) {
    return out << e.name;
}

class FailedRemoval : public ConflictDialog, public ::testing::WithParamInterface<EmptyNumber> {};

}  // namespace

TEST_P(FailedRemoval, TriesTwiceAndSaysWhatWasHeard) {
    sim::Options o = units({{.number = 5, .name = "Piec"}});
    o.line = GetParam().line;
    connect(std::move(o), 5, "Piec");
    openSearchPanel();
    openDialog();
    sim->clearReceivedFrames();
    pressRemoveWith("9");
    EXPECT_TRUE(shown(GetParam().title, GetParam().text)) << GetParam().name;
    EXPECT_EQ(received(kCmdAddressConflict), 2u) << "a second pass";
    for (const auto& f : sim->receivedFrames())
        EXPECT_TRUE(f.address == 9 || (f.code != kCmdAddressConflict && f.code != kCmdReadSettings))
            << int(f.code);
    // The unit from before is current again; the panels stay, the poll timer off.
    EXPECT_EQ(adres_urzadzenia.load(), 5);
    EXPECT_EQ(value(kMainUnit), 5);
    EXPECT_EQ(ReplyWaitMode.load(), 0u);
    EXPECT_GT(conflictPanel.load(), 0);
    EXPECT_GT(searchPanel.load(), 0);
    EXPECT_FALSE(runtime().isTimerEnabled(panelHandle, kMainPollTimer));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FailedRemoval,
    ::testing::Values(EmptyNumber{"RadioNoise", sim::LineKind::radio, "Błąd",
                                  "Nie usunełeś konfliktu występującego na adresie 9 !!!\n"
                                  "\tWystąpił błąd komunikacji."},
                      EmptyNumber{"NothingHeard", sim::LineKind::rs485, "RS232 Komunikat",
                                  "\tWyłączone lub uszkodzone radio !\nSprawdz połączenie radia "
                                  "z portem RS232 i podłączenie anteny.\n\n\tBrak komunikacji "
                                  "radiowej z - Wirak - !!!\n     Nie usunełeś konfliktu "
                                  "występującego na adresie 9 !!!\n"}),
    [](const auto& info) { return std::string(info.param.name); });
