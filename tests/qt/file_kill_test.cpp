// The real `wirak` executable killed outright (SIGKILL, as a laptop whose battery
// dies) at random moments while it saves a settings file, an event file, a
// criteria file and a COMTRADE pair again and again, hundreds of times: after each
// kill every file is either as it was or complete, never mixed or cut short, the
// event file has lost at most the block being appended, a .cfg stands only beside
// its own .dat, and no temporary is left but those of the copy just killed.
//
// And the same executable given a FIFO, a device that never ends (as /dev/zero)
// and a folder for every file it loads or saves: each is refused at once with a
// message naming it, and left as it was.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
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

    // Reads the copy's output until a line holds `text`; false when it ended first
    // or, with a limit, when the limit passed first.
    bool waitForLine(const std::string& text,
                     std::chrono::milliseconds limit = std::chrono::milliseconds::max()) {
        const auto deadline = limit == std::chrono::milliseconds::max()
                                  ? std::chrono::steady_clock::time_point::max()
                                  : std::chrono::steady_clock::now() + limit;
        char buffer[4096];
        while (seen_.find(text) == std::string::npos) {
            if (deadline != std::chrono::steady_clock::time_point::max()) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                pollfd p{out_, POLLIN, 0};
                if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                    return false;
            }
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0) return false;
            seen_.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    pid_t pid() const { return pid_; }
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

// The simulated unit on a port of the test's own, and a folder for the files.
class ProgramOnSim : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/wirak-kill-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all);
        ::setenv("WIRAK_PORT_DIR", dir_.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
        // The program keeps its preferences and its log in folders of the case's own.
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
        // An empty one, as a user has after a first run: nothing said about it.
        std::filesystem::create_directories(dir_ / "config" / "wirak");
        std::ofstream(dir_ / "config" / "wirak" / "wirak.conf") << "";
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
          << "wait criteria.currentGraph plots=5 30000\n"  // the transfer has ended
          << "read criteria.progress\n";
        return s.str();
    }
    std::string writeScript(const std::string& name, const std::string& text) const {
        const fs::path path = dir_ / name;
        std::ofstream(path) << text;
        return path.string();
    }

    fs::path dir_;
    std::unique_ptr<sim::Simulator> sim_;
};

// What a kill left of the COMTRADE pair.
enum class PairLeft { Ascii, Binary, DataWithoutHeader, Mixed };
void PrintTo(PairLeft p, std::ostream* out) {
    static const char* const kNames[] = {"an ASCII pair", "a BINARY pair", "a .dat without .cfg",
                                         "a .cfg beside a foreign .dat"};
    *out << kNames[static_cast<int>(p)];
}

class KilledWhileSaving : public ProgramOnSim, public ::testing::WithParamInterface<int> {
  protected:
    fs::path nst() const { return dir_ / "slup.nst"; }
    fs::path zdn() const { return dir_ / "slup.zdn"; }
    fs::path rkt() const { return dir_ / "slup.rkt"; }
    fs::path cfg() const { return dir_ / "slup.cfg"; }
    fs::path dat() const { return dir_ / "slup.dat"; }

    // One round of saves: the settings with a new earth-fault current, then the
    // event list appended, then the criteria record, then the record as a
    // COMTRADE pair in ASCII or BINARY. `replace` answers the question whether to
    // replace an existing file.
    std::string round(int earthCurrent, bool replace, bool binary) const {
        std::ostringstream s;
        s << "set Wrakl_v01.earthCurrent " << earthCurrent << "\n"
          << "answer file " << nst().string() << "\n"
          << (replace ? "answer yes\n" : "") << "press Wrakl_v01.saveFile\n"
          << "answer file " << zdn().string() << "\n"
          << "press events.save\n"
          << "answer file " << rkt().string() << "\n"
          << (replace ? "answer yes\n" : "") << "press criteria.save\n"
          << "press criteria.exportComtrade\n"
          << "pick comtrade.format " << (binary ? 1 : 0) << "\n"
          << "answer file " << cfg().string() << "\n"
          << (replace ? "answer yes\n" : "") << "press comtrade.save\n";
        return s.str();
    }

