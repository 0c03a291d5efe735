// A unit that falls silent while the poll's status exchange has the line: a
// command the operator gives meanwhile waits for the line as long as that
// exchange can last, and the silence ends in the loss of link with its own
// message, never in an internal error that tells the operator to restart.

#include "engine/halfduplex.h"
#include "engine/operator.h"
#include "link/INIT.h"
#include "tests/shell/shell_fixture.h"

using namespace wirak;
using namespace wirak::test;
using namespace std::chrono_literals;

namespace {

class SilentUnit : public ShellOnSim {
  protected:
    bool linkUp() { return LinkSuspended == 0 && value(kMainCommLed) == 1; }
    // Boxes from the `from`th on whose text speaks of the program's own locks or
    // asks for a restart.
    std::string internalErrors(size_t from) {
        std::string found;
        const auto popups = operatorHand.popups();
        for (size_t i = from; i < popups.size(); ++i) {
            const auto& p = popups[i];
            const std::string& t = p.request.text;
            if (t.find("Mutex") != std::string::npos || t.find("halfduplex") != std::string::npos ||
                t.find("uruchom go ponownie") != std::string::npos)
                found += "\n" + p.request.title + ": " + t;
        }
        return found;
    }
};

}  // namespace

TEST_F(SilentUnit, ACommandGivenWhileTheStatusExchangeRetriesEndsInTheLossOfLinkOnly) {
    startSim(units({{.number = 5, .variant = 4, .name = "Cichy"}}));
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Cichy") && linkUp(); }));
    ASSERT_TRUE(runtime().waitForEvent(operatorHand.press("Wrakl_v01.dnp3"), kLong));

    const char* const presses[] = {"DNP3.write", "Wrakl_v01.readBank1"};
    for (const char* press : presses) {
        SCOPED_TRACE(press);
        const size_t boxesBefore = operatorHand.popups().size();
        const size_t lossesBefore = shownCount("RS232 Komunikat", "Brak komunikacji radiowej");
        sim->setSilent(0, true);
        // The status exchange under way is into its silent waits.
        std::this_thread::sleep_for(1500ms);
        ASSERT_GT(operatorHand.press(press), 0);
        ASSERT_TRUE(until(
            [&] {
                return shownCount("RS232 Komunikat", "Brak komunikacji radiowej") > lossesBefore &&
                       commandQueueCount() == 0 && !executionThreadsRunning();
            },
            90s));
        EXPECT_EQ(internalErrors(boxesBefore), "");
        // Said once: the command that waited for the line is dropped unsent.
        EXPECT_EQ(shownCount("RS232 Komunikat", "Brak komunikacji radiowej"), lossesBefore + 1);
        // In range again: a read brings the link back for the next case.
        sim->setSilent(0, false);
        ASSERT_TRUE(until([&] { return commandQueueCount() == 0 && !executionThreadsRunning(); }));
        operatorHand.press("Wrakl_v01.readBank1");
        ASSERT_TRUE(until([&] { return linkUp(); }));
    }
}

// Requests with this code that went to this number.
static size_t sentTo(const sim::Simulator& line, uint8_t unit, uint8_t code) {
    size_t n = 0;
    for (const auto& f : line.receivedFrames())
        n += f.outcome == sim::ReceiveOutcome::frame && f.address == unit && f.code == code;
    return n;
}

TEST_F(SilentUnit, AMistypedUnitNumberIsCorrectedWhileItIsStillBeingIdentified) {
    sim::Options o = units({{.number = 5, .variant = 4, .name = "Piaty"}});
    o.line = sim::LineKind::radio;
    o.turnaround = 200ms;
    startSim(std::move(o));
    // 77 for 7, first as the port connects at start-up, then as a unit change:
    // nobody answers there, and the operator corrects it at once.
    startProgram(5, 77);
    for (const char* when : {"while the port connects", "after a unit change"}) {
        SCOPED_TRACE(when);
        const size_t readsOfMistyped = sentTo(*sim, 77, 0x01);
        if (value(kMainUnit) != 77) {
            ASSERT_TRUE(runtime().waitForEvent(operatorHand.setValue("Wrakl_v01.unit", 77), kLong));
        }
        ASSERT_TRUE(until([&] { return sentTo(*sim, 77, 0x01) >= readsOfMistyped + 2; }));
        EXPECT_FALSE(dimmed(kMainUnit));
        const size_t readsOfFive = sentTo(*sim, 5, 0x01);
        ASSERT_TRUE(runtime().waitForEvent(operatorHand.setValue("Wrakl_v01.unit", 5), kLong));
        ASSERT_TRUE(
            until([&] { return sentTo(*sim, 5, 0x01) > readsOfFive && showsUnit("Piaty"); }));
        ASSERT_TRUE(until([&] { return linkUp(); }));

        // The attempt at 77 ended when the number was changed: it did not run out
        // its tries (ten over the radio's noise), nor end in a loss of link.
        EXPECT_LT(sentTo(*sim, 77, 0x01) - readsOfMistyped, 10u);
        EXPECT_FALSE(shown("RS232 Komunikat", "Brak komunikacji"));
        EXPECT_FALSE(shown("RS232 Komunikat", "Wyłączone lub uszkodzone radio"));
        EXPECT_EQ(value(kMainUnit), 5);
    }
}

// On the radio the squelch's noise fills every wait of a unit that does not
// answer: the quality runs down to 0 and stays yellow there.
TEST_F(SilentUnit, TheLinkQualityIsYellowAfterSilenceAtZeroToo) {
    sim::Options o = units({{.number = 5, .variant = 4, .name = "Piaty"}});
    o.line = sim::LineKind::radio;
    startSim(std::move(o));
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Piaty") && linkUp(); }));
    EXPECT_EQ(runtime().textColour(panelHandle, kMainLinkQuality), int(kLinkQualityNormal));
    sim->setSilent(0, true);
    ASSERT_TRUE(until([&] { return shown("RS232 Komunikat", "Brak komunikacji radiowej"); }, 90s));
    ASSERT_TRUE(until([&] { return commandQueueCount() == 0 && !executionThreadsRunning(); }));
    EXPECT_EQ(value(kMainLinkQuality), 0);
    EXPECT_EQ(runtime().textColour(panelHandle, kMainLinkQuality), int(kLinkQualitySilent));

    // The unit answers again: green from its first answer on.
    sim->setSilent(0, false);
    operatorHand.press("Wrakl_v01.readBank1");
    EXPECT_TRUE(until([&] {
        return linkUp() &&
               runtime().textColour(panelHandle, kMainLinkQuality) == int(kLinkQualityNormal);
    }));
}
