/*
 * Checks that settings written by one Preferences object reach the next one through the file, and
 * what happens when that file is missing, damaged, blocked or opened read-only. Setters save as
 * they are called, while the values also stay in memory, so a failed save loses nothing during the
 * run. Trouble is reported on stderr, which the tests capture and count by lines. The fixture's
 * folder is shared by all tests of a process and is cleared around each one.
 */
#include "platform/preferences.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace wirak;
namespace fs = std::filesystem;

namespace {

class PreferencesFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("wirak-prefs-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        // Only the path is set. Neither folder exists yet, so the first save has to make them.
        path_ = (dir_ / "wirak" / "wirak.conf").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string read(const std::string& path) {
        std::ifstream in(path);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Makes the parent folder first, since a stream does not create folders and would fail without
    // a word.
    static void write(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << text;
    }
    static int lines(const std::string& text) {
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

    fs::path dir_;
    std::string path_;
};

TEST_F(PreferencesFile, WhatIsSetComesBackInTheNextRun) {
    {
        // The inner scope ends this object before the next one loads, so what is read back can
        // only come from the file.
        Preferences p;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(p.load(path_, false));  // the first run: no file yet
        EXPECT_EQ(lines(testing::internal::GetCapturedStderr()), 1);
        p.setNumber(kPrefPort, 7);
        p.setNumber(kPrefUnit, 12);
        p.setLanguage("en");
        p.setWriteQuestion(false);
        // A negative x is a valid place, as on a screen left of the main one, and must keep its
        // sign.
        p.setPanelPlace("Wrakl_v01", {-1200, 40, 640, 480});
        for (int i = 1; i <= 12; ++i)
            p.noteFile("nastawy", "/home/op/słup " + std::to_string(i) + ".nas");
        p.noteFile("nastawy", "/home/op/słup 5.nas");  // opened again: first, not twice
        p.noteFile("zdarzenia", "/srv/z/a.zdr");
        // The entry is dropped: the file noted before it is still first in the list below.
        p.noteFile("nastawy", "bad\nname");  // a line break cannot be kept in a line
    }
    Preferences next;
    ASSERT_TRUE(next.load(path_, false));
    EXPECT_EQ(next.number(kPrefPort, 1), 7);
    EXPECT_EQ(next.number(kPrefUnit, 0), 12);
    EXPECT_EQ(next.language(), "en");
    EXPECT_FALSE(next.writeQuestion());
    PanelPlace place;
    ASSERT_TRUE(next.panelPlace("Wrakl_v01", &place));
    EXPECT_EQ(place.x, -1200);
    EXPECT_EQ(place.y, 40);
    EXPECT_EQ(place.width, 640);
    EXPECT_EQ(place.height, 480);
    EXPECT_FALSE(next.panelPlace("Pomiary", &place));

    const std::vector<std::string> recent = next.recentFiles("nastawy");
    // After twelve names the ten places hold 12 down to 3. Noting 5 again moves it to the front,
    // giving 5, 12, 11, 10, 9, 8, 7, 6, 4, 3.
    ASSERT_EQ(recent.size(), kRecentFiles);
    EXPECT_EQ(recent[0], "/home/op/słup 5.nas");
    EXPECT_EQ(recent[1], "/home/op/słup 12.nas");
    EXPECT_EQ(recent[9], "/home/op/słup 3.nas");  // 1 and 2 fell off the end
    EXPECT_EQ(std::count(recent.begin(), recent.end(), "/home/op/słup 5.nas"), 1);
    EXPECT_EQ(next.lastFolder("nastawy"), "/home/op");
    EXPECT_EQ(next.recentFiles("zdarzenia"), std::vector<std::string>{"/srv/z/a.zdr"});
    EXPECT_EQ(next.lastFolder("zdarzenia"), "/srv/z");
    // Defaults where nothing was set.
    EXPECT_EQ(next.number("missing", 42), 42);
    EXPECT_TRUE(Preferences().writeQuestion());
}

TEST_F(PreferencesFile, ADamagedFileGivesTheDefaultsAndIsNotOverwrittenByReading) {
    // The third line is broken, with good settings on both sides of it. Neither port nor unit may
    // be taken over: a damaged file counts as a whole.
    const std::string damaged = "[program]\nport=9\nthis line is no setting\nunit=4\n";
    write(path_, damaged);
    Preferences p;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(p.load(path_, false));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines(said), 1);
    EXPECT_NE(said.find("line 3"), std::string::npos) << said;
    EXPECT_EQ(p.number(kPrefPort, 1), 1);
    EXPECT_EQ(p.number(kPrefUnit, 0), 0);
    EXPECT_EQ(read(path_), damaged);

    // A value that is not a number reads as the default too.
    write(path_, "[program]\nport=COM5\n");
    // The syntax is right, so the load succeeds; it is number() that falls back to the default.
    // The same object may load again.
    EXPECT_TRUE(p.load(path_, false));
    EXPECT_EQ(p.number(kPrefPort, 1), 1);
}

TEST_F(PreferencesFile, AnUnwritableFileKeepsTheChoicesForTheRunWithOneLine) {
    // The folder the file would go in is a regular file: nothing can be made there.
    fs::create_directories(dir_);
    const std::string blocked = (dir_ / "blocker").string();
    write(blocked, "not a folder");
    Preferences p;
    testing::internal::CaptureStderr();
    // A path below a regular file fails for every user, root included, which file permissions
    // would not ensure.
    p.load(blocked + "/wirak.conf", false);
    p.setNumber(kPrefPort, 3);
    p.setNumber(kPrefUnit, 8);
    p.noteFile("nastawy", "/x/y.nas");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines(said), 2) << said;  // none yet, then one for all the failed saves
    EXPECT_NE(said.find("cannot be saved"), std::string::npos) << said;
    EXPECT_EQ(p.number(kPrefPort, 1), 3);
    EXPECT_EQ(p.number(kPrefUnit, 0), 8);
    EXPECT_EQ(p.lastFolder("nastawy"), "/x");
}

TEST_F(PreferencesFile, AReadOnlyCopyReadsAndNeverWrites) {
    const std::string text = "[program]\nport=11\n";
    write(path_, text);
    Preferences p;
    // With true as the second argument the setters change only the values in memory.
    ASSERT_TRUE(p.load(path_, true));
    EXPECT_EQ(p.number(kPrefPort, 1), 11);
    p.setNumber(kPrefPort, 12);
    p.noteFile("nastawy", "/a/b.nas");
    EXPECT_EQ(p.number(kPrefPort, 1), 12);  // for this run
    EXPECT_EQ(read(path_), text);
}

}  // namespace
