// The RS485 orders of the service panel against a simulated unit: the paired
// toggles dim each other, in remote mode every order goes out, in local mode the
// orders go without the switch orders (and a switch order is refused with its
// message), and without a link nothing reaches the unit. The group is cleared
// after every send.

#include "device/rs485_orders.h"
#include "device/switch_control.h"
#include "engine/codes.h"
#include "engine/operator.h"
#include "settings/service_settings.h"
#include "tests/shell/ticked_shell_fixture.h"
#include "ui/service_panel.h"

using namespace wirak;
using namespace wirak::test;

namespace {

constexpr const char* kUnitTitle = "komunikat - Wirak -";
constexpr const char* kLocalText =
    "Sterowanie Rozłącznikiem Zabronione\n            Praca w trybie Lokalnym";
constexpr const char* kNoLinkText =
    "Sterowanie Rozłącznikiem Zabronione\n             Brak Komunikacji";

// The group's toggles, by the name the operator's hand uses.
struct Toggle {
    int id;
    const char* name;
};
constexpr Toggle kSignal{kServiceRs485SignalMode, "Serwis.rs485Signal"};
constexpr Toggle kTrip{kServiceRs485TripMode, "Serwis.rs485Trip"};
constexpr Toggle kBank1{kServiceRs485Bank1, "Serwis.rs485Bank1"};
constexpr Toggle kBank2{kServiceRs485Bank2, "Serwis.rs485Bank2"};
constexpr Toggle kOpen{kServiceRs485Open, "Serwis.rs485Open"};
constexpr Toggle kClose{kServiceRs485Close, "Serwis.rs485Close"};
constexpr Toggle kFurther{kServiceRs485Further, "Serwis.rs485Further"};

class Rs485OnSim : public TickedShellOnSim {
  protected:
    int mode() { return runtime().getInt(panelHandle, kMainControlMode); }
    void openServicePanel() {
        ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.service")));
        ASSERT_TRUE(runtime().isPanelVisible(servicePanel));
    }
    bool on(const Toggle& t) { return runtime().getInt(servicePanel, t.id) != 0; }
    bool dimmedOnPanel(const Toggle& t) { return runtime().isDimmed(servicePanel, t.id); }
    // Every toggle off and enabled, the send button enabled.
    bool idleGroup() {
        for (const Toggle& t : {kSignal, kTrip, kBank1, kBank2, kOpen, kClose, kFurther})
            if (on(t) || dimmedOnPanel(t)) return false;
        return !runtime().isDimmed(servicePanel, kServiceRs485Send);
    }
    // Turns the toggles on and presses the send button.
    void send(std::initializer_list<Toggle> toggles) {
        for (const Toggle& t : toggles) ASSERT_TRUE(operate(operatorHand.press(t.name)));
        ASSERT_TRUE(operate(operatorHand.press("Serwis.rs485Send")));
    }
    // The orders bytes the unit has received.
    std::vector<uint8_t> ordersReceived() {
        std::vector<std::vector<uint8_t>> payloads;
        received(kCmdRs485Test, &payloads);
        std::vector<uint8_t> bytes;
        for (const auto& p : payloads) {
            EXPECT_EQ(p.size(), 1u);
            if (!p.empty()) bytes.push_back(p[0]);
        }
        return bytes;
    }
};

}  // namespace

