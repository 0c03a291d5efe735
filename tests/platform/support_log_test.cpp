/*
 * Checks that the support log spreads its lines over a fixed number of files of limited size,
 * drops the oldest, and goes on quietly when it cannot be opened. A log is opened on a folder,
 * written line by line and closed before its files are read back. wirak.log is the newest file,
 * and a higher number at the end means an older one.
 */
#include "platform/support_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace wirak;
namespace fs = std::filesystem;

namespace {

class SupportLogFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("wirak-log-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    static std::string read(const fs::path& path) {
        std::ifstream in(path);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_;
};

TEST_F(SupportLogFiles, RotatesIntoFiveFilesOfTheirSizeAndDropsTheOldest) {
    SupportLog log;
    // Neither folder exists yet, so open has to make both. The limits are 1000 bytes a file and
    // five files, wirak.log among them, which leaves the numbers 1 to 4.
    ASSERT_TRUE(log.open((dir_ / "state" / "wirak").string(), 1000, 5));
    const fs::path folder = dir_ / "state" / "wirak";
    // 100 lines of about 100 bytes: ten files' worth, of which five stay.
    for (int i = 0; i < 100; ++i)
        log.write("line " + std::to_string(i) + " " + std::string(70, 'x'));
    log.close();
    EXPECT_TRUE(fs::exists(folder / "wirak.log"));
    for (int g = 1; g <= 4; ++g)
        EXPECT_TRUE(fs::exists(folder / ("wirak.log." + std::to_string(g)))) << g;
    EXPECT_FALSE(fs::exists(folder / "wirak.log.5"));
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_LE(fs::file_size(entry.path()), 1000u) << entry.path();
    // The newest lines in wirak.log, older ones in .1, the first ones gone.
    EXPECT_NE(read(folder / "wirak.log").find("line 99 "), std::string::npos);
    EXPECT_EQ(read(folder / "wirak.log.1").find("line 99 "), std::string::npos);
    EXPECT_EQ(read(folder / "wirak.log.4").find("line 0 "), std::string::npos);
    std::string all;
    // Joined from the oldest file to the newest, so the lines stand in the order they were written
    // and a position in the text can stand for time.
    for (int g = 4; g >= 1; --g) all += read(folder / ("wirak.log." + std::to_string(g)));
    all += read(folder / "wirak.log");
    EXPECT_EQ(all.find("line 0 "), std::string::npos);
    ASSERT_NE(all.find("line 80 "), std::string::npos);
    EXPECT_LT(all.find("line 80 "), all.find("line 81 "));

    // A new run appends to the newest file.
    ASSERT_TRUE(log.open(folder.string(), 1000, 5));
    // The line break is written as a backslash and an n, so one call stays one line in the file.
    log.write("second run\nwith two lines");
    log.close();
    const std::string newest = read(folder / "wirak.log");
    EXPECT_NE(newest.find("line 99 "), std::string::npos);
    EXPECT_NE(newest.find("second run\\nwith two lines\n"), std::string::npos) << newest;
}

TEST_F(SupportLogFiles, ALogThatCannotBeWrittenIsSkippedWithOneLine) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / "blocker") << "a file, not a folder";
    SupportLog log;
    testing::internal::CaptureStderr();
    // The parent is a regular file, so the folder cannot be made. The failed open accounts for the
    // single message; both writes after it are dropped in silence.
    EXPECT_FALSE(log.open((dir_ / "blocker" / "wirak").string()));
    log.write("dropped");
    log.write("dropped too");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("support log"), std::string::npos) << said;
}

}  // namespace
