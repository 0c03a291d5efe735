// The search panel, the conflict dialog and the DNP3 panel in the desktop
// program offscreen against a simulated radio line, driven through real widget
// events: a search aborted from its progress window, a unit chosen and
// connected, the conflict number refused as the click on the removal takes the
// focus from it, and the DNP3 record read and written.

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/Wrakl_v01.h"
#include "app/runtime/ui_runtime.h"
#include "dnp3/obsluga_CVI_DNP3.h"
#include "engine/flags.h"
#include "link/READER.h"
#include "qt/panel_window.h"
#include "qt/qt_frontend.h"
#include "search/search_state.h"
#include "sim/simulator.h"
#include "ui/conflict_panel.h"
#include "ui/dnp3_panel.h"
#include "ui/main_panel.h"
#include "ui/search_panel.h"

using namespace wirak;
using namespace std::chrono_literals;

namespace {

void ensureApplication() {
    if (QApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_search_qt";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    setUpApplication();
}

bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 120s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class DesktopSearch : public ::testing::Test {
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
        options.line = sim::LineKind::radio;
        options.units = {{.number = 5, .variant = 4, .name = "Okienko"},
                         {.number = 2, .variant = 4, .name = "Drzwi"}};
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
                   !ui().isDimmed(panelHandle, kMainEarthCurrent);
        }));
        ASSERT_TRUE(spinUntil([&] { return window(panelHandle) != nullptr; }));
    }

    void TearDown() override {
        if (program_.joinable()) {
            for (int dialog : ui().progressDialogs()) ui().operatorAbortProgress(dialog);
            spinUntil([] { return ui().progressDialogs().empty() && ReplyWaitMode == 0; });
            if (conflictPanel > 0) ui().operatorClosePanel(conflictPanel);
            spinUntil([] { return conflictPanel < 0; });
            if (panelHandle > 0 && window(panelHandle))
                QTest::mouseClick(button(panelHandle, kMainExit), Qt::LeftButton);
            spinUntil([&] { return ended_.load(); });
            program_.join();
        }
        boxes_->stop();
        delete boxes_;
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
    template <class W = QPushButton>
    W* widget(int panel, int control) {
        return qobject_cast<W*>(window(panel)->controlWidget(control));
    }
    QPushButton* button(int panel, int control) { return widget(panel, control); }
    // Opens a panel by its main-panel button and waits until its window is up.
    void openFromMain(int control, const std::atomic<int>& handle) {
        click(panelHandle, control);
        ASSERT_TRUE(spinUntil([&] { return handle > 0 && window(handle) != nullptr; }));
        ASSERT_TRUE(spinUntil([&] { return window(handle)->isVisible(); }));
    }
    // Keys go to the active window, as on the operator's screen.
    void activate(int panel) {
        window(panel)->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window(panel)));
    }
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

TEST_F(DesktopSearch, ASearchAbortedFromItsWindowAndTheUnitChosenOnItsButton) {
    openFromMain(kMainSearch, searchPanel);
    click(searchPanel, kSearchRadio);
    ASSERT_TRUE(spinUntil([&] {
        const auto dialogs = ui().progressDialogs();
        return !dialogs.empty() && frontend_->progressWindow(dialogs.back()) != nullptr &&
               adres_urzadzenia > 6;
    }));
    QDialog* progress = frontend_->progressWindow(ui().progressDialogs().back());
    EXPECT_EQ(progress->windowTitle().toStdString(), "Proszę czekać trzy minuty");
    QPushButton* abort = nullptr;
    for (auto* b : progress->findChildren<QPushButton*>())
        if (b->text() == "Przerwij") abort = b;
    ASSERT_NE(abort, nullptr);
    QTest::mouseClick(abort, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([] { return ui().progressDialogs().empty() && ReplyWaitMode == 0; }));

    // The units on their buttons, the rest dimmed on the screen.
    ASSERT_TRUE(spinUntil([&] {
        return button(searchPanel, kSearchFirstUnit + 1)->text() == "Kelm nr 5.\nOkienko";
    }));
    EXPECT_EQ(button(searchPanel, kSearchFirstUnit)->text().toStdString(), "Kelm nr 2.\nDrzwi");
    EXPECT_FALSE(button(searchPanel, kSearchFirstUnit + 2)->isEnabled());
    click(searchPanel, kSearchFirstUnit);
    ASSERT_TRUE(spinUntil([&] { return button(searchPanel, kSearchFirstUnit)->isChecked(); }));
    click(searchPanel, kSearchClose);
    ASSERT_TRUE(spinUntil([] { return ui().getText(panelHandle, kMainName) == "Drzwi"; }));
    EXPECT_EQ(ui().getInt(panelHandle, kMainUnit), 2);
    EXPECT_EQ(searchPanel.load(), -1);
}

TEST_F(DesktopSearch, TheConflictNumberIsCheckedWhenTheClickOnTheRemovalTakesItsFocus) {
    openFromMain(kMainSearch, searchPanel);
    click(searchPanel, kSearchConflict);
    ASSERT_TRUE(spinUntil([&] { return conflictPanel > 0 && window(conflictPanel) != nullptr; }));
    ASSERT_TRUE(spinUntil([&] { return window(conflictPanel)->isVisible(); }));
    EXPECT_TRUE(window(conflictPanel)->isModal());
    activate(conflictPanel);
    auto* field = widget<QLineEdit>(conflictPanel, kConflictNumber);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(spinUntil([&] { return field->text() == "1"; }));
    // The operator clicks into the number and types over it.
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, "12a");
    click(conflictPanel, kConflictRemove);
    ASSERT_TRUE(spinUntil([&] { return boxSaid("Podany tekst nie jest liczbą !"); }));
    ASSERT_TRUE(spinUntil([&] { return field->text() == "12"; }));
    // The click came before the box: nothing starts.
    ASSERT_TRUE(ui().waitUntilIdle(20s));
    EXPECT_EQ(received(0x10), 0u);
    EXPECT_EQ(ReplyWaitMode.load(), 0u);
    click(conflictPanel, kConflictClose);
    ASSERT_TRUE(spinUntil([] { return conflictPanel < 0; }));
}

TEST_F(DesktopSearch, TheDnp3RecordIsReadAndWrittenFromItsPanel) {
    openFromMain(kMainDnp3, dnp3Panel);
    click(dnp3Panel, kDnpRead);
    ASSERT_TRUE(spinUntil([] { return ui().getInt(dnp3Panel, kDnpWord3) == 2000; }));
    ASSERT_TRUE(spinUntil([&] {
        return widget<QAbstractSpinBox>(dnp3Panel, kDnpWord3)->text().toStdString() == "2000";
    }));

    activate(dnp3Panel);
    auto* byte1 = widget<QAbstractSpinBox>(dnp3Panel, kDnpByte1);
    QTest::mouseClick(byte1->findChild<QLineEdit*>(), Qt::LeftButton);
    QTest::keyClick(byte1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(byte1, "200");
    QTest::keyClick(byte1, Qt::Key_Tab);
    ASSERT_TRUE(spinUntil([] { return ui().getInt(dnp3Panel, kDnpByte1) == 200; }));
    click(dnp3Panel, kDnpWrite);
    ASSERT_TRUE(spinUntil([&] { return received(0x19) == 1; }));
    // The unit keeps at most 15 there, and the panel shows it.
    ASSERT_TRUE(spinUntil([&] { return byte1->text() == "15"; }));
    EXPECT_EQ(sim_->withUnit(0, [](sim::UnitState& u) { return int(u.dnp3.DnpByte1); }), 15);
}
