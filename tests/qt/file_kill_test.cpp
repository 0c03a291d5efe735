// The real `wirak` executable killed outright (SIGKILL, as a laptop whose battery
// dies) at random moments while it saves a settings file, an event file and a
// criteria file again and again, hundreds of times: after each kill every file is
// either as it was or complete, never mixed or cut short, and the event file has
// lost at most the block being appended.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "registers/criteria_file_format.h"
#include "settings/settings_file.h"
#include "sim/simulator.h"

extern char** environ;

using namespace wirak;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr int kEvents = 6;             // events in the unit's ring: the event list is short
constexpr int kRoundsPerCopy = 400;    // save rounds in a script: more than a copy lives
constexpr int kEarthCurrentSlot = 10;  // the first protection setting of a settings file
constexpr const char* kReady = "value criteria.progress 100";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether a criteria file is a whole table of the record, as the program reads it.
bool wholeCriteriaFile(const std::string& text) {
    CriteriaFileImage image;
    std::string problem;
    return parseCriteriaFile(text, kFileGroups, &image, &problem) && text.size() >= 2 &&
           text.compare(text.size() - 2, 2, "\r\n") == 0;
}

// Where two texts part, with a few lines of each from there, for a failure message.
std::string firstDifference(const std::string& a, const std::string& b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    const size_t from = at < 200 ? 0 : at - 200;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at " + std::to_string(at) + ":\n" + a.substr(from, 400) +
           "\n----\n" + b.substr(from, 400);
}

// A copy of the program reading its actions from a script file; its standard
// output on a pipe.
class Copy {
  public:
    explicit Copy(const std::string& script) {
        int fromChild[2];
        EXPECT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
        const int in = ::open(script.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(in, 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in, 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        std::vector<std::string> words{WIRAK_EXECUTABLE, "--headless", "--port", "5",
                                       "--unit",         "5"};
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&pid_, WIRAK_EXECUTABLE, &actions, nullptr, argv.data(), environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in);
        ::close(fromChild[1]);
        out_ = fromChild[0];
    }
    ~Copy() {
        kill();
        ::close(out_);
    }

    // Reads the copy's output until a line holds `text`; false when it ended first.
    bool waitForLine(const std::string& text) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(out_, buffer, sizeof buffer)) > 0;) {
            seen_.append(buffer, static_cast<size_t>(n));
            if (seen_.find(text) != std::string::npos) return true;
        }
        return false;
    }
    const std::string& seen() const { return seen_; }

    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // Waits for a copy whose script ended; its exit status.
    int wait() {
        int status = -1;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string seen_;
};

class KilledWhileSaving : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/wirak-kill-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all);
        ::setenv("WIRAK_PORT_DIR", dir_.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        sim::Options options;
        options.units = {{.number = 5, .variant = 4, .name = "Slup"}};
        sim_ = std::make_unique<sim::Simulator>(std::move(options));
        std::string error;
        ASSERT_TRUE(sim_->start(&error)) << error;
        ASSERT_TRUE(sim_->linkPort(5, dir_.string(), &error)) << error;
        sim_->withUnit(0, [](sim::UnitState& u) {
            u.events.EventCount = kEvents;
            u.events.EventWrapped = false;
            return 0;
        });
    }
    void TearDown() override {
        sim_->stop();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    fs::path nst() const { return dir_ / "slup.nst"; }
    fs::path zdn() const { return dir_ / "slup.zdn"; }
    fs::path rkt() const { return dir_ / "slup.rkt"; }

    // Connects, reads the whole event register and transfers the first criteria
    // record, then says it is ready.
    std::string preparation() const {
        std::ostringstream s;
        s << "wait Wrakl_v01.comm 1 30000\n"
          << "press Wrakl_v01.events\n"
          << "wait events.list rows=" << 2 * kEvents << " 30000\n"
          << "press Wrakl_v01.criteria\n"
          << "wait 1200\n"  // the entries come in as the unit answers
          << "pick criteria.entries 0\n"
          << "key criteria.entries enter\n"
          << "wait criteria.progress 100 30000\n"
          << "read criteria.progress\n";
        return s.str();
    }
    // One round of saves: the settings with a new earth-fault current, then the
    // event list appended, then the criteria record. `replace` answers the
    // question whether to replace an existing file.
    std::string round(int earthCurrent, bool replace) const {
        std::ostringstream s;
        s << "set Wrakl_v01.earthCurrent " << earthCurrent << "\n"
          << "answer file " << nst().string() << "\n"
          << (replace ? "answer yes\n" : "") << "press Wrakl_v01.saveFile\n"
          << "answer file " << zdn().string() << "\n"
          << "press events.save\n"
          << "answer file " << rkt().string() << "\n"
          << (replace ? "answer yes\n" : "") << "press criteria.save\n";
        return s.str();
    }
    std::string writeScript(const std::string& name, const std::string& text) const {
        const fs::path path = dir_ / name;
        std::ofstream(path) << text;
        return path.string();
    }

    // The earth-fault current a settings file holds, or -1 when it is no whole file.
    static float earthCurrentOf(const std::string& bytes) {
        float slots[kSettingsSlots] = {};
        if (!readSettingsFileBytes(bytes, slots)) return -1;
        return slots[kEarthCurrentSlot];
    }

    fs::path dir_;
    std::unique_ptr<sim::Simulator> sim_;
};

}  // namespace

