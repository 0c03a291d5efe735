// The command line of the real `wirak` executable: the usage, the exit codes of
// a wrong command line, and an option a feature declares (--trace FILE) reaching
// its feature.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kUsage =
    "usage: wirak [--port N|rfc2217://HOST:PORT] [--unit M] [--trace FILE] [--lang pl|en]"
    " [--no-write-question]\n"
    "       wirak --headless [--port N] [--unit M] [--trace FILE] [--lang pl|en]"
    " [--no-write-question]   (actions on standard input)\n"
    "       wirak --list-controls\n"
    "  --trace FILE   every frame and line event of the link, appended to FILE\n"
    "  --no-write-question   a write to the unit goes out without the question\n"
    "                 before it (a firmware update, a new unit number and a\n"
    "                 register clear are asked all the same)\n"
    "  --lang pl|en   the language of the program's texts; without it the\n"
    "                 locale's (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), else Polish\n";

struct Ended {
    int status = -1;  // the exit status, -1 when it did not end by itself
    std::string out, err;
};

// Runs the program with standard input from /dev/null until it ends.
Ended run(const std::vector<std::string>& options) {
    int out[2], err[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> words{WIRAK_EXECUTABLE};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, WIRAK_EXECUTABLE, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);

    Ended r;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* text[2] = {&r.out, &r.err};
    const auto end = std::chrono::steady_clock::now() + 60s;
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < end) {
        if (::poll(fds, 2, 1000) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                text[i]->append(buffer, static_cast<size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    if (open > 0) ::kill(pid, SIGKILL);
    for (pollfd& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (open == 0 && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    return r;
}

class CommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/wirak-cli-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all);
        // No port of the directory exists: the program starts without a unit.
        ::setenv("WIRAK_PORT_DIR", dir_.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
        // The program keeps its preferences and its log in folders of the case's own.
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
        // An empty one, as a user has after a first run: nothing said about it.
        std::filesystem::create_directories(dir_ / "config" / "wirak");
        std::ofstream(dir_ / "config" / "wirak" / "wirak.conf") << "";
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_F(CommandLine, HelpPrintsTheUsageWithTheFeaturesOptions) {
    const Ended r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: wirak [--port N|rfc2217://HOST:PORT] [--unit M] [--trace FILE]\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(
        r.out.find(
            "  --trace FILE         every frame and line event of the link, appended to FILE\n"),
        std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "");
}

TEST_F(CommandLine, AWrongCommandLineEndsWithStatusTwoAndTheUsage) {
    const struct {
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--headless", "--trace"}, "unknown option --trace"},  // an option without its value
        {{"--port", "0"}, "--port takes 1-999 or rfc2217://host:port"},
        {{"--port", "rfc2217://nowhere"}, "--port takes rfc2217://host:port"},
        {{"--unit", "256"}, "--unit takes 0-255"},
    };
    for (const auto& c : cases) {
        const Ended r = run(c.options);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.err, "wirak: " + c.message + "\n" + kUsage);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(CommandLine, TheTraceOptionReachesTheTraceFeature) {
    // A file it cannot open ends the program before start-up, with the reason.
    const std::string missing = (dir_ / "no-such-folder" / "slad.txt").string();
    const Ended refused = run({"--headless", "--trace", missing});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "wirak: --trace " + missing + ": No such file or directory\n");
    EXPECT_EQ(refused.out, "");

    // One it can: the trace opens it, and the program runs to the end of its input.
    const fs::path file = dir_ / "slad.txt";
    const Ended traced = run({"--headless", "--trace", file.string()});
    EXPECT_EQ(traced.status, 0) << traced.err;
    EXPECT_TRUE(fs::exists(file));
}

}  // namespace