TEST_F(Rs485OnSim, ThePairedTogglesDimEachOtherAndInRemoteModeEveryOrderGoesOut) {
    connect(4);
    ASSERT_EQ(mode(), kControlModeRemote);
    openServicePanel();
    EXPECT_TRUE(idleGroup());  // the group is claimed: enabled, all off

    const std::pair<Toggle, Toggle> pairs[] = {
        {kSignal, kTrip}, {kTrip, kSignal}, {kBank1, kBank2},
        {kBank2, kBank1}, {kOpen, kClose},  {kClose, kOpen},
    };
    for (const auto& [toggle, partner] : pairs) {
        SCOPED_TRACE(toggle.name);
        ASSERT_TRUE(operate(operatorHand.press(toggle.name)));
        EXPECT_TRUE(dimmedOnPanel(partner));
        // The other toggles are left alone.
        EXPECT_FALSE(dimmedOnPanel(kFurther));
        ASSERT_TRUE(operate(operatorHand.press(toggle.name)));
        EXPECT_FALSE(dimmedOnPanel(partner));
    }
    // The further toggle is in no pair.
    ASSERT_TRUE(operate(operatorHand.press(kFurther.name)));
    ASSERT_TRUE(operate(operatorHand.press(kFurther.name)));
    EXPECT_TRUE(idleGroup());
    ASSERT_TRUE(ordersReceived().empty());

    const size_t boxes = shownCount(kUnitTitle, "");
    send({kSignal, kBank2, kOpen, kFurther});
    EXPECT_EQ(ordersReceived(), (std::vector<uint8_t>{0x01 | 0x08 | 0x10 | 0x40}));
    EXPECT_EQ(shownCount(kUnitTitle, ""), boxes);  // nothing refused
    EXPECT_TRUE(idleGroup());
    // The unit carried the orders out: bank 2 held, the switch open.
    EXPECT_EQ(sim->withUnit(0, [](sim::UnitState& u) { return u.active_bank; }), 2);
    EXPECT_EQ(sim->withUnit(0, [](sim::UnitState& u) { return u.switchPosition; }),
              sim::SwitchPosition::open);

    // Send with nothing on: a byte of no orders, which frees the bank again.
    send({});
    EXPECT_EQ(ordersReceived(), (std::vector<uint8_t>{0x59, 0x00}));
    EXPECT_FALSE(sim->withUnit(0, [](sim::UnitState& u) { return u.bankLocked; }));
}

TEST_F(Rs485OnSim, InLocalModeTheOrdersGoWithoutTheSwitchOrders) {
    connect(4);
    sim->withUnit(0, [](sim::UnitState& u) { u.guards.localMode = true; });
    ASSERT_TRUE(tick());
    ASSERT_EQ(mode(), kControlModeLocal);
    openServicePanel();

    struct Case {
        const char* what;
        std::vector<Toggle> toggles;
        uint8_t sent;
        bool refused;  // the local-mode message is shown
    } cases[] = {
        {"bank 1 and close", {kBank1, kClose}, 0x04, true},
        {"signal mode, open and further", {kSignal, kOpen, kFurther}, 0x41, true},
        {"the open order alone", {kOpen}, 0x00, true},
        {"trip mode and bank 2, no switch order", {kTrip, kBank2}, 0x0A, false},
    };
    std::vector<uint8_t> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = shownCount(kUnitTitle, kLocalText);
        for (const Toggle& t : c.toggles) ASSERT_TRUE(operate(operatorHand.press(t.name)));
        ASSERT_TRUE(operate(operatorHand.press("Serwis.rs485Send")));
        expected.push_back(c.sent);
        EXPECT_EQ(ordersReceived(), expected);
        EXPECT_EQ(shownCount(kUnitTitle, kLocalText), before + (c.refused ? 1 : 0));
        EXPECT_TRUE(idleGroup());
    }
    // The text whole, as the operator reads it.
    bool exact = false;
    for (const auto& p : operatorHand.popups())
        exact = exact || (p.request.title == kUnitTitle && p.request.text == kLocalText);
    EXPECT_TRUE(exact);
    // The switch never moved: no switch order reached the unit.
    EXPECT_EQ(sim->withUnit(0, [](sim::UnitState& u) { return u.switchPosition; }),
              sim::SwitchPosition::closed);
}

TEST_F(Rs485OnSim, WithoutALinkNothingIsSentAndTheGroupIsCleared) {
    connect(4);
    openServicePanel();
    // The unit falls silent: the link is lost and the main panel shows no link.
    sim->setSilent(0, true);
    ASSERT_TRUE(tick());
    ASSERT_TRUE(until([&] { return mode() == kControlModeNoLink && lineIdle(); }));

    const size_t before = shownCount(kUnitTitle, "");
    send({kBank1, kOpen, kTrip, kFurther});
    std::string text;
    for (const auto& p : operatorHand.popups())
        if (p.request.title == kUnitTitle) text = p.request.text;
    EXPECT_EQ(shownCount(kUnitTitle, ""), before + 1);
    EXPECT_EQ(text, kNoLinkText);
    EXPECT_TRUE(idleGroup());

    // The unit's receiver heard no orders at all.
    sim->setSilent(0, false);
    EXPECT_TRUE(ordersReceived().empty());
}
