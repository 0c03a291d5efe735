// The desktop program offscreen against a simulated unit, driven through real
// widget events: a switch order from the toggles and "Wykonaj", the test
// panel's switches, and the RS485 orders of the service panel.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/Wrakl_v01.h"
#include "app/runtime/ui_runtime.h"
#include "device/switch_control.h"
#include "device/test_word.h"
#include "qt/led_widget.h"
#include "qt/panel_window.h"
#include "qt/qt_frontend.h"
#include "settings/service_settings.h"
#include "sim/simulator.h"
#include "ui/main_panel.h"
#include "ui/service_panel.h"
#include "ui/test_panel.h"

using namespace wirak;
using namespace std::chrono_literals;

namespace {

void ensureApplication() {
    if (QApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_device_qt";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    setUpApplication();
}

bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 40s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class DesktopOnSim : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureApplication();
        char pattern[] = "/tmp/wirak-qt-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::filesystem::create_directories(dir_ + "/run");
        ::setenv("WIRAK_PORT_DIR", dir_.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
        sim::Options options;
        options.units = {{.number = 5, .variant = 4, .name = "Okienko"}};
        sim_ = std::make_unique<sim::Simulator>(options);
        ASSERT_TRUE(sim_->start());
        ASSERT_TRUE(sim_->linkPort(5, dir_));

        // Every message box is read and closed with its OK button, as the operator would.
        boxes_ = new QTimer(qApp);
        QObject::connect(boxes_, &QTimer::timeout, boxes_, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || box->button(QMessageBox::Ok) == nullptr) return;
            texts_.push_back(box->text().toStdString());
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        boxes_->start(10);

        frontend_ = std::make_unique<QtFrontend>(ui());
        frontend_->start();
        program_ = std::thread([this] {
            ui().adoptUiThread();
            Wrakl_v01_main({5, 5});
            ended_ = true;
        });
        ASSERT_TRUE(spinUntil([] {
            return panelHandle > 0 && ui().getText(panelHandle, kMainName) == "Okienko" &&
                   ui().getInt(panelHandle, kMainControlMode) == 2;
        }));
        ASSERT_TRUE(spinUntil([&] { return window(panelHandle) != nullptr; }));
    }

    void TearDown() override {
        if (program_.joinable()) {
            if (panelHandle > 0 && window(panelHandle))
                QTest::mouseClick(button(panelHandle, kMainExit), Qt::LeftButton);
            spinUntil([&] { return ended_.load(); });
            program_.join();
        }
        boxes_->stop();
        delete boxes_;
        // The program runs once per process: the next case in this process starts,
        // as a fresh one would, with no panel of this run still loaded.
        for (int panel : ui().loadedPanels()) ui().discardPanel(panel);
        panelHandle = -1;
        frontend_->syncNow();
        frontend_->shutdown();
        frontend_.reset();
        if (sim_) sim_->stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    PanelWindow* window(int panel) {
        frontend_->syncNow();
        return frontend_->window(panel);
    }
    QPushButton* button(int panel, int control) {
        return qobject_cast<QPushButton*>(window(panel)->controlWidget(control));
    }
    // Clicks a button or toggle once it can be clicked.
    void click(int panel, int control) {
        ASSERT_TRUE(spinUntil([&] { return button(panel, control)->isEnabled(); }));
        QTest::mouseClick(button(panel, control), Qt::LeftButton);
    }
    bool boxSaid(const std::string& text) {
        return std::find(texts_.begin(), texts_.end(), text) != texts_.end();
    }
    size_t received(uint8_t code, std::vector<std::vector<uint8_t>>* payloads = nullptr) {
        size_t n = 0;
        for (const auto& f : sim_->receivedFrames()) {
            if (f.outcome != sim::ReceiveOutcome::frame || f.code != code) continue;
            ++n;
            if (payloads) payloads->push_back(f.payload);
        }
        return n;
    }

    std::unique_ptr<sim::Simulator> sim_;
    std::unique_ptr<QtFrontend> frontend_;
    QTimer* boxes_ = nullptr;
    std::vector<std::string> texts_;  // the message boxes' texts; Qt thread

  private:
    std::string dir_;
    std::thread program_;
    std::atomic<bool> ended_{false};  // written by the program's thread, read by the test
};

}  // namespace

TEST_F(DesktopOnSim, ASwitchOrderFromTheTogglesAndWykonaj) {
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
    ASSERT_EQ(received(0x15, &orders), 1u);
    EXPECT_EQ(orders[0], (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(sim_->withUnit(0, [](sim::UnitState& u) { return u.switchPosition; }),
              sim::SwitchPosition::open);
    // Back to idle on the screen: both toggles off and enabled.
    ASSERT_TRUE(spinUntil([&] {
        return !button(panelHandle, kMainOpenOrder)->isChecked() &&
               button(panelHandle, kMainCloseOrder)->isEnabled();
    }));
}

TEST_F(DesktopOnSim, TheTestPanelsSwitchesDriveTheUnitsOutputsAndItsLamps) {
    click(panelHandle, kMainTest);
    ASSERT_TRUE(spinUntil([&] { return testPanel > 0 && window(testPanel) != nullptr; }));
    ASSERT_TRUE(spinUntil([&] { return window(testPanel)->isVisible(); }));
    click(testPanel, kTestOnOff);
    ASSERT_TRUE(spinUntil([&] { return received(0x17) == 1; }));

    // Output 1 on: bit 0 of the word clears (the poll meanwhile sends the unit's
    // last word back), and the unit's answer lights its lamp.
    click(testPanel, kTestFirstOutputSwitch);
    auto outputOneOrdered = [&] {
        std::vector<std::vector<uint8_t>> words;
        received(0x17, &words);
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

TEST_F(DesktopOnSim, TheRs485OrdersFromTheServicePanelsTogglesAndSend) {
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
    ASSERT_TRUE(spinUntil([&] { return received(0x16) == 1; }));
    std::vector<std::vector<uint8_t>> orders;
    received(0x16, &orders);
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
