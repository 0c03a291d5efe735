// "Kopia zapasowa..." in the desktop program offscreen against a simulated radio
// line whose answers come late, driven through real widget events: the button,
// the folder dialog, the progress window naming the unit and the step, and
// "Przerwij", which stops the backup after the step under way and keeps what
// was saved; afterwards the program is connected as before.

#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "backup/backup_feature.h"
#include "engine/codes.h"
#include "engine/flags.h"
#include "link/READER.h"
#include "settings/settings_file.h"
#include "tests/support/desktop_on_sim.h"
#include "tests/support/qt_events.h"
#include "ui/main_panel.h"

using namespace wirak;
using namespace wirak::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class DesktopBackup : public DesktopOnSim {
  protected:
    void SetUp() override {
        makeFolders();
        sim::Options options;
        options.line = sim::LineKind::radio;
        options.turnaround = 150ms;  // a radio's late answers
        options.units = {{.number = 5, .variant = 4, .name = "ALFA"}};
        startSimulator(options);
        closeMessageBoxes();
        startProgram(5, 5, [] {
            return runtime().getText(panelHandle, kMainName) == "ALFA" &&
                   !runtime().isDimmed(panelHandle, kMainEarthCurrent);
        });
    }
    void beforeExit() override {
        for (int dialog : runtime().progressDialogs()) runtime().operatorAbortProgress(dialog);
        spinUntil([] { return runtime().progressDialogs().empty() && ReplyWaitMode == 0; });
    }
};

}  // namespace

TEST_F(DesktopBackup, TheButtonTheFolderTheProgressAndPrzerwij) {
    const std::string folder = dir_ + "/kopie";
    fs::create_directories(folder);
    answerWhenShown<QFileDialog>([folder](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Kopia zapasowa - wybierz folder");
        EXPECT_EQ(d->fileMode(), QFileDialog::Directory);
        d->setDirectory(QString::fromStdString(folder));
        d->selectFile(QString::fromStdString(folder));
        QMetaObject::invokeMethod(d, "accept");
    });
    click(panelHandle, kMainBackup);

    // The window names the unit and, once bank 2 is saved, the operator stops it.
    QDialog* progress = nullptr;
    QLabel* label = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto dialogs = runtime().progressDialogs();
            progress = dialogs.empty() ? nullptr : frontend_->progressWindow(dialogs.back());
            label = progress == nullptr ? nullptr : progress->findChild<QLabel*>();
            return label != nullptr && label->text().contains("bank 2 zapisany");
        },
        120s));
    EXPECT_EQ(progress->windowTitle().toStdString(), "Kopia zapasowa");
    EXPECT_TRUE(label->text().startsWith("Wirak 1 z 1: nr 5 ALFA\n"))
        << label->text().toStdString();
    QPushButton* abort = nullptr;
    for (auto* b : progress->findChildren<QPushButton*>())
        if (b->text() == "Przerwij") abort = b;
    ASSERT_NE(abort, nullptr);
    QTest::mouseClick(abort, Qt::LeftButton);
    ASSERT_TRUE(
        spinUntil([] { return runtime().progressDialogs().empty() && ReplyWaitMode == 0; }, 60s));

    // The report says it was stopped; what was saved is whole, the rest not begun.
    ASSERT_TRUE(spinUntil([&] {
        for (const std::string& t : texts_)
            if (t.find("Kopia przerwana.") != std::string::npos &&
                t.find("Wirak nr 5 ALFA: niepełny\n") != std::string::npos)
                return true;
        return false;
    }));
    std::vector<fs::path> runs;
    for (const auto& u : fs::directory_iterator(folder))
        if (u.is_directory())
            for (const auto& r : fs::directory_iterator(u.path())) runs.push_back(r.path());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].parent_path().filename(), "5_ALFA");
    float image[kSettingsSlots];
    EXPECT_TRUE(readSettingsFile((runs[0] / "bank1.nst").string(), image));
    EXPECT_TRUE(readSettingsFile((runs[0] / "bank2.nst").string(), image));
    EXPECT_FALSE(fs::exists(runs[0] / "events.zdn")) << "stopped before the events";
    ASSERT_TRUE(fs::exists(runs[0] / "manifest.json"));

    // Connected as before: the unit, its settings and the poll.
    EXPECT_EQ(adres_urzadzenia.load(), 5);
    EXPECT_EQ(runtime().getText(panelHandle, kMainName), "ALFA");
    EXPECT_TRUE(runtime().isTimerEnabled(panelHandle, kMainPollTimer));
    const size_t before = received(kCmdStatus);
    ASSERT_TRUE(spinUntil([&] { return received(kCmdStatus) > before + 2; }));
    // The program's own readers have their answers again: a read of bank 2 shows it.
    sim_->withUnit(0, [](sim::UnitState& u) { u.banks[1].earth_current = 7.5f; });
    click(panelHandle, kMainReadBank2);
    ASSERT_TRUE(
        spinUntil([] { return runtime().getValue(panelHandle, kMainEarthCurrent) == 7.5; }));
}
