// Criteria files and printouts against a simulated unit: a record saved and read
// back on the criteria file panel, the older layout, files that are refused, the
// proposed names, and the panels on paper.

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/cp1250.h"
#include "recorders/trajectory_view.h"
#include "tests/registers/criteria_fixture.h"
#include "ui/trajectory_view.h"

using namespace wirak;
using namespace wirak::test;

namespace {

constexpr const char* kFileTitle = "Komunikat Wirak";

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Today as the proposed names show it, ddmmyy.
std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char text[32];
    std::snprintf(text, sizeof text, "%02d%02d%02d", t.tm_mday, t.tm_mon + 1, t.tm_year % 100);
    return text;
}

// Plots drawn alike: kind, axis, colour and every point.
void expectSamePlots(const GraphState& a, const GraphState& b, const char* what) {
    ASSERT_EQ(a.plots.size(), b.plots.size()) << what;
    for (size_t i = 0; i < a.plots.size(); ++i) {
        const Plot& p = *a.plots[i];
        const Plot& q = *b.plots[i];
        EXPECT_EQ(p.kind, q.kind) << what << " " << i;
        EXPECT_EQ(p.axis, q.axis) << what << " " << i;
        EXPECT_EQ(p.colour, q.colour) << what << " " << i;
        EXPECT_EQ(p.x, q.x) << what << " " << i;
        EXPECT_EQ(p.y, q.y) << what << " " << i;
        EXPECT_EQ(p.text, q.text) << what << " " << i;
    }
}

// Whether a control was hidden on a panel printout (its line in the panel as read).
bool printedHidden(const std::string& paper, const std::string& control) {
    const size_t at = paper.find("value " + control + " ");
    if (at == std::string::npos) return false;
    const std::string line = paper.substr(at, paper.find('\n', at) - at);
    return line.size() >= 7 && line.compare(line.size() - 7, 7, " hidden") == 0;
}

}  // namespace

class CriteriaFilesOnSim : public CriteriaOnSim {
  protected:
    // Presses a button that asks for a file and answers the dialog; returns the
    // dialog's request. An empty path cancels.
    PopupRequest chooseFile(const std::string& button, const std::string& path) {
        operatorHand.press(button);
        PopupRequest request;
        EXPECT_TRUE(operatorHand.waitForPopup(kLong, &request)) << button;
        EXPECT_EQ(request.kind, PopupKind::FileSelect) << button;
        operatorHand.answer({!path.empty(), path});
        return request;
    }

    PopupRequest save(const std::string& path) {
        PopupRequest r = chooseFile("criteria.save", path);
        EXPECT_TRUE(operatorHand.waitIdle());
        return r;
    }

    void openFilePanel() {
        operatorHand.press("criteria.openFile");
        ASSERT_TRUE(until([&] { return criteriaFilePanel >= 0; }));
        ASSERT_TRUE(until([&] { return runtime().isPanelVisible(criteriaFilePanel); }));
    }

    void readFile(const std::string& path, bool older = false) {
        const PopupRequest asked =
            chooseFile(older ? "criteriaFile.openOlder" : "criteriaFile.open", path);
        // Both layouts are read through the same dialog.
        EXPECT_EQ(
            describePopup(asked),
            "popup file open \" Odczyt z Pliku \" name=\"*.rkt\" filter=\"*.rkt\" folder=\"\"");
        EXPECT_EQ(asked.file.button, FileDialogButton::Load);
        ASSERT_TRUE(operatorHand.waitIdle());
    }

    GraphState graph(int panelHandle, int control) {
        return runtime().graphSnapshot(panelHandle, control).value_or(GraphState{});
    }

    size_t popupsTitled(const std::string& title) {
        size_t n = 0;
        for (const auto& p : operatorHand.popups()) n += p.request.title == title;
        return n;
    }
};

