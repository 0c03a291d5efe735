// The event register in the desktop program, offscreen, through real widget
// events against a simulated unit: the panel opened from the main panel,
// reading switched off and on, the list cleared and saved.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/codes.h"
#include "registers/event_register.h"
#include "registers/events_feature.h"
#include "tests/support/desktop_on_sim.h"
#include "ui/event_panel.h"

using namespace wirak;
using namespace wirak::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

uint8_t bcd(int v) {
    return static_cast<uint8_t>(v / 10 * 16 + v % 10);
}

class EventsInTheDesktopProgram : public DesktopOnSim {
  protected:
    void SetUp() override {
        makeFolders("files");  // where the file dialogs start
        sim::Options options;
        options.units = {{.number = 5, .variant = 4, .name = "Rejestr"}};
        startSimulator(options);
        sim_->withUnit(0, [](sim::UnitState& u) {
            u.events.clear();
            for (int i = 0; i < 12; ++i) addEvent(u, i);
        });
        startProgram(5, 5, [] { return runtime().getText(panelHandle, kMainName) == "Rejestr"; });
    }

    // Event i of the unit: code 7 to 18 by turns, its time counting the events.
    static void addEvent(sim::UnitState& u, int i) {
        u.events.add({0x02, 0x03, 0x24, 0x10, bcd(i / 60), bcd(i % 60)},
                     static_cast<uint8_t>(7 + i % 12));
    }

    QAbstractItemView* list() { return widget<QAbstractItemView>(eventPanelHandle, kEventList); }
    int shownRows() { return list()->model()->rowCount(); }
    QString rowText(int row) {
        return list()->model()->data(list()->model()->index(row, 0), Qt::DisplayRole).toString();
    }
    size_t eventRequestsSoFar() {
        size_t n = 0;
        for (const auto& f : sim_->receivedFrames()) n += f.code == kCmdReadEvent;
        return n;
    }
};

}  // namespace

TEST_F(EventsInTheDesktopProgram, TheOperatorOpensSwitchesClearsAndSavesTheEventList) {
    // Opened from the main panel, the list fills with the unit's events.
    QTest::mouseClick(button(panelHandle, kMainEvents), Qt::LeftButton);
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
    QPushButton* reading = button(eventPanelHandle, kEventReading);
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
    QTest::mouseClick(button(eventPanelHandle, kEventClear), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return shownRows() < 26; }));
    ASSERT_TRUE(spinUntil([&] { return shownRows() == 26; }));
    EXPECT_EQ(rowText(0), " 02-03-24 10:00:00 ");

    // Saved under the name the dialog proposes, in the folder it starts in.
    answerWhenShown<QFileDialog>([](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Zapis do pliku");
        QMetaObject::invokeMethod(d, "accept");
    });
    QTest::mouseClick(button(eventPanelHandle, kEventSave), Qt::LeftButton);
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%d%m%y.zdn", std::localtime(&now));
    const std::string saved = dir_ + "/files/" + today;
    ASSERT_TRUE(spinUntil([&] { return fs::exists(saved); }));
    std::ifstream in(saved, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(
        bytes.starts_with("***********************\r\n Nazwa Zabezpieczenia [Rejestr] \r\n"));
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 4 + 26);
    EXPECT_NE(bytes.find(" 02-03-24 10:00:12 \r\n Pob.Io          \r\n"), std::string::npos);
}