    // The earth-fault current a settings file holds, or -1 when it is no whole file.
    static float earthCurrentOf(const std::string& bytes) {
        float slots[kSettingsSlots] = {};
        if (!readSettingsFileBytes(bytes, slots)) return -1;
        return slots[kEarthCurrentSlot];
    }

    // The pair as it stands, against the two whole pairs the record gives.
    PairLeft pairLeft() const {
        const std::string data = readFile(dat());
        const bool asciiData = data == asciiDat_, binaryData = data == binaryDat_;
        if (!fs::exists(cfg()))
            return asciiData || binaryData ? PairLeft::DataWithoutHeader : PairLeft::Mixed;
        const std::string header = readFile(cfg());
        if (header == asciiCfg_ && asciiData) return PairLeft::Ascii;
        if (header == binaryCfg_ && binaryData) return PairLeft::Binary;
        return PairLeft::Mixed;
    }

    // Temporaries in the folder (".NAME.tmpPID.N"), but those of process `except`.
    std::vector<std::string> temporaries(pid_t except = 0) const {
        std::vector<std::string> found;
        const std::string own = ".tmp" + std::to_string(except) + ".";
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string name = e.path().filename().string();
            if (name[0] == '.' && name.find(".tmp") != std::string::npos &&
                name.find(own) == std::string::npos)
                found.push_back(name);
        }
        return found;
    }

    std::string asciiCfg_, asciiDat_, binaryCfg_, binaryDat_;
};

// A special path in place of a file, kept as it was.
struct Special {
    const char* kind;
    fs::file_type type;
};
constexpr Special kSpecials[] = {{"fifo", fs::file_type::fifo},
                                 {"zero", fs::file_type::character},
                                 {"folder", fs::file_type::directory}};

// Every place the program loads or saves a file: the file's extension and the
// operator's steps with PATH where the file dialog's answer goes.
struct FileAction {
    const char* name;
    const char* extension;
    const char* steps;
};
constexpr FileAction kFileActions[] = {
    {"settings load", "nst", "answer file PATH\npress Wrakl_v01.loadFile\n"},
    {"settings save", "nst", "answer file PATH\nanswer yes\npress Wrakl_v01.saveFile\n"},
    {"event file save", "zdn", "answer file PATH\npress events.save\n"},
    {"CSV export", "csv", "answer file PATH\nanswer yes\npress events.exportCsv\n"},
    {"criteria save", "rkt", "answer file PATH\nanswer yes\npress criteria.save\n"},
    {"COMTRADE export", "cfg",
     "press criteria.exportComtrade\nanswer file PATH\nanswer yes\npress comtrade.save\n"
     "press comtrade.cancel\n"},
    {"criteria load", "rkt",
     "press criteria.openFile\nanswer file PATH\npress criteriaFile.open\n"
     "press criteriaFile.close\n"},
    {"firmware update", "hex", "answer file PATH\npress Wrakl_v01.firmware\n"},
    {"flash check", "hex", "answer file PATH\npress Wrakl_v01.verifyFlash\n"},
};

class SpecialFilesChosen : public ProgramOnSim {
  protected:
    fs::path special(const Special& s, const FileAction& a) const {
        std::string name = std::string(s.kind) + "-" + a.name + "." + a.extension;
        for (char& c : name)
            if (c == ' ') c = '-';
        return dir_ / "special" / name;
    }
    // Makes the path: a FIFO, a device like /dev/zero of the test's own (or a link
    // to the system's, which a user without the right to make one cannot replace),
    // or a folder.
    void make(const Special& s, const fs::path& path) const {
        if (s.type == fs::file_type::fifo) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        } else if (s.type == fs::file_type::character) {
            if (::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 5)) != 0)
                fs::create_symlink("/dev/zero", path);
        } else {
            fs::create_directory(path);
        }
    }
};