TEST_F(CriteriaFilesOnSim,
       AVariant4RecordSavedAndReadBackShowsTheSameRecordTitleTrajectoryAndFlags) {
    startUnit(4, 3, "S\xB3up 7");  // "Słup 7" in the unit's code page
    openAndList(3);
    pickRecord(1);
    operatorHand.press("criteria.trajectory");
    ASSERT_TRUE(until([&] { return trajectoryPanel >= 0; }));
    ASSERT_TRUE(operatorHand.waitIdle());
    const std::string title = runtime().label(panel(), kRecCurrentGraph);
    EXPECT_EQ(title, " Wirak nr : [Słup 7]. Zdarzenie nr  1. ->  02-02-03 04:05:06 ");

    const std::string path = testFile("slup.rkt");
    save(path);
    // On disk: "ł" is -77 in the title, the unit's variant is 4.
    CriteriaFileImage image;
    std::string problem;
    ASSERT_TRUE(parseCriteriaFile(readText(path), kFileGroups, &image, &problem)) << problem;
    EXPECT_EQ(image.at(kGroupHeader, kHeaderTitle + 14), -77.0f);
    EXPECT_EQ(image.at(kGroupHeader, kHeaderVariant), 4.0f);

    openFilePanel();
    readFile(path);
    const int file = criteriaFilePanel;
    EXPECT_EQ(runtime().label(file, kRecCurrentGraph), title);
    expectSamePlots(graph(panel(), kRecCurrentGraph), graph(file, kRecCurrentGraph), "currents");
    expectSamePlots(graph(panel(), kRecBinaryGraph), graph(file, kRecBinaryGraph), "binary");
    for (int display : kRecValueDisplays)
        EXPECT_EQ(runtime().getValue(file, display), shownValue(display)) << display;
    EXPECT_EQ(FileCursorIndex.load(), 15);

    // The file's trajectory: the live one's path, drawn as one yellow line of marks,
    // with the LevelX line over ±10000.
    const int live = trajectoryPanel, fileView = fileTrajectoryPanel;
    const GraphState l = graph(live, kTrajGraph), f = graph(fileView, kTrajGraph);
    ASSERT_EQ(f.plots.size(), 4u);
    EXPECT_EQ(runtime().label(fileView, kTrajGraph), title);
    EXPECT_EQ(f.plots[0]->x, l.plots[0]->x);
    EXPECT_EQ(f.plots[0]->y, (std::vector<double>{-10000, 10000}));
    EXPECT_EQ(f.plots[1]->colour, 0xFFFF00);
    EXPECT_EQ(f.plots[1]->style, PlotStyle::LineAndPoints);
    EXPECT_EQ(f.plots[1]->x, l.plots[2]->x);
    EXPECT_EQ(f.plots[1]->y, l.plots[2]->y);
    EXPECT_EQ(f.plots[2]->text, "P");
    EXPECT_EQ(f.plots[3]->text, "K");
    EXPECT_EQ(f.cursors[0].sample, 0);
    EXPECT_EQ(f.cursors[1].sample, 20);
    for (const auto& displays : kTrajCursorDisplays)
        for (int d : displays)
            EXPECT_EQ(runtime().getValue(fileView, d), runtime().getValue(live, d)) << d;

    // The file's flags and cursors, on its own views.
    operatorHand.press("criteriaFile.trajectory");
    ASSERT_TRUE(until([&] { return runtime().isPanelVisible(fileView); }));
    const CriteriaRecord r = criteriaRecord(1);
    int sample = -1;
    for (int n : {37, 52}) {
        operatorHand.moveCursor("fileTrajectory.graph", 2, n);
        ASSERT_TRUE(operatorHand.waitIdle());
        EXPECT_EQ(runtime().getValue(fileView, kTrajX2), r.PlaneX[size_t(n)]) << n;
        EXPECT_EQ(runtime().getValue(fileView, kTrajY2), r.PlaneY[size_t(n)]) << n;
        EXPECT_DOUBLE_EQ(runtime().getValue(fileView, kTrajTime2), n * 0.02) << n;
        EXPECT_EQ(runtime().getInt(fileView, kTrajFlag0), int(r.Flag0[size_t(n)] != 0)) << n;
        EXPECT_EQ(runtime().getInt(fileView, kTrajFlag1), int(r.Flag1[size_t(n)] != 0)) << n;
        EXPECT_EQ(runtime().getInt(fileView, kTrajFlag7), int(r.Flag7[size_t(n)] != 0)) << n;
    }
    operatorHand.moveCursor("criteriaFile.currentGraph", 1, 60);
    ASSERT_TRUE(operatorHand.waitIdle());
    runtime().getCursorSample(file, kRecBinaryGraph, 1, nullptr, &sample);
    EXPECT_EQ(sample, 60);
    EXPECT_DOUBLE_EQ(runtime().getValue(file, kRecTime), 1.2);
    EXPECT_EQ(runtime().getValue(file, kRecIo), r.Io[60]);
    operatorHand.setValue("criteriaFile.zoomIo", 4);
    ASSERT_TRUE(operatorHand.waitIdle());
    double low = 0, high = 0;
    runtime().getAxisRange(file, kRecCurrentGraph, Axis::Right, nullptr, &low, &high);
    EXPECT_DOUBLE_EQ(low, -2.5);
    EXPECT_DOUBLE_EQ(high, 25);

    // Closing the file panel takes its trajectory view with it.
    operatorHand.press("criteriaFile.close");
    ASSERT_TRUE(until([&] { return criteriaFilePanel < 0 && fileTrajectoryPanel < 0; }));
    EXPECT_FALSE(runtime().isPanelLoaded(file));
    EXPECT_FALSE(runtime().isPanelLoaded(fileView));
}

