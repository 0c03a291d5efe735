// Switch control on the main panel against a simulated unit: the toggles'
// interlock, an order in remote mode answered with each result code, and the
// refusals in local mode and without a link, where the unit receives nothing.

#include "device/switch_control.h"
#include "engine/codes.h"
#include "engine/operator.h"
#include "sim/cli.h"
#include "tests/shell/ticked_shell_fixture.h"

using namespace wirak;
using namespace wirak::test;

namespace {

class SwitchOnSim : public TickedShellOnSim {
  protected:
    int mode() { return runtime().getInt(panelHandle, kMainControlMode); }
    int toggle(int control) { return runtime().getInt(panelHandle, control); }
    bool idleToggles() {
        return toggle(kMainOpenOrder) == 0 && toggle(kMainCloseOrder) == 0 &&
               !dimmed(kMainOpenOrder) && !dimmed(kMainCloseOrder);
    }
    size_t orders(std::vector<std::vector<uint8_t>>* payloads = nullptr) {
        return received(kCmdSwitchOrder, payloads);
    }
    // Switch orders that reached the unit with this number on a line.
    static size_t ordersTo(const sim::Simulator& line, uint8_t unit) {
        size_t n = 0;
        for (const auto& f : line.receivedFrames())
            n += f.outcome == sim::ReceiveOutcome::frame && f.code == 0x15 && f.address == unit;
        return n;
    }
    // A line set up as `wirak-sim ARGS` would set it up, its --unit choices carried out.
    void startSimAs(std::vector<const char*> args) {
        args.insert(args.begin(), "wirak-sim");
        sim::CommandLine cl;
        std::string error;
        ASSERT_TRUE(sim::parseCommandLine(static_cast<int>(args.size()), args.data(), cl, error))
            << error;
        startSim(cl.options);
        for (const sim::UnitOrder& order : cl.unitOrders)
            ASSERT_TRUE(sim::applyUnitOrder(*sim, cl.options, order));
    }
    // The text of the newest box with this title.
    std::string lastText(const std::string& title) {
        std::string text;
        for (const auto& p : operatorHand.popups())
            if (p.request.title == title) text = p.request.text;
        return text;
    }
};

}  // namespace