TEST_P(KilledWhileSaving, LeavesEveryFileAsItWasOrComplete) {
    // A first copy saves each file once and ends: the files as they start.
    {
        Copy first(
            writeScript("first", preparation() + round(1, false) + "press Wrakl_v01.exit\n"));
        ASSERT_TRUE(first.waitForLine(kReady)) << first.seen();
        EXPECT_EQ(first.wait(), 0);
    }
    const std::string block = readFile(zdn());   // the event list as one appended block
    const std::string record = readFile(rkt());  // every save writes this record again
    ASSERT_TRUE(wholeCriteriaFile(record));
    ASSERT_GT(block.size(), 100u);
    ASSERT_GT(record.size(), 1000u);
    ASSERT_EQ(earthCurrentOf(readFile(nst())), 1.0f);

    std::string script = preparation();
    for (int i = 0; i < kRoundsPerCopy; ++i) script += round(2 + i % 50, true);
    const std::string path = writeScript("saves", script);

    std::mt19937 random(static_cast<uint32_t>(GetParam()));
    size_t blocks = 1;
    int kills = 0;
    std::set<float> currentsSeen;
    const int copies = 30;
    for (int copy = 0; copy < copies; ++copy) {
        SCOPED_TRACE(copy);
        Copy c(path);
        ASSERT_TRUE(c.waitForLine(kReady)) << c.seen();
        // A round of three saves takes some tens of milliseconds: a kill within the
        // first half second falls anywhere in the first few rounds.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 500000));
        c.kill();
        ++kills;

        // The settings file: whole, with one of the values saved.
        const float current = earthCurrentOf(readFile(nst()));
        ASSERT_GE(current, 1.0f) << "the settings file is not whole after kill " << kills;
        currentsSeen.insert(current);
        // The criteria file: a whole table of the record, never a part of one.
        const std::string criteria = readFile(rkt());
        ASSERT_TRUE(wholeCriteriaFile(criteria))
            << "criteria file after kill " << kills << ": " << firstDifference(criteria, record);
        // The event file: what it held, and whole blocks after it.
        const std::string events = readFile(zdn());
        ASSERT_EQ(events.size() % block.size(), 0u) << "event file after kill " << kills;
        const size_t now = events.size() / block.size();
        ASSERT_GE(now, blocks) << "the event file lost blocks it held";
        for (size_t b = 0; b < now; ++b)
            ASSERT_EQ(events.compare(b * block.size(), block.size(), block), 0) << "block " << b;
        blocks = now;
    }
    EXPECT_EQ(kills, copies);
    // The kills fell at different moments: several settings versions were left.
    EXPECT_GE(currentsSeen.size(), 3u);
    EXPECT_GT(blocks, static_cast<size_t>(copies));
    std::printf("kills survived: %d, event blocks appended: %zu, settings versions left: %zu\n",
                kills, blocks - 1, currentsSeen.size());
}

INSTANTIATE_TEST_SUITE_P(Seeds, KilledWhileSaving, ::testing::Values(1, 2, 3, 4, 5, 6, 7, 8));
