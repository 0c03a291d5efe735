// The desktop program offscreen against a simulated unit, driven through real
// widget events: a switch order from the toggles and "Wykonaj", the test
// panel's switches, and the RS485 orders of the service panel.

#include <gtest/gtest.h>

#include "device/device_features.h"
#include "device/switch_control.h"
#include "device/test_word.h"
#include "engine/codes.h"
#include "engine/flags.h"
#include "qt/led_widget.h"
#include "settings/service_settings.h"
#include "settings/settings_feature.h"
#include "tests/support/desktop_on_sim.h"
#include "ui/service_panel.h"
#include "ui/test_panel.h"

using namespace wirak;
using namespace wirak::test;
using namespace std::chrono_literals;

namespace {

class DeviceOnQt : public DesktopOnSim {
  protected:
    void SetUp() override {
        makeFolders();
        sim::Options options;
        options.units = {{.number = 5, .variant = 4, .name = "Okienko"}};
        startSimulator(options);
        closeMessageBoxes();
        startProgram(5, 5, [] {
            return runtime().getText(panelHandle, kMainName) == "Okienko" &&
                   runtime().getInt(panelHandle, kMainControlMode) == 2;
        });
    }
};

}  // namespace

TEST_F(DeviceOnQt, ASwitchOrderFromTheTogglesAndWykonaj) {
    click(panelHandle, kMainCloseOrder);
    // The close order dims the open one on the screen.
    ASSERT_TRUE(spinUntil([&] { return !button(panelHandle, kMainOpenOrder)->isEnabled(); }));
    EXPECT_TRUE(button(panelHandle, kMainCloseOrder)->isChecked());
    click(panelHandle, kMainCloseOrder);
    ASSERT_TRUE(spinUntil([&] { return button(panelHandle, kMainOpenOrder)->isEnabled(); }));

    click(panelHandle, kMainOpenOrder);
    click(panelHandle, kMainExecute);
    ASSERT_TRUE(spinUntil([&] { return boxSaid("Sterowanie Rozłącznikiem - przyjęte"); }));
    std::vector<std::vector<uint8_t>> orders;
    ASSERT_EQ(received(kCmdSwitchOrder, &orders), 1u);
    EXPECT_EQ(orders[0], (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(sim_->withUnit(0, [](sim::UnitState& u) { return u.switchPosition; }),
              sim::SwitchPosition::open);
    // Back to idle on the screen: both toggles off and enabled.
    ASSERT_TRUE(spinUntil([&] {
        return !button(panelHandle, kMainOpenOrder)->isChecked() &&
               button(panelHandle, kMainCloseOrder)->isEnabled();
    }));
}

TEST_F(DeviceOnQt, TheTestPanelsSwitchesDriveTheUnitsOutputsAndItsLamps) {
    click(panelHandle, kMainTest);
    ASSERT_TRUE(spinUntil([&] { return testPanel > 0 && window(testPanel) != nullptr; }));
    ASSERT_TRUE(spinUntil([&] { return window(testPanel)->isVisible(); }));
    click(testPanel, kTestOnOff);
    ASSERT_TRUE(spinUntil([&] { return received(kCmdTestWord) == 1; }));

    // Output 1 on: bit 0 of the word clears (the poll meanwhile sends the unit's
    // last word back), and the unit's answer lights its lamp.
    click(testPanel, kTestFirstOutputSwitch);
    auto outputOneOrdered = [&] {
        std::vector<std::vector<uint8_t>> words;
        received(kCmdTestWord, &words);
        for (const auto& w : words)
            if ((w.at(0) & 1) == 0 && (w.at(1) & 0x0F) == 0x0F) return true;
        return false;
    };
    ASSERT_TRUE(spinUntil(outputOneOrdered));
    auto* lamp = dynamic_cast<LedWidget*>(window(testPanel)->controlWidget(kTestFirstOutputLamp));
    ASSERT_NE(lamp, nullptr);
    ASSERT_TRUE(spinUntil([&] { return lamp->isOn(); }));
    // The unit drives the output as ordered.
    EXPECT_TRUE(spinUntil([&] {
        return sim_->withUnit(0, [](sim::UnitState& u) { return (u.TestWord & 1) == 0; });
    }));
}

TEST_F(DeviceOnQt, TheRs485OrdersFromTheServicePanelsTogglesAndSend) {
    answerWriteQuestions();  // the orders go once asked about
    click(panelHandle, kMainService);
    ASSERT_TRUE(spinUntil([&] {
        return servicePanel > 0 && window(servicePanel) != nullptr &&
               window(servicePanel)->isVisible();
    }));
    // Each order dims its partner on the screen.
    click(servicePanel, kServiceRs485Bank2);
    ASSERT_TRUE(spinUntil([&] { return !button(servicePanel, kServiceRs485Bank1)->isEnabled(); }));
    click(servicePanel, kServiceRs485Open);
    ASSERT_TRUE(spinUntil([&] { return !button(servicePanel, kServiceRs485Close)->isEnabled(); }));
    EXPECT_TRUE(button(servicePanel, kServiceRs485Open)->isChecked());

    click(servicePanel, kServiceRs485Send);
    ASSERT_TRUE(spinUntil([&] { return received(kCmdRs485Test) == 1; }));
    std::vector<std::vector<uint8_t>> orders;
    received(kCmdRs485Test, &orders);
    EXPECT_EQ(orders[0], (std::vector<uint8_t>{0x08 | 0x10}));
    EXPECT_EQ(sim_->withUnit(0, [](sim::UnitState& u) { return u.active_bank; }), 2);
    EXPECT_EQ(sim_->withUnit(0, [](sim::UnitState& u) { return u.switchPosition; }),
              sim::SwitchPosition::open);
    // Back to idle on the screen, and nothing refused.
    ASSERT_TRUE(spinUntil([&] {
        return !button(servicePanel, kServiceRs485Open)->isChecked() &&
               !button(servicePanel, kServiceRs485Bank2)->isChecked() &&
               button(servicePanel, kServiceRs485Close)->isEnabled() &&
               button(servicePanel, kServiceRs485Bank1)->isEnabled();
    }));
    EXPECT_FALSE(boxSaid(kSwitchRefusedLocal));
    EXPECT_FALSE(boxSaid(kSwitchRefusedNoLink));
}