TEST_F(CriteriaFilesOnSim, AVariant2FileHoldsItsVariantAndLeavesTheTrajectoryEmpty) {
    startUnit(2, 2);
    openAndList(2);
    pickRecord(0);
    const std::string path = testFile("v2.rkt");
    save(path);
    CriteriaFileImage image;
    std::string problem;
    ASSERT_TRUE(parseCriteriaFile(readText(path), kFileGroups, &image, &problem)) << problem;
    EXPECT_EQ(image.at(kGroupHeader, kHeaderVariant), 2.0f);

    openFilePanel();
    readFile(path);
    const int file = criteriaFilePanel;
    EXPECT_EQ(runtime().plotCount(file, kRecBinaryGraph), 8);  // Binary1 to Binary8
    EXPECT_EQ(runtime().plotCount(file, kRecCurrentGraph), 5);
    EXPECT_EQ(runtime().plotCount(fileTrajectoryPanel, kTrajGraph), 0);
    EXPECT_EQ(runtime().label(fileTrajectoryPanel, kTrajGraph), "Zdarzenie nr. xxxx ");
    EXPECT_EQ(runtime().label(file, kRecCurrentGraph), runtime().label(panel(), kRecCurrentGraph));
}

TEST_F(CriteriaFilesOnSim, AnOlderFileReadsWithTheOlderLayoutButtonAndTheOtherButtonRefusesIt) {
    startUnit(2, 1);
    openCriteria();
    // Fourteen columns, a title of 70 characters of which an older file gives 60.
    const std::string title =
        " Wirak nr : [Stary]. Zdarzenie nr  0. ->  01-01-99 10:00:00 -- dopisek";
    ASSERT_EQ(title.size(), 70u);
    std::string text;
    for (int n = 0; n < 101; ++n) {
        for (int g = 0; g < 14; ++g) {
            double v = 0;
            if (g == kGroupHeader) {
                if (n >= 3 && n - 3 < int(title.size())) v = title[size_t(n - 3)];
                if (n == 0) v = 120;
            } else if (n < 100) {
                v = g == kGroupBinary8 ? (n % 2 ? 10 : 0) : g + 0.5 * n;
            }
            char field[32];
            std::snprintf(field, sizeof field, "%15.4f", v);
            text += field;
        }
        text += "\r\n";
    }
    const std::string path = testFile("stary.rkt");
    writeText(path, text);

    openFilePanel();
    const int file = criteriaFilePanel;
    readFile(path);
    EXPECT_TRUE(shown(kFileTitle, "Wiersz 1 ma 14 wartości zamiast 20"));
    EXPECT_EQ(runtime().plotCount(file, kRecCurrentGraph), 0);

    readFile(path, true);
    EXPECT_EQ(runtime().label(file, kRecCurrentGraph), title.substr(0, 60));
    ASSERT_EQ(runtime().plotCount(file, kRecBinaryGraph), 8);
    const GraphState g = graph(file, kRecBinaryGraph);
    EXPECT_EQ(g.plots[7]->y[3], 10);                             // Binary8
    EXPECT_EQ(graph(file, kRecCurrentGraph).plots[0]->y[4], 2);  // Io: group 0, 0.5 n
    EXPECT_EQ(runtime().plotCount(fileTrajectoryPanel, kTrajGraph), 0);
}

