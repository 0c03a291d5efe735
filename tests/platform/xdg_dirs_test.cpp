#include "platform/xdg_dirs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/port_directory.h"

using namespace wirak;
namespace fs = std::filesystem;

namespace {

// A home of the test's own, with no XDG variable set.
class XdgDirs : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("wirak-xdg-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "home");
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        for (const char* v : {"WIRAK_PORT_DIR", "XDG_CONFIG_HOME", "XDG_STATE_HOME",
                              "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"})
            ::unsetenv(v);
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST_F(XdgDirs, PortDirectoryFollowsTheConfigFolderAndKeepsTheOldOne) {
    const std::string home = (root_ / "home").string();
    const std::string xdg = (root_ / "xdg").string();
    // Nothing set, nothing made: the usual folder under the home.
    EXPECT_EQ(portDirectory(), home + "/.config/wirak/ports");

    ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    EXPECT_EQ(portDirectory(), xdg + "/wirak/ports");
    EXPECT_EQ(preferencesFilePath(), xdg + "/wirak/wirak.conf");

    // Links an operator made in the old folder keep working until the new one exists.
    fs::create_directories(home + "/.config/wirak/ports");
    EXPECT_EQ(portDirectory(), home + "/.config/wirak/ports");
    fs::create_directories(xdg + "/wirak/ports");
    EXPECT_EQ(portDirectory(), xdg + "/wirak/ports");

    // The variable wins over both.
    ::setenv("WIRAK_PORT_DIR", (root_ / "mine").c_str(), 1);
    EXPECT_EQ(portDirectory(), (root_ / "mine").string());

    // A relative XDG path is ignored, as the base-directory rules have it.
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(configHome(), home + "/.config");
}

TEST_F(XdgDirs, StateAndScratchFoldersNeverTheCurrentFolder) {
    const std::string home = (root_ / "home").string();
    EXPECT_EQ(supportLogDirectory(), home + "/.local/state/wirak");
    ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
    EXPECT_EQ(supportLogDirectory(), (root_ / "state" / "wirak").string());

    // Without a run-time folder, the cache; both made on demand.
    EXPECT_EQ(scratchDirectory(), home + "/.cache/wirak");
    EXPECT_TRUE(fs::is_directory(home + "/.cache/wirak"));
    fs::create_directories(root_ / "run");
    ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    EXPECT_EQ(scratchDirectory(), (root_ / "run" / "wirak").string());
    EXPECT_TRUE(fs::is_directory(root_ / "run" / "wirak"));
    // A run-time folder that is gone falls back to the cache.
    ::setenv("XDG_RUNTIME_DIR", (root_ / "gone").c_str(), 1);
    EXPECT_EQ(scratchDirectory(), home + "/.cache/wirak");
}

}  // namespace
