// The desktop program as the operator uses it with mouse and keyboard: the
// program's core and the Qt frontend offscreen against a simulated unit, driven
// through real widget events (clicks, typed keys, the window's close box).

#include "app/Wrakl_v01.h"
#include "app/runtime/ui_runtime.h"
#include "engine/flags.h"
#include "engine/halfduplex.h"
#include "qt/panel_window.h"
#include "qt/qt_frontend.h"
#include "sim/simulator.h"
#include "trace/trace_feature.h"
#include "ui/main_panel.h"
#include "ui/trace_panel.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QWindow>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using namespace wirak;
using namespace std::chrono_literals;

namespace {

constexpr int kPort = 5;
constexpr int kUnit = 5;
constexpr int kGreen = 0x00FF00;

void ensureApplication() {
    if (QApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_qt_program";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    setUpApplication();
}

// Runs the Qt event loop (popups and drawing live there) until the condition
// holds; false after the deadline.
bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 40s) {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class DesktopProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureApplication();
        char pattern[] = "/tmp/wirak-qt-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::filesystem::create_directories(dir_ + "/run");
        std::filesystem::permissions(dir_ + "/run", std::filesystem::perms::owner_all);
        ::setenv("WIRAK_PORT_DIR", dir_.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);

        sim::Options options;
        options.units = {{.number = kUnit, .variant = 4, .name = "Slup 12"}};
        sim_ = std::make_unique<sim::Simulator>(std::move(options));
        std::string error;
        ASSERT_TRUE(sim_->start(&error)) << error;
        ASSERT_TRUE(sim_->linkPort(kPort, dir_, &error)) << error;
        ASSERT_EQ(::tcgetattr(heldSlave(), &before_), 0);

        frontend_ = std::make_unique<QtFrontend>(ui());
        frontend_->start();
        program_ = std::thread([this] {
            result_ = Wrakl_v01_main({kPort, kUnit});
            ended_ = true;
        });
        // The unit's answer is shown whole (its settings undimmed last) and the
        // status replies have begun.
        ASSERT_TRUE(spinUntil([&] {
            return panelHandle > 0 && window() != nullptr && window()->isVisible() &&
                   ui().getText(panelHandle, kMainName) == "Slup 12" &&
                   !ui().isDimmed(panelHandle, kMainOvercurrent) &&
                   ui().getValue(panelHandle, kMainCommLed) == 1;
        }));
        window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    }

