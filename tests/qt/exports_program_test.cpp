// The exports in the desktop program, offscreen, through real widget events
// against a simulated unit: "Eksport CSV" on the event panel, "Eksport COMTRADE"
// on the criteria panel and on the criteria file panel with the dialog's own
// widgets, and "Porównaj nastawy" on the main panel with a file chosen in the
// file dialog.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "qt/panel_window.h"
#include "qt/qt_frontend.h"
#include "registers/comtrade_export.h"
#include "registers/criteria_feature.h"
#include "registers/criteria_file.h"
#include "registers/criteria_register.h"
#include "registers/event_register.h"
#include "registers/events_feature.h"
#include "runtime/runtime.h"
#include "settings/settings_compare.h"
#include "settings/settings_feature.h"
#include "shell/Wrakl_v01.h"
#include "sim/simulator.h"
#include "tests/registers/criteria_fixture.h"
#include "tests/settings/nst_file.h"
#include "ui/comtrade_panel.h"
#include "ui/criteria_file_panel.h"
#include "ui/criteria_panel.h"
#include "ui/event_panel.h"
#include "ui/main_panel.h"
#include "ui/settings_compare_panel.h"

using namespace wirak;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Makes the one QApplication of the test process and returns at once when there already is one. It
// is never deleted, so later tests in the same process find it ready.
void ensureApplication() {
    if (QApplication::instance() != nullptr) return;
    // The platform is read while the QApplication is constructed, so it has to be set before that.
    // A platform already given in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication holds on to argc and argv for as long as it lives, so they are static and not
    // locals of this call.
    static int argc = 1;
    static char name[] = "test_qt_exports";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    setUpApplication();
}

// Runs the Qt loop on the test's thread until the condition holds. The condition is checked before
// the deadline, so it is tried at least once even with a deadline of zero. Blocking in any other
// way would leave the widgets and timers unserved while the program's thread goes on.
bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 60s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending; the pause keeps the wait from
        // using a whole core.
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Answers the next file dialog with this path (empty: the name it proposes).
void chooseInFileDialog(const std::string& path, std::string* title = nullptr) {
    // Has to be armed before the click that opens the dialog. The timer looks every 10 ms, answers
    // one dialog and then deletes itself. `title` is written on that later tick, so the string it
    // points to must still exist then.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, path, title] {
        // With no modal widget, or with one that is not a file dialog, the cast gives null and the
        // next tick looks again.
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            if (!path.empty()) {
                // The name goes into the name field itself (selectFile leaves the
                // field alone once it has the focus), and the file the dialog
                // proposed is no longer selected in its list, where a selection
                // wins over the field once the folder view has filled in.
                const QString wanted = QString::fromStdString(path);
                auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
                if (edit == nullptr) return;
                dialog->selectFile(wanted);
                edit->setText(wanted);
                if (dialog->selectedFiles().value(0) != wanted) return;  // next tick
            }
            // Stopped before the accept, so that no further tick can answer the same dialog if
            // accepting it runs an event loop. The title is read while the dialog is still open.
            timer->stop();
            timer->deleteLater();
            if (title != nullptr) *title = dialog->windowTitle().toStdString();
            // accept is protected in QFileDialog, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    timer->start(10);
}

// Read in binary, so the "\r\n" line ends can be compared as written. A file that cannot be opened
// gives an empty string.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

class ExportsInTheDesktopProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureApplication();
        // mkdtemp writes the name it made into this array, so it cannot be a string literal.
        char pattern[] = "/tmp/wirak-qt-exports-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ + "/run");
        ::setenv("WIRAK_PORT_DIR", dir_.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
        ASSERT_EQ(::chdir(dir_.c_str()), 0);  // where the file dialogs start

        sim::Options options;
        options.units = {{.number = 5, .variant = 4, .name = "Eksport"}};
        sim_ = std::make_unique<sim::Simulator>(options);
        std::string error;
        ASSERT_TRUE(sim_->start(&error)) << error;
        ASSERT_TRUE(sim_->linkPort(5, dir_, &error)) << error;
        // The unit's data is put in place before the program starts reading. The current of 12.3
        // is what the settings sheet with 12.4 is later compared against; the ratio is the same in
        // both.
        sim_->withUnit(0, [](sim::UnitState& u) {
            u.banks[0].ct_ratio = test::kTestCtRatio;
            u.banks[0].earth_current = 12.3f;
            u.criteria.clear();
            for (int k = 0; k < 2; ++k) u.criteria.add(test::testEntry(k));
            u.events.clear();
            // The digits of each byte are read as they stand: 0x02, 0x03, 0x24, 0x10, 0x00, 0x00
            // comes out in the CSV as 02-03-24,10:00:00, followed by the code 19.
            u.events.add({0x02, 0x03, 0x24, 0x10, 0x00, 0x00}, 19);
            u.events.add({0x02, 0x03, 0x24, 0x10, 0x00, 0x01}, 107);
            return 0;
        });

        frontend_ = std::make_unique<QtFrontend>(runtime());
        frontend_->start();
        // The program runs on a thread of its own, which it adopts as the runtime's UI thread,
        // while the test's thread stays the Qt thread. Without launch::async the call could be
        // deferred until somebody waits for its result.
        program_ = std::async(std::launch::async, [] {
            runtime().adoptUiThread();
            return Wrakl_v01_main({5, 5});
        });
        // The handle comes first, as the waits after it use it to ask about the main panel. The
        // name shows that the unit has answered.
        ASSERT_TRUE(spinUntil([] { return panelHandle > 0; }));
        ASSERT_TRUE(spinUntil([] {
            return runtime().getText(panelHandle, kMainName) == "Eksport" &&
                   !runtime().isDimmed(panelHandle, kMainPort);
        }));
        ASSERT_TRUE(spinUntil([&] { return window(panelHandle) != nullptr; }));
    }

    // Ends the program through its own exit button and keeps the Qt loop running until its thread
    // is done. Only then is the frontend shut down, and the simulator last, so neither goes while
    // the program still uses it.
    void TearDown() override {
        if (program_.valid()) {
            if (PanelWindow* w = window(panelHandle)) button(w, kMainExit)->click();
            spinUntil([&] { return program_.wait_for(0s) == std::future_status::ready; });
            runtime().quitUserInterface();
            program_.wait();
        }
        frontend_->shutdown();
        frontend_.reset();
        if (sim_) sim_->stop();
        std::error_code ignored;
        // The process leaves the folder before it is removed, so that it does not stay in a
        // deleted working directory. The error_code forms keep a failed cleanup from throwing.
        fs::current_path("/tmp", ignored);
        fs::remove_all(dir_, ignored);
    }

    // Syncs first, so that the widgets match the runtime's state at the moment of the call.
    PanelWindow* window(int panel) const {
        frontend_->syncNow();
        return frontend_->window(panel);
    }
    // Panel variables are negative once their panel is closed, so only a positive handle is looked
    // up. Callers pass the variable inside a lambda, which reads it afresh on each try.
    bool shown(int panel) const {
        PanelWindow* w = panel > 0 ? window(panel) : nullptr;
        return w != nullptr && w->isVisible();
    }
    static QPushButton* button(PanelWindow* w, int control) {
        return qobject_cast<QPushButton*>(w->controlWidget(control));
    }
    // Waits until the button is enabled and visible, as a mouse click on a disabled one does
    // nothing. A failed ASSERT here leaves only this helper, not the test that called it.
    void click(int panel, int control) {
        QPushButton* b = button(window(panel), control);
        ASSERT_NE(b, nullptr) << control;
        ASSERT_TRUE(spinUntil([&] { return b->isEnabled() && b->isVisible(); })) << control;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    std::unique_ptr<sim::Simulator> sim_;
    std::unique_ptr<QtFrontend> frontend_;
    // A future from std::async blocks in its destructor until the thread has ended.
    std::future<int> program_;
    std::string dir_;
};

