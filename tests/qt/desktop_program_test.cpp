// The desktop program as the operator uses it with mouse and keyboard: the
// program's core and the Qt frontend offscreen against a simulated unit, driven
// through real widget events (clicks, typed keys, the window's close box).

#include "engine/codes.h"
#include "engine/flags.h"
#include "engine/halfduplex.h"
#include "tests/support/desktop_on_sim.h"
#include "trace/trace_feature.h"
#include "ui/trace_panel.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace wirak;
using namespace wirak::test;
using namespace std::chrono_literals;

namespace {

constexpr int kPort = 5;
constexpr int kUnit = 5;
constexpr int kGreen = 0x00FF00;

class DesktopProgram : public DesktopOnSim {
  protected:
    void SetUp() override {
        makeFolders();
        sim::Options options;
        options.units = {{.number = kUnit, .variant = 4, .name = "Slup 12"}};
        startSimulator(options, kPort);
        ASSERT_EQ(::tcgetattr(heldSlave(), &before_), 0);
        // The unit's answer is shown whole (its settings undimmed last) and the
        // status replies have begun.
        startProgram(kPort, kUnit, [&] {
            return window() != nullptr && window()->isVisible() &&
                   runtime().getText(panelHandle, kMainName) == "Slup 12" &&
                   !runtime().isDimmed(panelHandle, kMainOvercurrent) &&
                   runtime().getValue(panelHandle, kMainCommLed) == 1;
        });
        window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    }

    void TearDown() override {
        if (held_ >= 0) ::close(held_);
        DesktopOnSim::TearDown();
    }

    PanelWindow* window() const { return frontend_ ? frontend_->window(panelHandle) : nullptr; }
    QWidget* widget(int control) const { return window()->controlWidget(control); }
    QDoubleSpinBox* spin(int control) const {
        return static_cast<QDoubleSpinBox*>(widget(control));
    }
    // The text part of a spin box, where a click on its number lands.
    QLineEdit* text(int control) const { return spin(control)->findChild<QLineEdit*>(); }
    double value(int control) const { return runtime().getValue(panelHandle, control); }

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

    // The program has ended through its orderly exit: 0, timer off, nothing
    // queued or running, the port closed, its settings back, not exclusive.
    void expectOrderlyEnd() {
        ASSERT_TRUE(spinUntil([&] { return programEnded(); }));
        EXPECT_EQ(programResult(), 0);
        EXPECT_FALSE(runtime().isTimerEnabled(panelHandle, kMainPollTimer));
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

  private:
    int held_ = -1;
    termios before_{};
};

}  // namespace

TEST_F(DesktopProgram, ACommaOrAPointTypedIntoASettingIsTakenAndWrittenToTheUnit) {
    answerWriteQuestions();  // each write is asked about first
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
        ASSERT_TRUE(runtime().waitUntilIdle(20s));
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
        spinUntil([&] { return runtime().backColour(panelHandle, kMainOvercurrent) == kGreen; }));
    frontend_->syncNow();
    EXPECT_EQ(spin(kMainOvercurrent)->palette().color(QPalette::Base), QColor(0, 0xFF, 0));
    EXPECT_EQ(value(kMainOvercurrent), before);  // marking changes no value

    QTest::mouseClick(text(kMainOvercurrent), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(spinUntil(
        [&] { return runtime().backColour(panelHandle, kMainOvercurrent) == kTransparent; }));
    EXPECT_EQ(value(kMainOvercurrent), before);
}

// A wheel notch over "Port COM" or "Aktywny bank" while the focus is elsewhere
// changes nothing and sends nothing (it goes on to the window under it); in the
// control the operator clicked or tabbed into, it steps the value.
TEST_F(DesktopProgram, AWheelNotchChangesThePortOrTheBankOnlyInTheControlWithTheFocus) {
    answerWriteQuestions();  // a bank picked is asked about first
    closeMessageBoxes();     // a port without a unit says so (it would, were the port stepped)
    // The same unit answers on port 6 too, so that a port stepped to finds it.
    std::string error;
    ASSERT_TRUE(sim_->linkPort(6, dir_, &error)) << error;
    auto* bank = qobject_cast<QComboBox*>(widget(kMainActiveBank));
    ASSERT_NE(bank, nullptr);
    ASSERT_TRUE(spinUntil([&] { return bank->isEnabled(); }));
    // One notch (up: away from the operator) on the control's widget, where a
    // notch over its text arrives (the text field passes it on to its box).
    auto notch = [](QWidget* under, int delta) {
        const QPointF at(under->width() / 2.0, under->height() / 2.0);
        QWheelEvent e(at, under->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(under, &e);
    };
    const int bankBefore = runtime().getInt(panelHandle, kMainActiveBank);
    ASSERT_EQ(bankBefore, 1);

    // The focus in the unit number, as after tabbing there.
    spin(kMainUnit)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(spinUntil([&] { return spin(kMainUnit)->hasFocus(); }));
    notch(spin(kMainPort), 120);
    notch(spin(kMainPort), -120);
    notch(spin(kMainPort), -120);
    notch(bank, -120);
    // The Qt loop runs meanwhile: it shows what the callbacks ask.
    ASSERT_TRUE(spinUntil([] { return runtime().waitUntilIdle(0ms); }, 60s));
    frontend_->syncNow();
    EXPECT_EQ(value(kMainPort), kPort);
    EXPECT_EQ(spin(kMainPort)->value(), kPort);
    EXPECT_EQ(runtime().getInt(panelHandle, kMainActiveBank), bankBefore);
    EXPECT_EQ(bank->currentIndex(), 0);
    EXPECT_EQ(value(kMainUnit), kUnit);
    // The poll goes on at the port, and no bank order follows it.
    const size_t polls = received(kCmdStatus);
    EXPECT_TRUE(spinUntil([&] { return received(kCmdStatus) >= polls + 3; }, 30s));
    EXPECT_EQ(received(kCmdSetActiveBank), 0u);

    // Tabbed into, the bank ring steps to "Bank 2" and the unit is told.
    bank->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(spinUntil([&] { return bank->hasFocus(); }));
    notch(bank, -120);
    std::vector<std::vector<uint8_t>> orders;
    EXPECT_TRUE(spinUntil([&] { return received(kCmdSetActiveBank) == 1; }, 20s));
    received(kCmdSetActiveBank, &orders);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0], std::vector<uint8_t>{2});
    EXPECT_TRUE(
        spinUntil([&] { return runtime().getInt(panelHandle, kMainActiveBank) == 2; }, 20s));

    // Clicked into, the port steps to 6, where the unit answers again. The
    // question's box had the window's activation; the operator is back in it.
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    QTest::mouseClick(text(kMainPort), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return spin(kMainPort)->hasFocus(); }));
    notch(spin(kMainPort), 120);
    EXPECT_TRUE(spinUntil([&] { return value(kMainPort) == 6; }, 20s));
    const size_t pollsBefore = received(kCmdStatus);
    EXPECT_TRUE(spinUntil(
        [&] { return PortOpen.load() == 1 && received(kCmdStatus) >= pollsBefore + 2; }, 30s));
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
    ASSERT_TRUE(spinUntil([&] { return runtime().getInt(tracePanel, kTracePause) == 1; }));
    spinUntil([] { return false; }, 300ms);  // the list's last refresh
    const int held = rows();
    const size_t polls = received(kCmdStatus);
    ASSERT_TRUE(spinUntil([&] { return received(kCmdStatus) >= polls + 3; }));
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