TEST_F(CriteriaFilesOnSim, AFileThatCannotBeReadIsRefusedAndThePanelKeepsWhatItShowed) {
    startUnit(4, 2);
    openAndList(2);
    pickRecord(1);
    const std::string good = testFile("dobry.rkt");
    save(good);
    openFilePanel();
    readFile(good);
    const int file = criteriaFilePanel;
    const GraphState before = graph(file, kRecCurrentGraph);
    const GraphState trajectoryBefore = graph(fileTrajectoryPanel, kTrajGraph);
    const std::string titleBefore = runtime().label(file, kRecCurrentGraph);
    const double ioBefore = runtime().getValue(file, kRecIo);

    const std::string text = readText(good);
    const std::string shortFile = testFile("krotki.rkt");
    size_t fiftyLines = 0;
    for (int n = 0; n < 50; ++n) fiftyLines = text.find("\r\n", fiftyLines) + 2;
    writeText(shortFile, text.substr(0, fiftyLines));
    const std::string garbled = testFile("zly.rkt");
    writeText(garbled, std::string(4000, '\x7f'));
    // A folder picked as a file is named as what it is, not as a file too short.
    const std::string folder = testFile("folder.rkt");
    std::filesystem::create_directory(folder);
    struct Case {
        std::string path;
        const char* says;
    } cases[] = {{shortFile, "Plik jest za krótki"},
                 {garbled, "nie jest liczbą"},
                 {testFile("brak.rkt"), "Nie można otworzyć pliku"},
                 {folder, "To folder, a nie zwykły plik"}};
    for (const Case& c : cases) {
        const size_t refusals = popupsTitled(kFileTitle);
        readFile(c.path);
        EXPECT_EQ(popupsTitled(kFileTitle), refusals + 1) << c.path;
        EXPECT_TRUE(shown(kFileTitle, c.path)) << c.path;
        EXPECT_TRUE(shown(kFileTitle, c.says)) << c.path;
        expectSamePlots(before, graph(file, kRecCurrentGraph), c.path.c_str());
        expectSamePlots(trajectoryBefore, graph(fileTrajectoryPanel, kTrajGraph), c.path.c_str());
        EXPECT_EQ(runtime().label(file, kRecCurrentGraph), titleBefore);
        EXPECT_EQ(runtime().getValue(file, kRecIo), ioBefore);
    }
}

