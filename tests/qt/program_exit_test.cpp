// The real `wirak` executable, offscreen, against a simulated unit on a
// pseudo-terminal: ended by a signal it goes through its orderly exit, ends with
// status 0 and leaves the port free, and the next copy takes the port at once.
// And a headless script that keeps pictures of a record ("Zapisz obraz...").

#include "engine/codes.h"
#include "sim/simulator.h"
#include "ui/criteria_panel.h"
#include "ui/criteria_record_view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace wirak;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kDeadline = 40s;

bool eventually(const std::function<bool()>& condition) {
    const auto end = Clock::now() + kDeadline;
    while (!condition()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A copy of the program with its standard input and output on pipes.
class Copy {
  public:
    explicit Copy(const std::vector<std::string>& options) {
        int toChild[2], fromChild[2];
        EXPECT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        std::vector<std::string> words{WIRAK_EXECUTABLE};
        words.insert(words.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&pid_, WIRAK_EXECUTABLE, &actions, nullptr, argv.data(), environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
    }
    ~Copy() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        closeInput();
        ::close(out_);
    }

    void send(const std::string& lines) {
        EXPECT_EQ(::write(in_, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    }
    void closeInput() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }
    void signal(int number) { EXPECT_EQ(::kill(pid_, number), 0); }

    // Waits for the copy to end: its wait status, or -1 (and the copy killed)
    // after the deadline.
    int wait() {
        int status = -1;
        const bool ended = eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; });
        if (!ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            status = -1;
        }
        pid_ = -1;
        return status;
    }

    // Everything the copy wrote, once it has ended.
    std::string output() {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(out_, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
        return text;
    }

  private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
};

struct Way {
    const char* name;
    bool headless;
    int signal;
};

class ProgramExit : public ::testing::TestWithParam<Way> {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/wirak-exit-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::filesystem::create_directories(dir_ + "/run");
        std::filesystem::permissions(dir_ + "/run", std::filesystem::perms::owner_all);
        ::setenv("WIRAK_PORT_DIR", dir_.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
        // The program keeps its preferences and its log in folders of the case's own.
        ::setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);
        // An empty one, as a user has after a first run: nothing said about it.
        std::filesystem::create_directories(dir_ + "/config/wirak");
        std::ofstream(dir_ + "/config/wirak/wirak.conf") << "";
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        sim::Options options;
        options.units = {{.number = 5, .variant = 4, .name = "Slup 12"}};
        sim_ = std::make_unique<sim::Simulator>(std::move(options));
        std::string error;
        ASSERT_TRUE(sim_->start(&error)) << error;
        ASSERT_TRUE(sim_->linkPort(5, dir_, &error)) << error;
        held_ = ::open(sim_->slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(held_, 0);
        ASSERT_EQ(::tcgetattr(held_, &before_), 0);
    }
    void TearDown() override {
        if (held_ >= 0) ::close(held_);
        if (sim_) sim_->stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    size_t received(uint8_t code) {
        size_t n = 0;
        for (const auto& f : sim_->receivedFrames())
            if (f.outcome == sim::ReceiveOutcome::frame && f.code == code) ++n;
        return n;
    }

    const std::string& dir() const { return dir_; }

    std::unique_ptr<sim::Simulator> sim_;
    int held_ = -1;  // our own end of the unit's terminal, as the next program sees it
    termios before_{};

  private:
    std::string dir_;
};

// The width and height a PNG file says it has, 0 x 0 when it is none.
std::pair<uint32_t, uint32_t> pngSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    if (!in || std::string(reinterpret_cast<char*>(head + 1), 3) != "PNG") return {0, 0};
    auto word = [&](int at) {
        return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 |
               uint32_t(head[at + 2]) << 8 | uint32_t(head[at + 3]);
    };
    return {word(16), word(20)};
}

std::string shell(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

using HeadlessScript = ProgramExit;

}  // namespace

TEST_P(ProgramExit, ASignalEndsTheProgramWithZeroAndTheNextCopyTakesThePortAtOnce) {
    const Way way = GetParam();
    std::vector<std::string> options{"--port", "5", "--unit", "5"};
    if (way.headless) options.insert(options.begin(), "--headless");
    {
        Copy first(options);
        // Connected: the unit has been identified and is being polled.
        ASSERT_TRUE(eventually(
            [&] { return received(kCmdReadSettings) >= 1 && received(kCmdStatus) >= 2; }));
        first.signal(way.signal);
        const int status = first.wait();
        ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        if (way.headless) {
            EXPECT_NE(first.output().find("exit 0\n"), std::string::npos);
        }
    }

    // The port's settings are back and it is no longer held exclusively.
    int exclusive = -1;
    ASSERT_EQ(::ioctl(held_, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    termios after{};
    ASSERT_EQ(::tcgetattr(held_, &after), 0);
    EXPECT_EQ(after.c_iflag, before_.c_iflag);
    EXPECT_EQ(after.c_lflag, before_.c_lflag);

    // The next copy opens the same port and talks to the unit; the end of its
    // input ends it the same orderly way.
    const size_t readsBefore = received(kCmdReadSettings);
    Copy next({"--headless", "--port", "5", "--unit", "5"});
    next.send("wait Wrakl_v01.comm 1 30000\nread Wrakl_v01.name\n");
    ASSERT_TRUE(eventually([&] { return received(kCmdReadSettings) > readsBefore; }));
    next.closeInput();
    const int status = next.wait();
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string seen = next.output();
    EXPECT_NE(seen.find("value Wrakl_v01.name \"Slup 12\"\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("exit 0\n"), std::string::npos) << seen;
}

INSTANTIATE_TEST_SUITE_P(Ways, ProgramExit,
                         ::testing::Values(Way{"DesktopTerm", false, SIGTERM},
                                           Way{"DesktopInt", false, SIGINT},
                                           Way{"HeadlessTerm", true, SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeadlessScript, SavesPicturesOfACriteriaRecordAsAPngAndAPdfThatRender) {
    ::unsetenv("QT_QPA_PLATFORM");  // the headless program draws offscreen of itself
    const std::string png = dir() + "/kryteria.png", pdf = dir() + "/kryteria.pdf";
    Copy program({"--headless", "--port", "5", "--unit", "5"});
    program.send(
        "wait Wrakl_v01.comm 1 30000\n"
        "press Wrakl_v01.criteria\n"
        "wait criteria.entries rows=20 10000\n"
        "wait 1500\n"
        "click criteria.entries 2\n"
        "key criteria.entries enter\n"
        "wait criteria.currentGraph plots=5 30000\n"
        "wait idle\n"
        "read criteria.currentGraph\n"
        "press criteria.saveImage\n"
        "answer file " +
        png +
        "\n"
        "wait idle\n"
        "press criteria.saveImage\n"
        "answer file " +
        pdf +
        "\n"
        "wait idle\n"
        "quit\n");
    const int status = program.wait();
    const std::string out = program.output();
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_NE(out.find("value criteria.currentGraph plots=5"), std::string::npos) << out;
    EXPECT_EQ(out.find("Błąd zapisu obrazu"), std::string::npos) << out;

    // Both graphs one below the other, at twice their size on the panel.
    const PanelDef panel = criteriaPanelDefinition({});
    uint32_t width = 0, height = 0;
    for (const ControlDef& c : panel.controls)
        if (c.id == kRecCurrentGraph || c.id == kRecBinaryGraph) {
            width = std::max(width, uint32_t(c.rect.width));
            height += uint32_t(c.rect.height);
        }
    EXPECT_EQ(pngSize(png), std::make_pair(2 * width, 2 * height)) << out;
    // The PDF renders, and its texts are text: the record's axes and the binary traces.
    EXPECT_EQ(
        shell("pdftoppm -png -r 30 -singlefile '" + pdf + "' '" + dir() + "/strona' && echo ok"),
        "ok\n");
    EXPECT_GT(pngSize(dir() + "/strona.png").first, 0u);
    EXPECT_NE(shell("pdftotext '" + pdf + "' -").find("Binary9"), std::string::npos);
}