// The message line of the copy's output that names `path`; empty when none does.
std::string messageNaming(const std::string& output, const std::string& path) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("popup message", 0) == 0 && line.find(path) != std::string::npos)
            return line;
    return {};
}

}  // namespace

TEST_P(KilledWhileSaving, LeavesEveryFileAsItWasOrComplete) {
    // A first copy saves each file once, the pair in ASCII, and ends: the files as
    // they start. A second one saves the pair in BINARY: the two whole pairs the
    // record gives.
    {
        Copy first(writeScript("first",
                               preparation() + round(1, false, false) +
                                   // the earth-fault current was set and not written
                                   "answer yes\npress Wrakl_v01.exit\n"));
        ASSERT_TRUE(first.waitForLine(kReady)) << first.seen();
        EXPECT_EQ(first.wait(), 0);
    }
    asciiCfg_ = readFile(cfg());
    asciiDat_ = readFile(dat());
    {
        Copy binary(writeScript("binary", preparation() + "press criteria.exportComtrade\n" +
                                              "pick comtrade.format 1\nanswer file " +
                                              cfg().string() + "\nanswer yes\n" +
                                              "press comtrade.save\npress Wrakl_v01.exit\n"));
        ASSERT_TRUE(binary.waitForLine(kReady)) << binary.seen();
        EXPECT_EQ(binary.wait(), 0);
    }
    binaryCfg_ = readFile(cfg());
    binaryDat_ = readFile(dat());
    ASSERT_NE(asciiCfg_.find("\r\nASCII\r\n"), std::string::npos) << asciiCfg_;
    ASSERT_NE(binaryCfg_.find("\r\nBINARY\r\n"), std::string::npos) << binaryCfg_;
    ASSERT_NE(asciiDat_, binaryDat_);

    const std::string block = readFile(zdn());   // the event list as one appended block
    const std::string record = readFile(rkt());  // every save writes this record again
    ASSERT_TRUE(wholeCriteriaFile(record));
    ASSERT_GT(block.size(), 100u);
    ASSERT_GT(record.size(), 1000u);
    ASSERT_EQ(earthCurrentOf(readFile(nst())), 1.0f);

    std::string script = preparation();
    for (int i = 0; i < kRoundsPerCopy; ++i) script += round(2 + i % 50, true, i % 2 == 1);
    const std::string path = writeScript("saves", script);

    std::mt19937 random(static_cast<uint32_t>(GetParam()));
    size_t blocks = 1;
    int kills = 0;
    std::set<float> currentsSeen;
    std::map<PairLeft, int> pairs;
    size_t temporariesLeft = 0;  // of the copy just killed, at most
    const int copies = 30;
    for (int copy = 0; copy < copies; ++copy) {
        SCOPED_TRACE(copy);
        Copy c(path);
        ASSERT_TRUE(c.waitForLine(kReady)) << c.seen();
        // A round of four saves takes some tens of milliseconds: a kill within the
        // first half second falls anywhere in the first few rounds.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 500000));
        const pid_t killed = c.pid();
        c.kill();
        ++kills;

        // The settings file: whole, with one of the values saved.
        const float current = earthCurrentOf(readFile(nst()));
        ASSERT_GE(current, 1.0f) << "the settings file is not whole after kill " << kills << ": "
                                 << readFile(nst()).size() << " bytes";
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
        // The COMTRADE pair: a .cfg only beside its own .dat.
        const PairLeft left = pairLeft();
        ++pairs[left];
        ASSERT_NE(left, PairLeft::Mixed) << "the .cfg beside a foreign .dat after kill " << kills;
        // The next copy's script answers the question whether to replace the .cfg:
        // a pair is put back for it to replace.
        if (left == PairLeft::DataWithoutHeader) {
            std::ofstream(dat(), std::ios::binary) << asciiDat_;
            std::ofstream(cfg(), std::ios::binary) << asciiCfg_;
        }
        // Earlier copies' temporaries were removed by this copy's saves.
        const std::vector<std::string> stale = temporaries(killed);
        ASSERT_TRUE(stale.empty()) << "after kill " << kills << ": " << stale.front();
        temporariesLeft = std::max(temporariesLeft, temporaries().size());
    }
    EXPECT_EQ(kills, copies);
    // The kills fell at different moments: several settings versions were left.
    EXPECT_GE(currentsSeen.size(), 3u);
    EXPECT_GT(blocks, static_cast<size_t>(copies));
    std::printf("| seed | kills | settings versions left | event blocks appended | ");
    std::printf(
        "ASCII pairs | BINARY pairs | .dat without .cfg | mixed | temporaries of the killed copy, "
        "at most |\n");
    std::printf("| %d | %d | %zu | %zu | %d | %d | %d | %d | %zu |\n", GetParam(), kills,
                currentsSeen.size(), blocks - 1, pairs[PairLeft::Ascii], pairs[PairLeft::Binary],
                pairs[PairLeft::DataWithoutHeader], pairs[PairLeft::Mixed], temporariesLeft);
}

