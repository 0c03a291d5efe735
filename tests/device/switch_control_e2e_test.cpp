// Switch control on the main panel against a simulated unit: the toggles'
// interlock, an order in remote mode answered with each result code, and the
// refusals in local mode and without a link, where the unit receives nothing.

#include "device/switch_control.h"
#include "engine/codes.h"
#include "engine/ui.h"
#include "tests/app/ticked_shell_fixture.h"

using namespace wirak;
using namespace wirak::test;

namespace {

class SwitchOnSim : public TickedShellOnSim {
  protected:
    int mode() { return ui().getInt(panelHandle, kMainControlMode); }
    int toggle(int control) { return ui().getInt(panelHandle, control); }
    bool idleToggles() {
        return toggle(kMainOpenOrder) == 0 && toggle(kMainCloseOrder) == 0 &&
               !dimmed(kMainOpenOrder) && !dimmed(kMainCloseOrder);
    }
    size_t orders(std::vector<std::vector<uint8_t>>* payloads = nullptr) {
        return received(kCmdSwitchOrder, payloads);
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
