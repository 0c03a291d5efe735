// A unit that falls silent while the poll's status exchange has the line: a
// command the operator gives meanwhile waits for the line as long as that
// exchange can last, and the silence ends in the loss of link with its own
// message, never in an internal error that tells the operator to restart.

#include "engine/halfduplex.h"
#include "link/INIT.h"
#include "tests/app/shell_fixture.h"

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
    ASSERT_TRUE(ui().waitForEvent(operatorHand.press("Wrakl_v01.dnp3"), kLong));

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
