// The event register in the desktop program, offscreen, through real widget
// events against a simulated unit: the panel opened from the main panel,
// reading switched off and on, the list cleared and saved.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "app/Wrakl_v01.h"
#include "app/runtime/ui_runtime.h"
#include "qt/panel_window.h"
#include "qt/qt_frontend.h"
#include "registers/event_register.h"
#include "sim/simulator.h"
#include "ui/event_panel.h"
#include "ui/main_panel.h"

using namespace wirak;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

void ensureApplication() {
    if (QApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_events_qt";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    setUpApplication();
}

// Runs the Qt event loop until the condition holds; false after the deadline.
bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 60s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Answers the next modal dialog of type T as soon as it shows.
template <typename T>
void answerWhenShown(std::function<void(T*)> answer) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start(10);
}

uint8_t bcd(int v) {
    return static_cast<uint8_t>(v / 10 * 16 + v % 10);
}

class EventsInTheDesktopProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureApplication();
        char pattern[] = "/tmp/wirak-qt-events-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ + "/run");
        ::setenv("WIRAK_PORT_DIR", dir_.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
        ASSERT_EQ(::chdir(dir_.c_str()), 0);  // where the file dialogs start

        sim::Options options;
        options.units = {{.number = 5, .variant = 4, .name = "Rejestr"}};
        sim_ = std::make_unique<sim::Simulator>(options);
        std::string error;
        ASSERT_TRUE(sim_->start(&error)) << error;
        ASSERT_TRUE(sim_->linkPort(5, dir_, &error)) << error;
        sim_->withUnit(0, [](sim::UnitState& u) {
            u.events.clear();
            for (int i = 0; i < 12; ++i) addEvent(u, i);
        });

        frontend_ = std::make_unique<QtFrontend>(ui());
        frontend_->start();
        program_ = std::async(std::launch::async, [] {
            ui().adoptUiThread();
            return Wrakl_v01_main({5, 5});
        });
        ASSERT_TRUE(spinUntil([] { return panelHandle > 0; }));
        ASSERT_TRUE(spinUntil([] { return ui().getText(panelHandle, kMainName) == "Rejestr"; }));
        ASSERT_TRUE(spinUntil([&] { return window(panelHandle) != nullptr; }));
    }

    void TearDown() override {
        if (program_.valid()) {
            if (PanelWindow* w = window(panelHandle)) button(w, kMainExit)->click();
            spinUntil([&] { return program_.wait_for(0s) == std::future_status::ready; });
            ui().quitUserInterface();
            program_.wait();
        }
        // The program runs once per process: the next case in this process starts,
        // as a fresh one would, with no panel of this run still loaded.
        for (int panel : ui().loadedPanels()) ui().discardPanel(panel);
        panelHandle = -1;
        frontend_->syncNow();
        frontend_->shutdown();
        frontend_.reset();
        if (sim_) sim_->stop();
        std::error_code ignored;
        fs::current_path("/tmp", ignored);
        fs::remove_all(dir_, ignored);
    }

    // Event i of the unit: code 7 to 18 by turns, its time counting the events.
    static void addEvent(sim::UnitState& u, int i) {
        u.events.add({0x02, 0x03, 0x24, 0x10, bcd(i / 60), bcd(i % 60)},
                     static_cast<uint8_t>(7 + i % 12));
    }

    PanelWindow* window(int panel) const { return frontend_->window(panel); }
    static QPushButton* button(PanelWindow* w, int control) {
        return qobject_cast<QPushButton*>(w->controlWidget(control));
    }
    QAbstractItemView* list() const {
        return qobject_cast<QAbstractItemView*>(
            window(eventPanelHandle)->controlWidget(kEventList));
    }
    int shownRows() const { return list()->model()->rowCount(); }
    QString rowText(int row) const {
        return list()->model()->data(list()->model()->index(row, 0), Qt::DisplayRole).toString();
    }
    size_t eventRequestsSoFar() {
        size_t n = 0;
        for (const auto& f : sim_->receivedFrames()) n += f.code == 0x06;
        return n;
    }

    std::unique_ptr<sim::Simulator> sim_;
    std::string dir_;

  private:
    std::unique_ptr<QtFrontend> frontend_;
    std::future<int> program_;
};

}  // namespace

TEST_F(EventsInTheDesktopProgram, TheOperatorOpensSwitchesClearsAndSavesTheEventList) {
    // Opened from the main panel, the list fills with the unit's events.
    QTest::mouseClick(button(window(panelHandle), kMainEvents), Qt::LeftButton);
    ASSERT_TRUE(spinUntil(
        [&] { return window(eventPanelHandle) && window(eventPanelHandle)->isVisible(); }));
    ASSERT_TRUE(spinUntil([&] { return shownRows() == 24; }));
    EXPECT_EQ(rowText(0), " 02-03-24 10:00:00 ");
    EXPECT_EQ(rowText(1), " Pob.Io          ");
    EXPECT_EQ(
        list()->model()->data(list()->model()->index(0, 0), Qt::ForegroundRole).value<QColor>(),
        QColor(0x00, 0xFF, 0x00));
    EXPECT_EQ(list()->currentIndex().row(), 23);  // the newest in view

    // Switched off, a new event waits in the unit; switched on, it comes.
    QPushButton* reading = button(window(eventPanelHandle), kEventReading);
    ASSERT_TRUE(reading->isChecked());
    QTest::mouseClick(reading, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([] { return EventPollingStopped == 1; }));
    ASSERT_TRUE(spinUntil([&] { return reading->text() == "Odczyt wyłączony"; }));
    sim_->withUnit(0, [](sim::UnitState& u) { addEvent(u, 12); });
    const size_t asked = eventRequestsSoFar();
    spinUntil([] { return false; }, 1500ms);  // a few poll ticks
    EXPECT_EQ(eventRequestsSoFar(), asked);
    EXPECT_EQ(shownRows(), 24);
    QTest::mouseClick(reading, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return shownRows() == 26; }));
    EXPECT_EQ(rowText(24), " 02-03-24 10:00:12 ");

    // Cleared, the list is read again from the unit's first event.
    QTest::mouseClick(button(window(eventPanelHandle), kEventClear), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return shownRows() < 26; }));
    ASSERT_TRUE(spinUntil([&] { return shownRows() == 26; }));
    EXPECT_EQ(rowText(0), " 02-03-24 10:00:00 ");

    // Saved under the name the dialog proposes, in the folder it starts in.
    answerWhenShown<QFileDialog>([](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Zapis do pliku");
        QMetaObject::invokeMethod(d, "accept");
    });
    QTest::mouseClick(button(window(eventPanelHandle), kEventSave), Qt::LeftButton);
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%d%m%y.zdn", std::localtime(&now));
    const std::string saved = dir_ + "/" + today;
    ASSERT_TRUE(spinUntil([&] { return fs::exists(saved); }));
    std::ifstream in(saved, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(
        bytes.starts_with("***********************\r\n Nazwa Zabezpieczenia [Rejestr] \r\n"));
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 4 + 26);
    EXPECT_NE(bytes.find(" 02-03-24 10:00:12 \r\n Pob.Io          \r\n"), std::string::npos);
}