TEST_F(SwitchOnSim, AnOrderInRemoteModeShowsTheUnitsResultForEveryCode) {
    connect(4);
    ASSERT_EQ(mode(), kControlModeRemote);
    // The toggles dim each other while on.
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.openOrder")));
    EXPECT_TRUE(dimmed(kMainCloseOrder));
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.openOrder")));
    EXPECT_FALSE(dimmed(kMainCloseOrder));

    struct Case {
        uint8_t result;
        const char* text;
    } cases[] = {
        {0, "Sterowanie Rozłącznikiem - przyjęte"},
        {1, "Sterowanie Rozłącznikiem Zabronione\n    Sterowanie LOKALNE"},
        {2, "Sterowanie Rozłącznikiem Zabronione\n    Aktywny Prąd Blokady "},
        {3, "Sterowanie Rozłącznikiem Zabronione\n    Mechaniczna Blokada Napędu "},
        {4, "Sterowanie Rozłącznikiem Zabronione\n    Mechaniczna Blokada Napędu "},
        {5, "Sterowanie Rozłącznikiem Zabronione\n    Błędny Stan Rozłacznika "},
        {6, "Sterowanie Rozłącznikiem Zabronione\n    System Error - Uszkodzenie Zabezpieczenia "},
        {7, "Sterowanie Rozłącznikiem Zabronione\n    Komunikacja RS485 "},
        {8, "Sterowanie Rozłącznikiem Odrzucone\n    Działanie Zab. Nadmiarowych - KAS"},
        {9, "Sterowanie Rozłącznikiem - przyjęte"},
        {255, "Sterowanie Rozłącznikiem - przyjęte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.result));
        sim->withUnit(0, [&](sim::UnitState& u) { u.guards.forcedResult = c.result; });
        const size_t before = orders();
        const bool close = c.result % 2 == 1;
        ASSERT_TRUE(
            operate(operatorHand.press(close ? "Wrakl_v01.closeOrder" : "Wrakl_v01.openOrder")));
        ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.execute")));
        std::vector<std::vector<uint8_t>> payloads;
        ASSERT_EQ(orders(&payloads), before + 1);
        EXPECT_EQ(payloads.back(),
                  close ? (std::vector<uint8_t>{0, 1}) : (std::vector<uint8_t>{1, 0}));
        EXPECT_EQ(lastText("komunikat - Wirak -"), c.text);
        EXPECT_TRUE(idleToggles());
    }
}

TEST_F(SwitchOnSim, AnAcceptedOpenOrderOpensTheSwitchAndExecuteAloneSendsAnEmptyOrder) {
    connect(4);
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.openOrder")));
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.execute")));
    EXPECT_TRUE(shown("komunikat - Wirak -", "Sterowanie Rozłącznikiem - przyjęte"));
    EXPECT_EQ(sim->withUnit(0, [](sim::UnitState& u) { return u.switchPosition; }),
              sim::SwitchPosition::open);
    ASSERT_TRUE(tick());
    EXPECT_EQ(text(kMainSwitchPosition), "Otwarty");

    // Neither toggle on: the request still goes out, with 00 00.
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.execute")));
    std::vector<std::vector<uint8_t>> payloads;
    ASSERT_EQ(orders(&payloads), 2u);
    EXPECT_EQ(payloads.back(), (std::vector<uint8_t>{0, 0}));
}

TEST_F(SwitchOnSim, InLocalModeAndWithoutALinkTheOrderIsRefusedAndNothingIsSent) {
    connect(4);
    sim->withUnit(0, [](sim::UnitState& u) { u.guards.localMode = true; });
    ASSERT_TRUE(tick());
    ASSERT_EQ(mode(), kControlModeLocal);
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.closeOrder")));
    EXPECT_TRUE(dimmed(kMainOpenOrder));
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.execute")));
    EXPECT_EQ(lastText("komunikat - Wirak -"),
              "Sterowanie Rozłącznikiem Zabronione\n            Praca w trybie Lokalnym");
    EXPECT_TRUE(idleToggles());

    // The unit falls silent: the link is lost and the panel shows no link.
    sim->withUnit(0, [](sim::UnitState& u) { u.guards.localMode = false; });
    sim->setSilent(0, true);
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.openOrder")));
    ASSERT_TRUE(tick());
    ASSERT_TRUE(until([&] { return mode() == kControlModeNoLink && lineIdle(); }));
    EXPECT_TRUE(idleToggles());  // the loss of link clears them
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.openOrder")));
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.execute")));
    EXPECT_EQ(lastText("komunikat - Wirak -"),
              "Sterowanie Rozłącznikiem Zabronione\n             Brak Komunikacji");
    EXPECT_TRUE(idleToggles());

    // The unit's receiver took no order at all.
    sim->setSilent(0, false);
    EXPECT_EQ(orders(), 0u);
}

// On a radio whose answers come 200 ms late: an order armed for one unit is
// disarmed by a change of unit, and the new unit is not judged on the old
// unit's "Zdalne" before its own first status reply.
TEST_F(SwitchOnSim, AnOrderArmedForOneUnitNeverReachesTheUnitSelectedNext) {
    startSimAs({"--port", "5", "--line", "radio", "--turnaround", "200", "--unit", "5", "--unit",
                "6", "--unit", "7:mode=local"});
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Wirak"); }));

    struct Case {
        int unit;
        int modeAfterStatus;
    } cases[] = {{6, kControlModeRemote}, {7, kControlModeLocal}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        ASSERT_TRUE(operate(operatorHand.setValue("Wrakl_v01.unit", 5)));
        ASSERT_TRUE(tick());
        ASSERT_EQ(mode(), kControlModeRemote);
        ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.openOrder")));
        ASSERT_TRUE(operate(operatorHand.setValue("Wrakl_v01.unit", c.unit)));
        // Before the new unit's first status reply.
        EXPECT_EQ(mode(), kControlModeNoLink);
        EXPECT_TRUE(idleToggles());
        ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.execute")));
        EXPECT_EQ(lastText("komunikat - Wirak -"), kSwitchRefusedNoLink);
        EXPECT_EQ(ordersTo(*sim, static_cast<uint8_t>(c.unit)), 0u);
        EXPECT_TRUE(idleToggles());
        // Its own status shows its own control mode.
        ASSERT_TRUE(tick());
        EXPECT_EQ(mode(), c.modeAfterStatus);
    }
    // The unit in local control (--unit 7:mode=local) is refused by the program.
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.openOrder")));
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.execute")));
    EXPECT_EQ(lastText("komunikat - Wirak -"), kSwitchRefusedLocal);
    EXPECT_EQ(orders(), 0u);
    EXPECT_EQ(sim->withUnit(1, [](sim::UnitState& u) { return u.switchPosition; }),
              sim::SwitchPosition::closed);
}

TEST_F(SwitchOnSim, AnOrderArmedOnOnePortNeverReachesTheLineOpenedNext) {
    startSimAs({"--port", "5", "--line", "radio", "--turnaround", "200", "--unit", "5"});
    auto other = startOtherSim(units({{.number = 5, .variant = 4, .name = "Wirak"}}), 6);
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Wirak"); }));
    ASSERT_TRUE(tick());
    ASSERT_EQ(mode(), kControlModeRemote);
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.openOrder")));
    ASSERT_TRUE(operate(operatorHand.setValue("Wrakl_v01.port", 6)));
    ASSERT_TRUE(until([&] { return showsUnit("Wirak"); }));
    EXPECT_EQ(mode(), kControlModeNoLink);
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.execute")));
    EXPECT_EQ(lastText("komunikat - Wirak -"), kSwitchRefusedNoLink);
    EXPECT_EQ(ordersTo(*other, 5), 0u);
    EXPECT_EQ(orders(), 0u);
    other->stop();
}

// The trainer's orders on the simulator's standard input put the unit into
// local control and back, and the program follows at its next status reply.
TEST_F(SwitchOnSim, TheTrainersModeOrderOnTheSimulatorsInputIsRefusedAsLocalControl) {
    connect(4);
    ASSERT_EQ(mode(), kControlModeRemote);
    sim::UnitOrder order;
    std::string error;
    ASSERT_TRUE(sim::parseUnitOrder("mode 5 local", order, error)) << error;
    ASSERT_TRUE(sim::applyUnitOrder(*sim, units({{.number = 5}}), order));
    ASSERT_TRUE(tick());
    ASSERT_EQ(mode(), kControlModeLocal);
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.openOrder")));
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.execute")));
    EXPECT_EQ(lastText("komunikat - Wirak -"), kSwitchRefusedLocal);
    EXPECT_EQ(orders(), 0u);

    ASSERT_TRUE(sim::parseUnitOrder("mode 5 remote", order, error)) << error;
    ASSERT_TRUE(sim::applyUnitOrder(*sim, units({{.number = 5}}), order));
    ASSERT_TRUE(tick());
    ASSERT_EQ(mode(), kControlModeRemote);
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.openOrder")));
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.execute")));
    EXPECT_EQ(lastText("komunikat - Wirak -"), "Sterowanie Rozłącznikiem - przyjęte");
    EXPECT_EQ(orders(), 1u);
}
