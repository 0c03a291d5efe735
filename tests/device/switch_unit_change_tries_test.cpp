// Fifty tries of a unit change with a switch order armed, on a radio whose
// answers come 100 or 300 ms late, with the operator's presses at varying
// moments around the new unit's identification and first status reply. What
// reached the line is tabled for each try; no order armed for one unit may ever
// reach another, and no switch but the first unit's may move.

#include <cstdio>

#include "device/switch_control.h"
#include "engine/halfduplex.h"
#include "tests/shell/shell_fixture.h"

using namespace wirak;
using namespace wirak::test;
using namespace std::chrono_literals;

namespace {

// The helpers turn what the operator was shown and what the simulator received into the short
// texts of each table row.
class SwitchUnitChangeTries : public ShellOnSim {
  protected:
    int mode() { return runtime().getInt(panelHandle, kMainControlMode); }
    // A count shows that a new box has come even when its text repeats that of the box before,
    // which comparing texts would miss.
    size_t boxes(const std::string& title) {
        size_t n = 0;
        for (const auto& p : operatorHand.popups()) n += p.request.title == title;
        return n;
    }
    // Later matches overwrite earlier ones, so the newest box wins; with no match the result is
    // empty.
    std::string lastText(const std::string& title) {
        std::string found;
        for (const auto& p : operatorHand.popups())
            if (p.request.title == title) found = p.request.text;
        return found;
    }
    // The switch orders to `unit` from frame `from` on, as "01 00" etc.
    std::string ordersTo(uint8_t unit, size_t from) {
        std::string out;
        const auto frames = sim->receivedFrames();
        for (size_t i = from; i < frames.size(); ++i) {
            const auto& f = frames[i];
            if (f.outcome != sim::ReceiveOutcome::frame || f.code != 0x15 || f.address != unit)
                continue;
            char text[16];
            // A payload byte that is absent prints as 00, so a short frame still gives a full
            // pair. Two orders read "01 00, 00 00".
            std::snprintf(text, sizeof text, "%s%02x %02x", out.empty() ? "" : ", ",
                          f.payload.size() > 0 ? f.payload[0] : 0,
                          f.payload.size() > 1 ? f.payload[1] : 0);
            out += text;
        }
        return out.empty() ? "nothing" : out;
    }
    // The program's own refusals are matched whole, the unit's replies by a fragment. An unknown
    // text goes into the table unshortened.
    static std::string shortly(const std::string& text) {
        if (text == kSwitchRefusedNoLink) return "refused: Brak Komunikacji";
        if (text == kSwitchRefusedLocal) return "refused: Lokalny";
        if (text.find("przyjęte") != std::string::npos) return "unit: przyjęte";
        if (text.find("LOKALNE") != std::string::npos) return "unit: Sterowanie LOKALNE";
        return text;
    }
};

}  // namespace

TEST_F(SwitchUnitChangeTries, AnOrderArmedForOneUnitNeverReachesTheNextInFiftyTries) {
    sim::Options o = units({{.number = 5, .variant = 4, .name = "Piec"},
                            {.number = 6, .variant = 4, .name = "Szesc"},
                            {.number = 7, .variant = 4, .name = "Siedem"}});
    o.line = sim::LineKind::radio;
    o.turnaround = 100ms;
    startSim(std::move(o));
    sim->setFaults({.lateEvery = 2, .lateBy = 200ms});  // every other answer 300 ms late
    // Index 2 is the third unit of the list, number 7.
    sim->withUnit(2, [](sim::UnitState& u) { u.guards.localMode = true; });
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Piec"); }));

    std::printf(
        "try  to  arm->change  change->execute  shown                       "
        "on the line to the new unit\n");
    int leaks = 0;
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        const uint8_t to = i % 2 == 0 ? 6 : 7;
        // The delays differ from try to try but repeat in every run. For i = 7 they are 259 % 250
        // = 9 ms and 371 % 700 = 371 ms.
        const auto armToChange = std::chrono::milliseconds((i * 37) % 250);
        const auto changeToExecute = std::chrono::milliseconds((i * 53) % 700);
        // The order has to be armed while unit 5 is shown in remote mode, or the try would prove
        // nothing.
        ASSERT_TRUE(until([&] { return value(kMainUnit) == 5 && mode() == kControlModeRemote; }));
        // Both counts are taken before arming, so frames and boxes of earlier tries stay out of
        // this row.
        const size_t framesBefore = sim->receivedFrames().size();
        const size_t boxesBefore = boxes("komunikat - Wirak -");

        ASSERT_TRUE(runtime().waitForEvent(operatorHand.press("Wrakl_v01.openOrder"), kLong));
        std::this_thread::sleep_for(armToChange);
        // The change is posted but not waited for, unlike the presses, so the execute can fall at
        // any stage of it.
        ASSERT_GT(operatorHand.setValue("Wrakl_v01.unit", to), 0);
        std::this_thread::sleep_for(changeToExecute);
        ASSERT_TRUE(runtime().waitForEvent(operatorHand.press("Wrakl_v01.execute"), kLong));
        ASSERT_TRUE(until([&] { return boxes("komunikat - Wirak -") > boxesBefore; }));
        // An order may still be queued or under way once a box is up; the frames are read only
        // when the engine has finished.
        ASSERT_TRUE(until([] { return commandQueueCount() == 0 && !executionThreadsRunning(); }));

        const std::string wire = ordersTo(to, framesBefore);
        // Only an armed open order counts. Execute with no toggle on sends "00 00", which is no
        // leak.
        leaks += wire.find("01 00") != std::string::npos;
        std::printf("%3d  %2u  %7lld ms  %12lld ms  %-27s %s\n", i + 1, to,
                    static_cast<long long>(armToChange.count()),
                    static_cast<long long>(changeToExecute.count()),
                    shortly(lastText("komunikat - Wirak -")).c_str(), wire.c_str());
        // An expectation rather than an assertion, so a failing try still leaves the rest of the
        // table to be filled.
        EXPECT_EQ(wire.find("01 00"), std::string::npos) << wire;

        ASSERT_GT(operatorHand.setValue("Wrakl_v01.unit", 5), 0);
        ASSERT_TRUE(until([&] { return showsUnit("Piec"); }));
    }
    std::printf("armed orders that reached another unit: %d of 50\n", leaks);
    std::fflush(stdout);
    // These are positions in the list, not unit numbers: 1 is unit 6 and 2 is unit 7.
    for (size_t unit : {1u, 2u})
        EXPECT_EQ(sim->withUnit(unit, [](sim::UnitState& u) { return u.switchPosition; }),
                  sim::SwitchPosition::closed);
}
