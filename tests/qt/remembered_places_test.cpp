// The panels' places and the file dialogs' last folders and files, kept through
// the preferences, on the offscreen platform.

#include "qt/remembered_places.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QWidget>
#include <filesystem>
#include <fstream>

#include "platform/preferences.h"
#include "qt/qt_frontend.h"
#include "runtime/frontend.h"
#include "wirak_version.h"

using namespace wirak;
namespace fs = std::filesystem;

namespace {

// Checks first, on plain rectangles, the rule that decides whether a stored window place can be
// used again, then the storing and restoring around it. The fixture tests share the process-wide
// preferences(), which SetUp points at a new wirak.conf in a folder of its own. Places and chosen
// files are noted through one set of calls and read back through another, so each test has to
// store before it restores.
TEST(PlaceOnScreens, AWindowComesBackOnlyWhereItCanBeReached) {
    const QList<QRect> twoScreens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const QList<QRect> oneScreen{QRect(0, 0, 1920, 1080)};
    struct Case {
        QRect last;
        QList<QRect> screens;
        bool kept;
    } cases[] = {
        {QRect(100, 100, 640, 480), oneScreen, true},
        {QRect(2100, 50, 640, 480), twoScreens, true},   // on the second screen
        {QRect(2100, 50, 640, 480), oneScreen, false},   // the second screen is gone
        {QRect(1800, 50, 640, 480), oneScreen, true},    // its left end still on it
        {QRect(100, 1070, 640, 480), oneScreen, false},  // the title strip below the screen
        {QRect(-630, 100, 640, 480), oneScreen, false},  // all but 10 px off to the left
        {QRect(100, -30, 640, 480), oneScreen, false},   // its title above the screen
    };
    // At x 1800 a window still shows 120 px of a 1920 px screen and is kept; at x -630 only 10 px
    // of its 640 remain and it is refused. A top edge at -30 is refused although 450 rows would
    // show, since the title strip is out of reach.
    for (const Case& c : cases)
        EXPECT_EQ(placeOnScreens(c.last, c.screens).has_value(), c.kept)
            << c.last.x() << "," << c.last.y() << " on " << c.screens.size();
}

class RememberedPlaces : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The platform is read when QApplication is constructed, so this has to come first. A
        // platform already set in the environment is kept.
        if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication holds on to argc and argv, so they are static like the application itself.
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
        setUpApplication();
    }
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folder.
        dir_ = fs::temp_directory_path() / ("wirak-places-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "files");
        preferences().load((dir_ / "wirak.conf").string(), false);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(RememberedPlaces, TheWindowsBelongToTheDesktopEntryAndCarryTheVersion) {
    EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), "wirak");
    EXPECT_EQ(QCoreApplication::applicationVersion().toStdString(), WIRAK_VERSION_STRING);
}

TEST_F(RememberedPlaces, APanelComesBackWhereItStoodInTheNextRun) {
    {
        QWidget window;
        window.resize(300, 200);
        window.move(120, 90);
        window.show();
        keepWindowPlace(&window, "Pomiary");
    }
    // A separate object can know the place only from the file, so this shows that it reached the
    // disk.
    Preferences next;  // the next run reads the file
    ASSERT_TRUE(next.load((dir_ / "wirak.conf").string(), false));
    PanelPlace kept;
    ASSERT_TRUE(next.panelPlace("Pomiary", &kept));
    EXPECT_EQ(kept.width, 300);

    QWidget again;
    again.resize(300, 200);
    restoreWindowPlace(&again, "Pomiary");
    EXPECT_EQ(again.pos(), QPoint(kept.x, kept.y));

    // A place on no screen of this machine is not taken.
    preferences().setPanelPlace("Zdarzenia", {9000, 9000, 300, 200});
    QWidget lost;
    const QPoint before = lost.pos();
    restoreWindowPlace(&lost, "Zdarzenia");
    EXPECT_EQ(lost.pos(), before);
}

TEST_F(RememberedPlaces, TheOpenDialogStartsInTheKindsLastFolderAndOffersItsLastFiles) {
    FileSelectRequest settings;
    settings.mode = FileDialogMode::Open;
    settings.defaultPattern = "*.nst";
    FileSelectRequest events = settings;
    events.defaultPattern = "*.zdr";
    EXPECT_EQ(fileKind(settings), "nst");

    std::vector<std::string> made;
    for (const char* name : {"a.nst", "b.nst", "c.nst"}) {
        made.push_back((dir_ / "files" / name).string());
        // The temporary stream closes at the end of this statement, so the file exists before it
        // is noted.
        std::ofstream(made.back()) << "x";
        noteChosenFile(settings, made.back());
    }
    // Noted last, this name would head the list if missing files were offered.
    noteChosenFile(settings, (dir_ / "files" / "gone.nst").string());  // removed since
    EXPECT_EQ(dialogFolder(settings).toStdString(), (dir_ / "files").string());
    EXPECT_NE(dialogFolder(events).toStdString(), (dir_ / "files").string());

    QFileDialog dialog(nullptr, "Wczytaj", dialogFolder(settings));
    // Only Qt's own dialog has child widgets to extend and search, so this precedes the offer.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    offerRecentFiles(dialog, settings);
    auto* recent = dialog.findChild<QComboBox*>("recentFiles");
    ASSERT_NE(recent, nullptr);
    ASSERT_EQ(recent->count(), 3);  // the file that is gone is not offered
    // Newest first: c.nst was noted after a.nst.
    EXPECT_EQ(recent->itemText(0).toStdString(), made[2]);
    EXPECT_EQ(recent->itemText(2).toStdString(), made[0]);
    // Setting the index from code would not emit textActivated, so the operator's pick is emitted
    // by hand.
    emit recent->textActivated(recent->itemText(1));
    ASSERT_EQ(dialog.selectedFiles().size(), 1);
    EXPECT_EQ(dialog.selectedFiles().first().toStdString(), made[1]);

    // A kind with no files offers nothing.
    QFileDialog other(nullptr, "Wczytaj");
    other.setOption(QFileDialog::DontUseNativeDialog);
    offerRecentFiles(other, events);
    EXPECT_EQ(other.findChild<QComboBox*>("recentFiles"), nullptr);
}

}  // namespace