    void TearDown() override {
        if (program_.joinable()) {
            ui().operatorPress(panelHandle, kMainExit);
            spinUntil([&] { return ended_.load(); });
            program_.join();
        }
        frontend_.reset();
        if (held_ >= 0) ::close(held_);
        if (sim_) sim_->stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    PanelWindow* window() const { return frontend_->window(panelHandle); }
    QWidget* widget(int control) const { return window()->controlWidget(control); }
    QDoubleSpinBox* spin(int control) const {
        return static_cast<QDoubleSpinBox*>(widget(control));
    }
    // The text part of a spin box, where a click on its number lands.
    QLineEdit* text(int control) const { return spin(control)->findChild<QLineEdit*>(); }
    double value(int control) const { return ui().getValue(panelHandle, control); }

    // Our own end of the unit's terminal, as a second program would open it.
    int heldSlave() {
        if (held_ < 0) held_ = ::open(sim_->slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        return held_;
    }

    // The operator clicks into a setting, types over it and leaves it with Tab.
    void typeInto(int control, const QString& typed) {
        QTest::mouseClick(text(control), Qt::LeftButton);
        QTest::keyClick(spin(control), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(spin(control), Qt::Key_Backspace);
        QTest::keyClicks(spin(control), typed);
        QTest::keyClick(spin(control), Qt::Key_Tab);
    }

    // Requests with this command code that the unit has received so far.
    size_t received(uint8_t code) {
        size_t n = 0;
        for (const auto& f : sim_->receivedFrames())
            if (f.outcome == sim::ReceiveOutcome::frame && f.code == code) ++n;
        return n;
    }

    // The program has ended through its orderly exit: 0, timer off, nothing
    // queued or running, the port closed, its settings back, not exclusive.
    void expectOrderlyEnd() {
        ASSERT_TRUE(spinUntil([&] { return ended_.load(); }));
        program_.join();
        EXPECT_EQ(result_, 0);
        EXPECT_FALSE(ui().isTimerEnabled(panelHandle, kMainPollTimer));
        EXPECT_EQ(commandQueueCount(), 0u);
        EXPECT_FALSE(executionThreadsRunning());
        EXPECT_EQ(PortOpen.load(), 0u);
        termios after{};
        ASSERT_EQ(::tcgetattr(heldSlave(), &after), 0);
        EXPECT_EQ(after.c_iflag, before_.c_iflag);
        EXPECT_EQ(after.c_lflag, before_.c_lflag);
        int exclusive = -1;
        ASSERT_EQ(::ioctl(heldSlave(), TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 0);
    }

    std::unique_ptr<sim::Simulator> sim_;
    std::unique_ptr<QtFrontend> frontend_;
    std::thread program_;
    std::atomic<bool> ended_{false};  // set by the program's thread when it has returned
    int result_ = -99;

  private:
    std::string dir_;
    int held_ = -1;
    termios before_{};
};

}  // namespace

TEST_F(DesktopProgram, ACommaOrAPointTypedIntoASettingIsTakenAndWrittenToTheUnit) {
    struct Case {
        int control;
        const char* typed;
        double shown;
    } cases[] = {
        {kMainOvercurrent, "155,5", 155.5},
        {kMainHighCurrent, "420.5", 420.5},
        {kMainEarthCurrent, "7,", 7.0},
        {kMainOvercurrentDelay, "0,35", 0.35},
    };
    for (const Case& c : cases) {
        typeInto(c.control, c.typed);
        EXPECT_TRUE(spinUntil([&] { return value(c.control) == c.shown; }, 20s))
            << c.typed << " reads " << value(c.control);
    }
    // What the spin box cannot read is not taken: the value stays.
    for (const char* unread : {",", "", "x"}) {
        typeInto(kMainOvercurrent, unread);
        ASSERT_TRUE(ui().waitUntilIdle(20s));
        EXPECT_EQ(value(kMainOvercurrent), 155.5) << '"' << unread << '"';
        frontend_->syncNow();
        EXPECT_EQ(text(kMainOvercurrent)->text().toStdString(), "155.5") << '"' << unread << '"';
    }

    QTest::mouseClick(static_cast<QPushButton*>(widget(kMainWriteBank1)), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return sim_->lastSettingsWritten(0).has_value(); }));
    const auto written = sim_->lastSettingsWritten(0)->settings;
    EXPECT_FLOAT_EQ(written.overcurrent, 155.5f);
    EXPECT_FLOAT_EQ(written.high_current, 420.5f);
    EXPECT_FLOAT_EQ(written.earth_current, 7.0f);
    EXPECT_FLOAT_EQ(written.overcurrent_delay, 0.35f);
}

TEST_F(DesktopProgram, AClickOnTheNumberOfASettingMarksItAndASecondClickUnmarksIt) {
    const double before = value(kMainOvercurrent);
    QTest::mouseClick(text(kMainOvercurrent), Qt::LeftButton);
    ASSERT_TRUE(
        spinUntil([&] { return ui().backColour(panelHandle, kMainOvercurrent) == kGreen; }));
    frontend_->syncNow();
    EXPECT_EQ(spin(kMainOvercurrent)->palette().color(QPalette::Base), QColor(0, 0xFF, 0));
    EXPECT_EQ(value(kMainOvercurrent), before);  // marking changes no value

    QTest::mouseClick(text(kMainOvercurrent), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(
        spinUntil([&] { return ui().backColour(panelHandle, kMainOvercurrent) == kTransparent; }));
    EXPECT_EQ(value(kMainOvercurrent), before);
}

// The two ways out of the window: "Koniec" and the close box. Focus sits in a
// setting when the window goes, as it does when the operator has just typed.
class DesktopExit : public DesktopProgram, public ::testing::WithParamInterface<bool> {};

TEST_P(DesktopExit, EndsThroughTheOrderlyExitAndTheWindowsGoQuietly) {
    QTest::mouseClick(text(kMainOvercurrent), Qt::LeftButton);
    ASSERT_TRUE(spin(kMainOvercurrent)->hasFocus());
    const bool closeBox = GetParam();
    if (closeBox)
        window()->windowHandle()->close();  // the window's close event, as from the close box
    else
        QTest::mouseClick(static_cast<QPushButton*>(widget(kMainExit)), Qt::LeftButton);
    expectOrderlyEnd();
    // The window did not close itself; it goes with the frontend, focus and all.
    EXPECT_TRUE(window()->isVisible());
    frontend_.reset();
}

INSTANTIATE_TEST_SUITE_P(Ways, DesktopExit, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CloseBox" : "Koniec"; });

TEST_F(DesktopProgram, TheTracePanelShowsTheLineLiveHoldsItAndFiltersByTheCodeTyped) {
    QTest::mouseClick(static_cast<QPushButton*>(widget(kMainTrace)), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] {
        return tracePanel > 0 && frontend_->window(tracePanel) != nullptr &&
               frontend_->window(tracePanel)->isVisible();
    }));
    PanelWindow* trace = frontend_->window(tracePanel);
    auto* list = static_cast<QTableView*>(trace->controlWidget(kTraceList));
    auto rows = [&] { return list->model()->rowCount(); };
    auto row = [&](int i) { return list->model()->index(i, 0).data().toString().toStdString(); };
    // The poll goes over the line: requests, answers and RTS.
    ASSERT_TRUE(spinUntil([&] { return rows() >= 8; }));

    // Held: the rows stand while the poll goes on.
    QTest::mouseClick(static_cast<QPushButton*>(trace->controlWidget(kTracePause)), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return ui().getInt(tracePanel, kTracePause) == 1; }));
    spinUntil([] { return false; }, 300ms);  // the list's last refresh
    const int held = rows();
    const size_t polls = received(0x0E);
    ASSERT_TRUE(spinUntil([&] { return received(0x0E) >= polls + 3; }));
    spinUntil([] { return false; }, 300ms);
    EXPECT_EQ(rows(), held);

    // The code typed into the filter: only the status frames remain.
    auto* filter = static_cast<QLineEdit*>(trace->controlWidget(kTraceFilter));
    QTest::mouseClick(filter, Qt::LeftButton);
    QTest::keyClicks(filter, "0e");
    QTest::keyClick(filter, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] {
        if (rows() == 0) return false;
        for (int i = 0; i < rows(); ++i)
            if (row(i).find(" code 0x0e") == std::string::npos) return false;
        return true;
    })) << row(0);

    // The close button gives the panel back and the trace stops.
    QTest::mouseClick(static_cast<QPushButton*>(trace->controlWidget(kTraceClose)), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return tracePanel < 0; }));
}
