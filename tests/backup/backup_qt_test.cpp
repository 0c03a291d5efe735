// "Kopia zapasowa..." in the desktop program offscreen against a simulated radio
// line whose answers come late, driven through real widget events: the button,
// the folder dialog, the progress window naming the unit and the step, and
// "Przerwij", which stops the backup after the step under way and keeps what
// was saved; afterwards the program is connected as before. The report at the
// end asks whether to print it, and prints through the preview and the print
// dialog into a PDF; a step that fails is told in the operator's language.

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "backup/backup_feature.h"
#include "engine/codes.h"
#include "engine/flags.h"
#include "link/READER.h"
#include "platform/preferences.h"
#include "qt/remembered_places.h"
#include "settings/settings_file.h"
#include "tests/support/desktop_on_sim.h"
#include "tests/support/qt_events.h"
#include "ui/main_panel.h"

using namespace wirak;
using namespace wirak::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The text of a PDF file, as poppler's pdftotext reads it.
std::string pdfText(const std::string& pdf) {
    std::string text;
    if (FILE* p = ::popen(("pdftotext -layout '" + pdf + "' -").c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
        ::pclose(p);
    }
    return text;
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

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
    // The folder dialog answered with `folder`; `then` runs as it closes.
    void chooseFolder(const std::string& folder, std::function<void()> then = {}) {
        fs::create_directories(folder);
        answerWhenShown<QFileDialog>([folder, then](QFileDialog* d) {
            EXPECT_EQ(d->windowTitle().toStdString(), "Kopia zapasowa - wybierz folder");
            EXPECT_EQ(d->fileMode(), QFileDialog::Directory);
            d->setDirectory(QString::fromStdString(folder));
            d->selectFile(QString::fromStdString(folder));
            // Typed, as the operator does: the selection above waits for the
            // folder's listing, which a loaded machine may not have read yet.
            if (auto* typed = d->findChild<QLineEdit*>("fileNameEdit"))
                typed->setText(QString::fromStdString(folder));
            if (then) then();
            QMetaObject::invokeMethod(d, "accept");
        });
    }
    // The report at the end, a question whether to print it: its text kept in
    // report_, answered with the button "Tak" or "Nie".
    // `then` runs before the answer (the print's dialogs are awaited from then on).
    void answerReport(bool print, std::function<void()> then = {}) {
        answerWhenShown<QMessageBox>([this, print, then](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle().toStdString(), "Kopia zapasowa");
            report_ = box->text().toStdString();
            QAbstractButton* answer = box->button(print ? QMessageBox::Yes : QMessageBox::No);
            ASSERT_NE(answer, nullptr) << report_;
            if (then) then();
            QTest::mouseClick(answer, Qt::LeftButton);
        });
    }
    bool backupEnded() { return runtime().progressDialogs().empty() && ReplyWaitMode == 0; }
    void beforeExit() override {
        for (int dialog : runtime().progressDialogs()) runtime().operatorAbortProgress(dialog);
        spinUntil([] { return runtime().progressDialogs().empty() && ReplyWaitMode == 0; });
    }
    std::string report_;  // the report's box as shown; Qt thread
};

}  // namespace