TEST_F(CriteriaFilesOnSim, ProposedNamesCountTheSavesAndADeclinedOverwriteGivesItsNumberBack) {
    startUnit(4, 2);
    openAndList(2);
    // Nothing transferred yet.
    operatorHand.press("criteria.save");
    ASSERT_TRUE(operatorHand.waitIdle());
    EXPECT_TRUE(shown("Komunikat", "=== Brak danych do zapisu ==="));

    pickRecord(0);
    const std::string date = today();
    auto proposed = [&](const PopupRequest& r, int counter) {
        char tail[32];
        std::snprintf(tail, sizeof tail, "_%02d.rkt", counter);
        const std::string name = r.file.proposedName;
        EXPECT_EQ(r.title, "Zapis do pliku");
        EXPECT_EQ(r.file.mode, FileDialogMode::Save);
        EXPECT_EQ(r.file.defaultPattern, "*.rkt");
        EXPECT_TRUE(r.file.allowNewFolders);
        // The date is the PC's at the save (a save just past midnight shows the next day).
        EXPECT_TRUE(name == "ABC_" + date + tail || name == "ABC_" + today() + tail) << name;
    };
    const std::string path = testFile("zapis.rkt");
    proposed(save(path), 1);
    const std::string first = readText(path);
    ASSERT_FALSE(first.empty());

    // The file exists: declining leaves it and gives the number back.
    chooseFile("criteria.save", path);
    PopupRequest question;
    ASSERT_TRUE(operatorHand.waitForPopup(kLong, &question));
    EXPECT_EQ(question.kind, PopupKind::YesNo);
    EXPECT_EQ(question.title, "Uwaga !!!");
    EXPECT_EQ(
        question.text,
        " ==== Plik o padanej nazwie już istnieje ====\n                         Zmienić ???");
    operatorHand.answer({false, ""});
    ASSERT_TRUE(operatorHand.waitIdle());
    EXPECT_EQ(CriteriaFileCounter.load(), 1);

    proposed(save(""), 2);  // the same number again; cancelled, which keeps it taken
    EXPECT_EQ(CriteriaFileCounter.load(), 2);

    // An overwrite accepted replaces the file in one step: no temporary is left.
    pickRecord(1);
    chooseFile("criteria.save", path);
    ASSERT_TRUE(operatorHand.waitForPopup(kLong, &question));
    operatorHand.answer({true, ""});
    ASSERT_TRUE(operatorHand.waitIdle());
    EXPECT_NE(readText(path), first);
    size_t files = 0;
    for (const auto& e :
         std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1u);

    // A write that fails names the file and the error; the number stays taken.
    const std::string nowhere = testFile("brak") + "/folder/zapis.rkt";
    proposed(save(nowhere), 4);
    EXPECT_TRUE(shown(kFileTitle, "======Błąd zapisu pliku - " + nowhere + " kod błędu = 2"));
    proposed(save(""), 5);
}

TEST_F(CriteriaFilesOnSim, PrintoutsLeaveOutTheButtonsAndShowThemAgainAsTheyWere) {
    startUnit(2, 2);  // no trajectory button for this unit
    openAndList(2);
    for (bool accept : {true, false}) {
        operatorHand.press("criteria.print");
        PopupRequest dialog;
        ASSERT_TRUE(operatorHand.waitForPopup(kLong, &dialog));
        EXPECT_EQ(dialog.kind, PopupKind::PrintDialog);
        // While the dialog is up the buttons and the toggle are off the panel.
        for (int c : kCritButtons) EXPECT_FALSE(runtime().isVisible(panel(), c)) << c;
        EXPECT_FALSE(runtime().isVisible(panel(), kCritReading));
        EXPECT_TRUE(runtime().isVisible(panel(), kCritList));
        operatorHand.answer({accept, ""});
        ASSERT_TRUE(operatorHand.waitIdle());
        for (int c : kCritButtons)
            EXPECT_EQ(runtime().isVisible(panel(), c), c != kCritTrajectory) << c << " " << accept;
        EXPECT_TRUE(runtime().isVisible(panel(), kCritReading));
    }
    ASSERT_EQ(operatorHand.printouts().size(), 1u);
    const std::string paper = operatorHand.printouts()[0].text;
    for (const char* c : {"clear", "save", "print", "trajectory", "openFile", "close", "reading"})
        EXPECT_TRUE(printedHidden(paper, std::string("criteria.") + c)) << c;
    EXPECT_FALSE(printedHidden(paper, "criteria.entries"));
    EXPECT_FALSE(printedHidden(paper, "criteria.currentGraph"));

    openFilePanel();
    operatorHand.press("criteriaFile.print");
    ASSERT_TRUE(operatorHand.waitForPopup(kLong));
    operatorHand.answer({true, ""});
    ASSERT_TRUE(operatorHand.waitIdle());
    ASSERT_EQ(operatorHand.printouts().size(), 2u);
    const std::string filePaper = operatorHand.printouts()[1].text;
    for (const char* button : {"open", "openOlder", "print", "trajectory", "close"})
        EXPECT_TRUE(printedHidden(filePaper, std::string("criteriaFile.") + button)) << button;
    EXPECT_FALSE(printedHidden(filePaper, "criteriaFile.currentGraph"));
    for (int c : kCritFileButtons) EXPECT_TRUE(runtime().isVisible(criteriaFilePanel, c)) << c;
}