INSTANTIATE_TEST_SUITE_P(Seeds, KilledWhileSaving, ::testing::Values(1, 2, 3, 4, 5, 6, 7, 8));

TEST_F(SpecialFilesChosen, EachIsRefusedAtOnceWithAMessageNamingItAndLeftAsItWas) {
    fs::create_directory(dir_ / "special");
    std::printf("| file | FIFO | device (/dev/zero) | folder |\n|---|---|---|---|\n");
    std::map<std::string, std::string> outcome;  // "kind action" -> what happened
    for (const Special& s : kSpecials) {
        SCOPED_TRACE(s.kind);
        std::string script = preparation();
        for (const FileAction& a : kFileActions) {
            make(s, special(s, a));
            std::string steps = a.steps;
            steps.replace(steps.find("PATH"), 4, special(s, a).string());
            script += steps;
        }
        script += "press Wrakl_v01.exit\n";
        Copy c(writeScript(std::string("special-") + s.kind, script));
        // Each refusal is at once; a copy stuck in an open() or in an endless
        // read never ends, and is killed.
        const bool ended = c.waitForLine("exit 0", std::chrono::seconds(120));
        if (!ended) c.kill();
        EXPECT_TRUE(ended) << "the copy hangs: "
                           << c.seen().substr(c.seen().size() > 2000 ? c.seen().size() - 2000 : 0);
        for (const FileAction& a : kFileActions) {
            const fs::path path = special(s, a);
            const std::string message = messageNaming(c.seen(), path.string());
            EXPECT_FALSE(message.empty()) << a.name << ": no message names " << path;
            EXPECT_EQ(fs::symlink_status(path).type() == fs::file_type::symlink
                          ? fs::status(path).type()
                          : fs::symlink_status(path).type(),
                      s.type)
                << a.name;
            outcome[std::string(s.kind) + " " + a.name] = !message.empty() ? "refused"
                                                          : ended          ? "no message"
                                                                           : "hung";
        }
    }
    // Nothing was written beside the special paths: no .dat of the pair, no temporary.
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir_ / "special")) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, std::size(kSpecials) * std::size(kFileActions));
    for (const auto& e : fs::directory_iterator(dir_ / "special")) {
        if (fs::is_directory(fs::symlink_status(e.path()))) {
            EXPECT_TRUE(fs::is_empty(e.path())) << e.path();
        }
    }
    for (const FileAction& a : kFileActions)
        std::printf("| %s (.%s) | %s | %s | %s |\n", a.name, a.extension,
                    outcome[std::string("fifo ") + a.name].c_str(),
                    outcome[std::string("zero ") + a.name].c_str(),
                    outcome[std::string("folder ") + a.name].c_str());
}