TEST_F(ExportsInTheDesktopProgram, EachExportButtonWorksThroughTheWidgets) {
    // Eksport CSV: the events read, saved under the proposed name.
    click(panelHandle, kMainEvents);
    // Each event takes two rows, so the two events give 4.
    ASSERT_TRUE(
        spinUntil([] { return runtime().listItemCount(eventPanelHandle, kEventList) == 4; }));
    std::string title;
    chooseInFileDialog("", &title);
    click(eventPanelHandle, kEventExportCsv);
    char today[16];
    const std::time_t now = std::time(nullptr);
    // The proposed name is the local date: 5 March 2024 would give 050324.csv.
    std::strftime(today, sizeof today, "%d%m%y.csv", std::localtime(&now));
    ASSERT_TRUE(spinUntil([&] { return fs::exists(dir_ + "/" + today); }));
    EXPECT_EQ(title, "Eksport CSV");
    EXPECT_EQ(contents(dir_ + "/" + today),
              "Data,Czas,Kod,Tekst\r\n02-03-24,10:00:00,19,Stan Rozłacznika - prawidłowy\r\n"
              "02-03-24,10:00:01,107,Wyłączenie Linii\r\n");
    click(eventPanelHandle, kEventClose);

    // Eksport COMTRADE on the criteria panel: an entry picked with Enter, BINARY
    // chosen with the keyboard in the dialog's ring, the proposed .cfg name.
    click(panelHandle, kMainCriteria);
    const int criteria = criteriaPanel;
    auto* list = qobject_cast<QAbstractItemView*>(window(criteria)->controlWidget(kCritList));
    // The second row carrying the value 1 shows that both entries have arrived.
    ASSERT_TRUE(spinUntil([&] { return runtime().listItemValue(criteria, kCritList, 1) == 1; }));
    frontend_->syncNow();
    // An item view takes its mouse events on the viewport, and visualRect is in the viewport's
    // coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(1, 0)).center());
    QTest::keyClick(list, Qt::Key_Return);
    // The inactive flag alone would not show that a record came in, so the slot picked and the
    // five plots are checked with it.
    ASSERT_TRUE(spinUntil([&] {
        return RecordTransferActive == 0 && RecordSlot == 1 &&
               runtime().plotCount(criteria, kRecCurrentGraph) == 5;
    }));
    click(criteria, kCritExport);
    ASSERT_TRUE(spinUntil([&] { return shown(comtradePanel); }));
    auto* format = qobject_cast<QComboBox*>(window(comtradePanel)->controlWidget(kComtradeFormat));
    ASSERT_NE(format, nullptr);
    format->setFocus();
    QTest::keyClick(format, Qt::Key_Down);
    // The click on save must wait until the runtime has the new index, not just the combo box.
    ASSERT_TRUE(
        spinUntil([&] { return runtime().getRingIndex(comtradePanel, kComtradeFormat) == 1; }));
    chooseInFileDialog("", &title);
    click(comtradePanel, kComtradeSave);
    const std::string cfg = dir_ + "/Eksport_020203_040506.cfg";
    // The panel closes when the save is over, so the size of the .dat can be checked after this.
    ASSERT_TRUE(spinUntil([&] { return fs::exists(cfg) && comtradePanel < 0; }));
    EXPECT_EQ(title, "Eksport COMTRADE");
    EXPECT_NE(contents(cfg).find("\r\nBINARY\r\n1\r\n"), std::string::npos);
    // 100 samples of 24 bytes, 2400 in all: 8 for the sample number and time, 14 for seven 16-bit
    // analog values and 2 for the status word.
    EXPECT_EQ(fs::file_size(dir_ + "/Eksport_020203_040506.dat"), 100u * (8 + 7 * 2 + 2));

    // And on the criteria file panel, from the record saved as a criteria file.
    chooseInFileDialog(dir_ + "/zapis.rkt");
    click(criteria, kCritSave);
    ASSERT_TRUE(spinUntil([&] { return fs::exists(dir_ + "/zapis.rkt"); }));
    click(criteria, kCritOpenFile);
    ASSERT_TRUE(spinUntil([&] { return shown(criteriaFilePanel); }));
    chooseInFileDialog(dir_ + "/zapis.rkt");
    click(criteriaFilePanel, kCritFileOpen);
    // The title is filled once the file has been loaded; the export needs that record.
    ASSERT_TRUE(spinUntil([] { return !criteriaFileData().title.empty(); }));
    click(criteriaFilePanel, kCritFileExport);
    ASSERT_TRUE(spinUntil([&] { return shown(comtradePanel); }));
    chooseInFileDialog(dir_ + "/plik.cfg");
    click(comtradePanel, kComtradeSave);
    ASSERT_TRUE(spinUntil([&] { return fs::exists(dir_ + "/plik.dat") && comtradePanel < 0; }));
    // No format is picked this time: the reopened dialog starts at ASCII again, although BINARY
    // was used last.
    EXPECT_NE(contents(dir_ + "/plik.cfg").find("\r\nASCII\r\n1\r\n"), std::string::npos);
    click(criteriaFilePanel, kCritFileClose);
    click(criteria, kCritClose);

    // Porównaj nastawy: the settings shown against a sheet that differs in Io>.
    test::Slots sheet{};
    const char name[] = "Eksport";
    // The name takes one slot for each letter, slots 0 to 6.
    for (int i = 0; i < 7; ++i) sheet[size_t(i)] = name[i];
    sheet[10] = 12.4f;
    sheet[18] = test::kTestCtRatio;
    // The sum is taken after the other slots are filled; a slot changed later would need it
    // computed again.
    sheet[124] = test::sumOf(sheet);
    test::writeBytes(dir_ + "/arkusz.nst", test::bytesOf(sheet));
    click(panelHandle, kMainCompareSettings);
    ASSERT_TRUE(spinUntil([&] { return shown(settingsComparePanel); }));
    chooseInFileDialog(dir_ + "/arkusz.nst");
    click(settingsComparePanel, kCmpWithFile);
    ASSERT_TRUE(spinUntil(
        [] { return runtime().getText(settingsComparePanel, kCmpRight) == "plik arkusz.nst"; }));
    auto* rows =
        qobject_cast<QAbstractItemView*>(window(settingsComparePanel)->controlWidget(kCmpRows));
    ASSERT_NE(rows, nullptr);
    // The list is filled through the frontend, so each try syncs before it counts the rows against
    // the labels.
    ASSERT_TRUE(spinUntil([&] {
        frontend_->syncNow();
        return rows->model()->rowCount() == int(settingsRowLabels().size());
    }));
    // The Io> row is marked, in red, in the list the operator sees.
    const QModelIndex io = rows->model()->index(6, 0);
    EXPECT_TRUE(rows->model()->data(io).toString().startsWith("* Prąd Io> [A]"));
    EXPECT_EQ(rows->model()->data(io, Qt::ForegroundRole).value<QBrush>().color(),
              QColor(0xD0, 0x00, 0x00));
    // The runtime's own item holds 1 for the row that differs, in agreement with the star and the
    // colour in the widget.
    EXPECT_EQ(runtime().listItemValue(settingsComparePanel, kCmpRows, 6), 1);
    click(settingsComparePanel, kCmpClose);
    ASSERT_TRUE(spinUntil([] { return settingsComparePanel < 0; }));
}