TEST_F(DesktopBackup, TheButtonTheFolderTheProgressAndPrzerwij) {
    const std::string folder = dir_ + "/kopie";
    chooseFolder(folder);
    answerReport(false);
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
    ASSERT_TRUE(spinUntil([&] { return !report_.empty(); }));
    EXPECT_NE(report_.find("Kopia przerwana."), std::string::npos) << report_;
    EXPECT_NE(report_.find("Wirak nr 5 ALFA: niepełny\n"), std::string::npos) << report_;
    EXPECT_NE(report_.find("błąd: kopia (przerwana przez operatora)"), std::string::npos)
        << report_;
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

// Asked at the end, the report goes through the preview and the print dialog,
// which proposes the folder printed into last, into a PDF file: the report's
// lines under the header of the backup.
TEST_F(DesktopBackup, TheReportIsPrintedWhenTheOperatorSaysSo) {
    const std::string folder = dir_ + "/kopie";
    const std::string last = dir_ + "/wydruki";
    fs::create_directories(last);
    preferences().noteFile(kPrintoutFiles, last + "/stary.pdf");
    frontend_->printer()->setOutputFileName(QString());
    chooseFolder(folder);
    QString proposed;
    answerReport(true, [&proposed] {
        passPrintPreview();
        answerWhenShown<QPrintDialog>([&proposed](QPrintDialog* d) {
            auto* printers = d->findChild<QComboBox*>("printers");
            ASSERT_NE(printers, nullptr);
            printers->setCurrentIndex(printers->count() - 1);  // "Print to File (PDF)", the last
            auto* field = d->findChild<QLineEdit*>("filename");
            ASSERT_NE(field, nullptr);
            proposed = field->text();
            d->accept();
        });
    });
    click(panelHandle, kMainBackup);

    const std::string pdf = last + "/Kopia zapasowa.pdf";
    ASSERT_TRUE(
        spinUntil([&] { return backupEnded() && fs::exists(pdf) && !pdfText(pdf).empty(); }, 240s))
        << report_;
    EXPECT_EQ(proposed.toStdString(), pdf);
    EXPECT_NE(report_.find("Wirak nr 5 ALFA: zapisany\n  pierwsza kopia\n"), std::string::npos)
        << report_;
    EXPECT_NE(report_.find("Drukować raport?"), std::string::npos) << report_;
    const std::string paper = pdfText(pdf);
    EXPECT_NE(paper.find("Wirak nr 5 ALFA: zapisany"), std::string::npos) << paper;
    EXPECT_NE(paper.find("pierwsza kopia"), std::string::npos) << paper;
    EXPECT_NE(paper.find("5_ALFA/"), std::string::npos) << paper;
    EXPECT_NE(paper.find("Liczba Wiraków: 1"), std::string::npos) << paper;
    EXPECT_NE(paper.find("Kopia zapasowa: " + folder), std::string::npos) << paper;
    EXPECT_NE(paper.find("Wydrukowano:"), std::string::npos) << paper;
    EXPECT_NE(paper.find("Wirak – program serwisowy, wersja"), std::string::npos) << paper;
}

// A unit that falls silent half way through its second criteria record: the
// progress and the report name the step and the reason in Polish; the manifest
// and report.txt keep them in English for the scripts that read them.
TEST_F(DesktopBackup, AFailedStepIsToldInTheOperatorsLanguage) {
    const std::string folder = dir_ + "/kopie";
    // Set while the program waits for the folder: no poll runs before the backup.
    // Bank 1, the service record, bank 2, every event, the first entry and its
    // ten blocks, the second entry and four of its blocks.
    chooseFolder(folder, [this] {
        sim_->withUnit(0, [](sim::UnitState& u) {
            u.answersBeforeSilence = 3 + std::max(u.events.size(), 1) + 11 + 5;
        });
    });
    answerReport(false);
    click(panelHandle, kMainBackup);
    std::set<std::string> labels;  // the progress window's step lines as seen
    ASSERT_TRUE(spinUntil(
        [&] {
            for (const int dialog : runtime().progressDialogs())
                if (QDialog* w = frontend_->progressWindow(dialog))
                    if (auto* label = w->findChild<QLabel*>())
                        labels.insert(label->text().toStdString());
            return backupEnded() && !report_.empty();
        },
        240s));
    EXPECT_NE(report_.find("Wirak nr 5 ALFA: niepełny\n  błąd: zapis kryterium 1 (brak "
                           "odpowiedzi przy próbce "),
              std::string::npos)
        << report_;
    EXPECT_EQ(report_.find("criteria record"), std::string::npos) << report_;
    EXPECT_EQ(report_.find("no answer"), std::string::npos) << report_;
    for (const std::string& label : labels)
        EXPECT_EQ(label.find("criteria record"), std::string::npos) << label;

    std::vector<fs::path> runs;
    for (const auto& u : fs::directory_iterator(folder))
        if (u.is_directory())
            for (const auto& r : fs::directory_iterator(u.path())) runs.push_back(r.path());
    ASSERT_EQ(runs.size(), 1u) << report_;
    const std::string manifest = slurp(runs[0] / "manifest.json");
    EXPECT_NE(manifest.find("{\"step\": \"criteria record 1\", \"reason\": \"no answer at sample "),
              std::string::npos)
        << manifest;
    EXPECT_NE(slurp(runs[0] / "report.txt").find("failed: criteria record 1: no answer at sample "),
              std::string::npos);
    // The unit speaks again, so that the program ends as it began.
    sim_->withUnit(0, [](sim::UnitState& u) {
        u.answersBeforeSilence = -1;
        u.silent = false;
    });
}
