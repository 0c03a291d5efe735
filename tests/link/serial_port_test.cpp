// The serial port over pseudo-terminals: each test makes its own pty pairs,
// links the slaves as comN in a port directory of its own and plays the unit
// (or the cable) on the master side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "link/ERROR.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "link/RS_Radio.h"
#include "link/WRITER.h"
#include "link/port_error_detail.h"
#include "support/hex.h"

extern char** environ;

using namespace wirak;
using namespace wirak::test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Generous: the machine may be a loaded two-core one running sanitizers.
constexpr auto kDeadline = std::chrono::seconds(30);
const std::string kSelfTest = "1234567890ABCDEFGHIJabcdefghij1234";

struct Box {
    std::string caption, text;
    bool operator==(const Box&) const = default;
};
void PrintTo(const Box& b, std::ostream* os) {
    *os << b.caption << ": " << ::testing::PrintToString(b.text);
}

std::mutex recordMutex;  // guards errors and boxes; the link's threads report into them
std::vector<Box> errors;
std::vector<Box> boxes;

// A gate that behaves as the engine's does on a first failure: it marks the
// port failing and reports (or, here, suppresses when told to).
std::atomic<int> gateCalls{0};
std::atomic<bool> gateAllows{true};
bool testGate(int) {
    ++gateCalls;
    PortFailing = 1;
    return gateAllows;
}

bool waitUntil(const std::function<bool()>& condition) {
    const auto end = Clock::now() + kDeadline;
    while (!condition()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// What another copy's "errors" answer says for the reporter's messages.
std::string copyErrors(const std::vector<std::string>& texts) {
    std::string line = "errors";
    for (const std::string& text : texts) {
        line += " Error: ";
        for (char c : text) line += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
    }
    return line;
}

// The first n words of a line.
std::string firstWords(const std::string& line, int n) {
    size_t end = 0;
    for (int i = 0; i < n && end != std::string::npos; ++i) end = line.find(' ', end + (i > 0));
    return line.substr(0, end);
}

// A user who is not root, for copies of the program that must be one: nobody
// when this process is root, else this process's own user. The copy gets its
// own lock folder, as a copy of another user has.
struct PlainUser {
    uid_t uid;
    gid_t gid;
    fs::path runtime;
};

const std::string kBusy =
    "Error 16: Komputer nie posiada portu szeregowego o ponanym numerze. Zmien port na "
    "inny!.\n\rDevice or resource busy\r\n";

// The line under an open error: the device tried, as the port directory leads to it.
std::string triedLine(int port) {
    const fs::path entry = fs::path(std::getenv("WIRAK_PORT_DIR")) / ("com" + std::to_string(port));
    return "Urządzenie: " + entry.string() + " -> " + fs::read_symlink(entry).string() + "\r\n";
}

class SerialPort : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/wirak-port-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root = tmpl;
        fs::create_directories(root / "ports");
        fs::create_directories(root / "run");
        ::setenv("WIRAK_PORT_DIR", (root / "ports").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        // Each case starts with no report recorded and the link's flags as a fresh
        // process has them.
        {
            std::lock_guard lock(recordMutex);
            errors.clear();
            boxes.clear();
        }
        WriteAllowed = 1;
        PortFailing = 0;
        setErrorMessageSink([](const std::string& caption, const std::string& text) {
            std::lock_guard lock(recordMutex);
            errors.push_back({caption, text});
        });
        setLinkBoxSink([](const std::string& caption, const std::string& text) {
            std::lock_guard lock(recordMutex);
            boxes.push_back({caption, text});
        });
    }

    void TearDown() override {
        CloseCommPort();
        for (int m : masters)
            if (m >= 0) ::close(m);
        setPortErrorGateHook(nullptr);
        setErrorMessageSink(nullptr);
        setLinkBoxSink(nullptr);
        fs::remove_all(root);
    }

    fs::path portEntry(int port) { return root / "ports" / ("com" + std::to_string(port)); }

    // A pseudo-terminal whose slave is port n, the slave given to user when
    // there is one. Returns the master, which this process keeps open: the
    // device outlives every copy's close, as it does behind the simulator.
    int makePty(int port, const PlainUser* user = nullptr) {
        const int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(m, 0);
        EXPECT_EQ(::grantpt(m), 0);
        EXPECT_EQ(::unlockpt(m), 0);
        if (user) {
            EXPECT_EQ(::chown(::ptsname(m), user->uid, user->gid), 0);
        }
        fs::create_symlink(::ptsname(m), portEntry(port));
        masters.push_back(m);
        return m;
    }

    // The user who is not root, with a way to the port directory and a lock
    // folder of its own.
    PlainUser plainUser() {
        const bool asRoot = ::geteuid() == 0;
        PlainUser user{asRoot ? 65534u : ::getuid(), asRoot ? 65534u : ::getgid(),
                       root / "run-plain"};
        fs::create_directories(user.runtime);
        EXPECT_EQ(::chown(user.runtime.c_str(), user.uid, user.gid), 0);
        EXPECT_EQ(::chmod(root.c_str(), 0755), 0);  // mkdtemp made it for this user only
        return user;
    }

    // The terminal settings of this process's open port.
    static std::string portSettings() {
        termios t{};
        EXPECT_EQ(::tcgetattr(ttyInfo.fd, &t), 0);
        return std::to_string(t.c_iflag) + " " + std::to_string(t.c_oflag) + " " +
               std::to_string(t.c_cflag) + " " + std::to_string(t.c_lflag) + " " +
               std::to_string(::cfgetospeed(&t));
    }

    // The cable is pulled out: the program's side hangs up.
    void pullOut(int m) {
        ::close(m);
        std::replace(masters.begin(), masters.end(), m, -1);
    }

    // The next n bytes the program sent (fewer only if the deadline passed).
    Bytes readMaster(int m, size_t n) {
        Bytes got;
        const auto end = Clock::now() + kDeadline;
        while (got.size() < n && Clock::now() < end) {
            pollfd p{m, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            uint8_t buf[256];
            const ssize_t k = ::read(m, buf, std::min(sizeof buf, n - got.size()));
            if (k > 0) got.insert(got.end(), buf, buf + k);
        }
        return got;
    }

    bool masterQuiet(int m) {
        pollfd p{m, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }

    void writeMaster(int m, const Bytes& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t k = ::write(m, bytes.data() + done, bytes.size() - done);
            if (k > 0) done += static_cast<size_t>(k);
        }
    }

    std::vector<std::string> lockFiles() {
        std::vector<std::string> names;
        if (fs::exists(root / "run" / "wirak"))
            for (const auto& e : fs::directory_iterator(root / "run" / "wirak"))
                names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::vector<Box> recordedErrors() {
        std::lock_guard lock(recordMutex);
        return errors;
    }
    static std::vector<Box> recordedBoxes() {
        std::lock_guard lock(recordMutex);
        return boxes;
    }
    static void forgetRecords() {
        std::lock_guard lock(recordMutex);
        errors.clear();
        boxes.clear();
    }

    // A joined thread may linger in /proc for a moment after its join returns.
    static bool noLinkThreadsLeft() {
        return waitUntil([] { return linkThreads() == 0; });
    }

    // Reader and writer threads of the link in this process.
    static int linkThreads() {
        int n = 0;
        for (const auto& task : fs::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            if (name == kReaderThreadName || name == kWriterThreadName) ++n;
        }
        return n;
    }

    fs::path root;
    std::vector<int> masters;
};

// Another copy of the program (tests/link/second_copy.cpp) driven over pipes;
// it runs as this process's user, or as the given one with its lock folder.
class SecondCopy {
  public:
    explicit SecondCopy(int port, const PlainUser* user = nullptr) {
        int toChild[2], fromChild[2];
        EXPECT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        std::vector<std::string> args = {WIRAK_SECOND_COPY, std::to_string(port)};
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (!user || std::string(*e).rfind("XDG_RUNTIME_DIR=", 0) != 0) env.push_back(*e);
        if (user) {
            args.push_back(std::to_string(user->uid));
            args.push_back(std::to_string(user->gid));
            env.push_back("XDG_RUNTIME_DIR=" + user->runtime.string());
        }
        std::vector<char*> argv = pointers(args), envp = pointers(env);
        EXPECT_EQ(
            ::posix_spawn(&pid_, WIRAK_SECOND_COPY, &actions, nullptr, argv.data(), envp.data()),
            0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
    }
    ~SecondCopy() {
        ::close(in_);
        ::close(out_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }

    // Sends one command and returns the copy's one-line answer.
    std::string ask(const std::string& command) {
        const std::string line = command + "\n";
        EXPECT_EQ(::write(in_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        std::string answer;
        const auto end = Clock::now() + kDeadline;
        while (Clock::now() < end) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char c = 0;
            if (::read(out_, &c, 1) != 1 || c == '\n') break;
            answer += c;
        }
        return answer;
    }

    // Tells the copy to end at once; returns its wait status.
    int quit() {
        const std::string line = "quit\n";
        EXPECT_EQ(::write(in_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        int status = -1;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

    // The copy crashes: it ends without closing anything.
    void crash() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    static std::vector<char*> pointers(std::vector<std::string>& strings) {
        std::vector<char*> p;
        for (std::string& s : strings) p.push_back(s.data());
        p.push_back(nullptr);
        return p;
    }

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
};

}  // namespace

TEST_F(SerialPort, OpensWithTheSelfTestAndSendsQueuedFramesFrontFirst) {
    const int m = makePty(3);
    ASSERT_TRUE(OpenCommPort(3));
    EXPECT_EQ(readMaster(m, kSelfTest.size()), bytesOf(kSelfTest));
    EXPECT_TRUE(ttyInfo.connected);
    EXPECT_TRUE(ttyInfo.isVirtual);
    EXPECT_EQ(WriteAllowed, 1u);
    EXPECT_EQ(linkThreads(), 2);

    adres_urzadzenia = 9;
    uint8_t status[kFrameImageSize], settings[kFrameImageSize], retry[kFrameImageSize];
    const size_t statusLen = assembleRequestFrame(0x0E, status);
    const uint8_t bank = 1;
    ASSERT_TRUE(AppendToRequest(&bank, 1));
    const size_t settingsLen = assembleRequestFrame(0x01, settings);
    const size_t retryLen = assembleRequestFrame(0x06, retry);

    // While writing is not allowed, each wake of the writer leaves the list alone.
    WriteAllowed = 0;
    const uint32_t misses = writerPermissionMisses();
    ASSERT_TRUE(WriterAddNewNodeTimeout(WriteRequestKind::Block, statusLen, status, 5));
    ASSERT_TRUE(waitUntil([&] { return writerPermissionMisses() == misses + 1; }));
    EXPECT_TRUE(masterQuiet(m));
    ASSERT_TRUE(WriterAddNewNodeTimeout(WriteRequestKind::Block, settingsLen, settings, 5));
    ASSERT_TRUE(waitUntil([&] { return writerPermissionMisses() == misses + 2; }));
    EXPECT_TRUE(masterQuiet(m));

    // Allowed again, the next request (at the front) wakes it and all three go out.
    WriteAllowed = 1;
    ASSERT_TRUE(WriterAddFirstNodeTimeout(WriteRequestKind::Block, retryLen, retry, 5));
    EXPECT_EQ(readMaster(m, retryLen + statusLen + settingsLen),
              Bytes(retry, retry + retryLen) + Bytes(status, status + statusLen) +
                  Bytes(settings, settings + settingsLen));
    EXPECT_EQ(WriteAllowed, 0u);  // the writer took the permission
    EXPECT_EQ(recordedErrors(), std::vector<Box>{});
}

// The open waits for the writer to make its pool, then pauses once before its
// self-test. The writer says when the pool is made, so the open does not find it
// missing at a first look and sleep a second pause.
TEST_F(SerialPort, AnOpenPausesOnceForTheWriterAndNoMore) {
    const int m = makePty(3);
    std::vector<Clock::duration> opens;
    for (int i = 0; i < 7; ++i) {
        const auto t0 = Clock::now();
        ASSERT_TRUE(OpenCommPort(3));
        opens.push_back(Clock::now() - t0);
        EXPECT_EQ(readMaster(m, kSelfTest.size()), bytesOf(kSelfTest));
        ASSERT_TRUE(CloseCommPort());
    }
    // An open that looked for the pool before the writer had made it slept a
    // second pause: 200 ms at the least, and most opens did. With one pause an
    // open would have to wait 100 ms for the writer to start to take as long.
    std::sort(opens.begin(), opens.end());
    EXPECT_GE(opens.front(), std::chrono::milliseconds(100));
    EXPECT_LT(opens.back(), std::chrono::milliseconds(200));
}

TEST_F(SerialPort, BytesFromTheLineReachTheSynchroniser) {
    const int m = makePty(7);
    ASSERT_TRUE(OpenCommPort(7));
    readMaster(m, kSelfTest.size());
    adres_urzadzenia = 0x21;
    const uint32_t badBefore = ASC1_blad_crc32;

    // Noise, then an answer long enough to take several reads.
    Bytes payload(40);
    std::iota(payload.begin(), payload.end(), uint8_t{1});
    writeMaster(m, hex("AA F0 0F 00") + unitFrame(0x21, 0x0E, payload));
    ASSERT_TRUE(GoodFrameEvent.wait(30000));
    EXPECT_EQ(ASC1_odebrano_ramke, 1u);
    EXPECT_EQ(Bytes(ASC1_receive_bufor + 1, ASC1_receive_bufor + 42), Bytes{0x0E} + payload);

    // As before the next transmission; then an answer with a spoilt CRC.
    resetReceiver();
    Bytes spoilt = unitFrame(0x21, 0x0E, hex("01 02"));
    spoilt.back() ^= 0x5A;
    writeMaster(m, spoilt);
    ASSERT_TRUE(BadFrameEvent.wait(30000));
    EXPECT_EQ(ASC1_blad_crc32, badBefore + 1);
    EXPECT_EQ(ASC1_odebrano_ramke, 0u);
}

TEST_F(SerialPort, APortThatCannotBeOpenedIsRefusedAndLeavesNothingBehind) {
    fs::create_symlink(root / "unplugged", portEntry(4));  // a link left behind by a converter
    fs::create_symlink("/dev/null", portEntry(5));         // a device that is no serial port
    // A network port whose host name does not resolve (.invalid never does): the
    // box names the host and gives the resolver's own reason, whichever it is here.
    fs::create_symlink("rfc2217://nosuchhost.invalid:2217", portEntry(6));
    addrinfo* found = nullptr;
    const int resolved = ::getaddrinfo("nosuchhost.invalid", "2217", nullptr, &found);
    ASSERT_NE(resolved, 0);
    const std::string refusal =
        "Komputer nie posiada portu szeregowego o ponanym numerze. Zmien port na inny!";
    const struct {
        int port;
        std::string text;
    } cases[] = {
        // Each with the line of what was tried under the text.
        {150, "Error 2: " + refusal + ".\n\rNo such file or directory\r\n" +
                  "Urządzenie: brak (port 150 nie ma wpisu com150 w " + (root / "ports").string() +
                  ")\r\n"},  // no entry, no default device
        {4, "Error 2: " + refusal + ".\n\rNo such file or directory\r\n" + "Urządzenie: " +
                portEntry(4).string() + " -> " + (root / "unplugged").string() + "\r\n"},
        {5, "Error 25: " + refusal + ".\n\rInappropriate ioctl for device\r\n" +
                "Urządzenie: " + portEntry(5).string() + " -> /dev/null\r\n"},
        {6,
         "Nie można odnaleźć w sieci komputera o nazwie \"nosuchhost.invalid\". Zmień port "
         "na inny!.\n\r" +
             std::string(::gai_strerror(resolved)) + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        forgetRecords();
        EXPECT_FALSE(OpenCommPort(c.port));
        EXPECT_EQ(recordedErrors(), (std::vector<Box>{{"Error", c.text}}));
        EXPECT_EQ(recordedBoxes(), std::vector<Box>{});
        EXPECT_FALSE(ttyInfo.connected);
        EXPECT_TRUE(noLinkThreadsLeft());
        EXPECT_EQ(lockFiles(), std::vector<std::string>{});
    }
}

TEST_F(SerialPort, ASecondCopyGetsNumberOneAndAnEndedOrCrashedCopyFreesItsNumber) {
    makePty(1);
    const int secondsLine = makePty(2);
    ASSERT_TRUE(OpenCommPort(1));
    EXPECT_EQ(instanceNumber(), 0);
    EXPECT_EQ(queueMutex().name(), "WskaznikMiejscaiSendQue");
    EXPECT_EQ(halfDuplexMutex().name(), "HalfDuplexRS");

    SecondCopy copy(2);
    EXPECT_EQ(copy.ask("open"), "open 1 1 WskaznikMiejscaiSendQue1 HalfDuplexRS1");
    EXPECT_EQ(readMaster(secondsLine, kSelfTest.size()), bytesOf(kSelfTest));
    EXPECT_EQ(lockFiles(), (std::vector<std::string>{"HalfDuplexRS.lock", "HalfDuplexRS1.lock",
                                                     "WskaznikMiejscaiSendQue.lock",
                                                     "WskaznikMiejscaiSendQue1.lock"}));

    // This copy closes; the other, reopening, gets the lower number.
    EXPECT_TRUE(CloseCommPort());
    EXPECT_EQ(copy.ask("close"), "closed 1");
    EXPECT_EQ(copy.ask("open"), "open 1 0 WskaznikMiejscaiSendQue HalfDuplexRS");

    // It crashes holding number 0: the number is free again at once.
    copy.crash();
    ASSERT_TRUE(OpenCommPort(1));
    EXPECT_EQ(instanceNumber(), 0);
    EXPECT_EQ(recordedErrors(), std::vector<Box>{});
}

TEST_F(SerialPort, ACopyThatEndsWithItsPortOpenClosesItOnTheWayOut) {
    const int line = makePty(2);
    SecondCopy copy(2);
    EXPECT_EQ(copy.ask("open"), "open 1 0 WskaznikMiejscaiSendQue HalfDuplexRS");
    readMaster(line, kSelfTest.size());
    EXPECT_EQ(lockFiles().size(), 2u);
    const int status = copy.quit();
    ASSERT_TRUE(WIFEXITED(status)) << status;  // its threads did not outlive it
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(lockFiles(), std::vector<std::string>{});
}

TEST_F(SerialPort, APortInUseIsRefusedAsBusyToEveryOtherCopyAndIsFreeAgainAfterItsClose) {
    const PlainUser plain = plainUser();
    const int line = makePty(2, &plain);
    for (bool otherIsPlain : {false, true}) {
        SCOPED_TRACE(otherIsPlain ? "the other copy's user is not root" : "one user");
        forgetRecords();
        ASSERT_TRUE(OpenCommPort(2));
        EXPECT_EQ(readMaster(line, kSelfTest.size()), bytesOf(kSelfTest));
        const std::string settings = portSettings();

        // Refused before it touches anything: no settings, no self-test.
        SecondCopy copy(2, otherIsPlain ? &plain : nullptr);
        EXPECT_EQ(firstWords(copy.ask("open"), 2), "open 0");
        EXPECT_EQ(copy.ask("errors"), copyErrors({kBusy + triedLine(2)}));
        EXPECT_EQ(portSettings(), settings);
        EXPECT_TRUE(masterQuiet(line));

        // Closed here, the port opens there (nothing of this copy's hold is left
        // on the device), and this copy is the one refused now.
        EXPECT_TRUE(CloseCommPort());
        EXPECT_EQ(firstWords(copy.ask("open"), 2), "open 1");
        EXPECT_EQ(copy.ask("errors"), "errors");
        EXPECT_EQ(readMaster(line, kSelfTest.size()), bytesOf(kSelfTest));
        EXPECT_FALSE(OpenCommPort(2));
        EXPECT_EQ(recordedErrors(), (std::vector<Box>{{"Error", kBusy + triedLine(2)}}));
        EXPECT_EQ(copy.ask("close"), "closed 1");
        EXPECT_EQ(lockFiles(), std::vector<std::string>{});
    }
}

TEST_F(SerialPort, ACopyKilledWithItsPortOpenLeavesThePortFreeForTheNextCopy) {
    const PlainUser plain = plainUser();
    const int line = makePty(3, &plain);
    for (bool nextIsPlain : {false, true}) {
        SCOPED_TRACE(nextIsPlain ? "the next copy's user is not root" : "one user");
        SecondCopy killed(3);
        EXPECT_EQ(firstWords(killed.ask("open"), 2), "open 1");
        EXPECT_EQ(readMaster(line, kSelfTest.size()), bytesOf(kSelfTest));
        killed.crash();  // no close: its settings stay on the device

        if (nextIsPlain) {
            SecondCopy next(3, &plain);
            EXPECT_EQ(firstWords(next.ask("open"), 2), "open 1");
            EXPECT_EQ(next.ask("errors"), "errors");
            EXPECT_EQ(readMaster(line, kSelfTest.size()), bytesOf(kSelfTest));
            EXPECT_EQ(next.ask("close"), "closed 1");
        } else {
            forgetRecords();
            EXPECT_TRUE(OpenCommPort(3));
            EXPECT_EQ(recordedErrors(), std::vector<Box>{});
            EXPECT_EQ(readMaster(line, kSelfTest.size()), bytesOf(kSelfTest));
            EXPECT_TRUE(CloseCommPort());
        }
    }
}

TEST(InstanceTitle, TheSuffixIsAddedOnceAndThenItsNumberReplaced) {
    const struct {
        const char* title;
        int k;
        bool firstTime;
        const char* expected;
    } cases[] = {
        {"Wirak", 0, true, "Wirak"},  // the first copy keeps its title
        {"Wirak", 1, true, "Wirak (2)"},
        {"Wirak (2)", 2, false, "Wirak (3)"},  // a later open replaces "2)"
        {"Wirak (3)", 0, false, "Wirak (3)"},  // number 0 later on changes nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(instanceTitle(c.title, c.k, c.firstTime), c.expected) << c.title << " k=" << c.k;
}

TEST_F(SerialPort, ClosingAPortThatIsNotOpenDoesNothing) {
    EXPECT_FALSE(CloseCommPort());
    EXPECT_FALSE(BreakDownCommPort());

    makePty(6);
    ASSERT_TRUE(OpenCommPort(6));
    EXPECT_TRUE(CloseCommPort());
    EXPECT_FALSE(CloseCommPort());
    EXPECT_EQ(LinkSuspended, 1u);
    EXPECT_EQ(recordedErrors(), std::vector<Box>{});
    EXPECT_EQ(recordedBoxes(), std::vector<Box>{});
    EXPECT_TRUE(noLinkThreadsLeft());
    EXPECT_EQ(lockFiles(), std::vector<std::string>{});

    // Nothing can be queued for a port that is not open.
    const uint8_t frame[19] = {};
    EXPECT_FALSE(WriterAddNewNodeTimeout(WriteRequestKind::Block, sizeof frame, frame, 1));
    EXPECT_EQ(recordedErrors(),
              (std::vector<Box>{{"Error",
                                 "Error 9: Błąd dopisania do kolejki wysyłania. Zrestartuj "
                                 "Windows!.\n\rBad file descriptor\r\n"}}));
}

// Someone else holds the terminal as well (a simulator keeps its own end open),
// so the close alone does not reset it: what the program set must be put back.
// While in use the device is locked, not marked exclusive; a mark that an
// earlier program left on it (root opens such a port) is cleared by the close.
TEST_F(SerialPort, AClosedPortHasItsSettingsBackAndIsNoLongerExclusive) {
    const int m = makePty(6);
    const int held = ::open(::ptsname(m), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(held, &before), 0);
    auto exclusive = [&] {
        int on = -1;
        EXPECT_EQ(::ioctl(held, TIOCGEXCL, &on), 0);
        return on;
    };
    auto locked = [&] {
        if (::flock(held, LOCK_EX | LOCK_NB) == 0) return ::flock(held, LOCK_UN) != 0;
        return errno == EWOULDBLOCK;
    };
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(::ioctl(held, TIOCEXCL), 0);  // left by a copy of an earlier program
    }

    ASSERT_TRUE(OpenCommPort(6));
    EXPECT_TRUE(locked());  // no second copy while it is in use
    if (!asRoot) {
        EXPECT_EQ(exclusive(), 0);
    }
    ASSERT_TRUE(CloseCommPort());
    EXPECT_FALSE(locked());
    EXPECT_EQ(exclusive(), 0);  // the next copy may open it at once, root or not
    termios after{};
    ASSERT_EQ(::tcgetattr(held, &after), 0);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    // Except that closing must not drop the lines, so the radio stays in receive.
    EXPECT_EQ(after.c_cflag, before.c_cflag & ~static_cast<tcflag_t>(HUPCL));
    EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
    ::close(held);
}

TEST_F(SerialPort, AFullWriterPoolRefusesTheNextRequest) {
    const int m = makePty(12);
    ASSERT_TRUE(OpenCommPort(12));
    readMaster(m, kSelfTest.size());
    WriteAllowed = 0;  // nothing leaves the list, so nothing is freed
    uint8_t frame[kFrameImageSize];
    const size_t n = assembleRequestFrame(0x0E, frame);
    for (size_t i = 0; i < kWriterPoolNodes; ++i)
        ASSERT_TRUE(WriterAddNewNodeTimeout(WriteRequestKind::Block, n, frame, 5)) << i;
    EXPECT_EQ(recordedErrors(), std::vector<Box>{});

    EXPECT_FALSE(WriterAddFirstNodeTimeout(WriteRequestKind::Block, n, frame, 5));
    EXPECT_EQ(recordedErrors(),
              (std::vector<Box>{{"Error",
                                 "Error 12: Błąd dopisania do kolejki wysyłania. Zrestartuj "
                                 "Windows!.\n\rCannot allocate memory\r\n"}}));
    EXPECT_TRUE(masterQuiet(m));
}

TEST_F(SerialPort, APulledConverterPassesTheGateOncePerThreadAndTheCloseStillEnds) {
    enum class Gate { Allows, Suppresses, None };
    const std::vector<std::string> readerTexts = {
        "Error 5: Błąd odczytu z portu RS232.\n\rInput/output error\r\n",
        "Error 5: Błąd operacji nakładanych przy odczycie. Zrestartuj Winodows!.\n\rInput/output "
        "error\r\n"};
    const std::string writerText =
        "Error 5: Błąd procedury zapisu. Zrestartuj Windows!.\n\rInput/output error\r\n";

    for (Gate gate : {Gate::Allows, Gate::Suppresses, Gate::None}) {
        SCOPED_TRACE(static_cast<int>(gate));
        forgetRecords();
        gateCalls = 0;
        gateAllows = gate == Gate::Allows;
        setPortErrorGateHook(gate == Gate::None ? nullptr : &testGate);
        // How many failures have gone all the way: reported, or (with a gate
        // that suppresses) put to the gate. A failure is reported after the gate
        // has answered, so counting the gate's answers alone would let the
        // writer's report overtake the reader's.
        auto asked = [&] {
            return gate == Gate::Suppresses ? gateCalls.load()
                                            : static_cast<int>(recordedErrors().size());
        };

        const int port = 20 + static_cast<int>(gate);
        const int m = makePty(port);
        ASSERT_TRUE(OpenCommPort(port));
        readMaster(m, kSelfTest.size());

        pullOut(m);
        ASSERT_TRUE(waitUntil([&] { return asked() == 1; }));  // the reader finds out
        uint8_t frame[kFrameImageSize];
        const size_t n = assembleRequestFrame(0x0E, frame);
        ASSERT_TRUE(WriterAddNewNodeTimeout(WriteRequestKind::Block, n, frame, 5));
        ASSERT_TRUE(waitUntil([&] { return asked() == 2; }));  // and the writer

        // The reader keeps trying while the close waits, but asks no more.
        EXPECT_TRUE(CloseCommPort());
        EXPECT_EQ(asked(), 2);
        EXPECT_EQ(gateCalls, gate == Gate::None ? 0 : 2);
        EXPECT_EQ(PortFailing, 1u);
        const auto shown = recordedErrors();
        if (gate == Gate::Suppresses) {
            EXPECT_EQ(shown, std::vector<Box>{});
        } else {
            ASSERT_EQ(shown.size(), 2u);  // the close itself adds nothing for a failing port
            EXPECT_EQ(shown[0].caption, "Error");
            EXPECT_NE(std::find(readerTexts.begin(), readerTexts.end(), shown[0].text),
                      readerTexts.end())
                << ::testing::PrintToString(shown[0].text);
            EXPECT_EQ(shown[1], (Box{"Error", writerText}));
        }
        EXPECT_EQ(recordedBoxes(), std::vector<Box>{});
        EXPECT_TRUE(noLinkThreadsLeft());
        EXPECT_EQ(lockFiles(), std::vector<std::string>{});
    }
}

TEST_F(SerialPort, LineSwitchingOnAVirtualPortSucceedsAndIsRecorded) {
    EXPECT_FALSE(setRts(false));  // no port
    makePty(8);
    ASSERT_TRUE(OpenCommPort(8));
    ASSERT_TRUE(setRts(false));  // transmit
    ASSERT_TRUE(setRts(true));   // receive
    ASSERT_TRUE(CloseCommPort());
    EXPECT_FALSE(setRts(true));

    const auto timeline = lineTimeline();
    std::vector<bool> rts;
    for (const auto& change : timeline) rts.push_back(change.rts);
    // Open listens, the exchange keys and releases, the close leaves it listening.
    EXPECT_EQ(rts, (std::vector<bool>{true, false, true, true}));
    for (size_t i = 1; i < timeline.size(); ++i) EXPECT_LE(timeline[i - 1].atUs, timeline[i].atUs);
}

TEST_F(SerialPort, AVirtualPortKeepsOnlyTheLastSwitchesOldestFirst) {
    makePty(8);
    ASSERT_TRUE(OpenCommPort(8));
    // Five thousand exchanges' worth: key and release, then one more key at the end.
    for (int i = 0; i < 5000; ++i) {
        ASSERT_TRUE(setRts(false));
        ASSERT_TRUE(setRts(true));
    }
    ASSERT_TRUE(setRts(false));
    const auto timeline = lineTimeline();
    ASSERT_EQ(timeline.size(), 4096u);
    EXPECT_FALSE(timeline.back().rts);  // the newest is the last key
    EXPECT_TRUE(timeline[timeline.size() - 2].rts);
    for (size_t i = 1; i < timeline.size(); ++i) {
        EXPECT_LE(timeline[i - 1].atUs, timeline[i].atUs);
        EXPECT_NE(timeline[i - 1].rts, timeline[i].rts);  // no switch lost or doubled
    }
    ASSERT_TRUE(CloseCommPort());
}

TEST_F(SerialPort, ErrorInCommReportsClosesAndEndsTheProcessWithZero) {
    makePty(9);
    EXPECT_EXIT(
        {
            setErrorMessageSink(nullptr);  // the reporter's own fallback: standard error
            if (!OpenCommPort(9)) std::_Exit(3);
            ErrorInComm("Nie można utworzyć procesu zapisu do portu RS232. Zrestartuj Windows!");
        },
        ::testing::ExitedWithCode(0),
        "Error [0-9]+: Nie można utworzyć procesu zapisu do portu RS232");
    EXPECT_EQ(lockFiles(), std::vector<std::string>{});  // the mutexes were given up
}

TEST(PortErrorDetail, NamesWhatWasTriedAndTheGroupThatMayOpenIt) {
    ::setenv("WIRAK_PORT_DIR", "/tmp/wirak-no-such-dir", 1);
    struct Case {
        int error;
        std::string tried;
        int port;
        std::string expected;
    } cases[] = {
        {ENOENT, "/dev/ttyUSB3", 36, "Urządzenie: /dev/ttyUSB3\r\n"},
        {EBUSY, "rfc2217://serwer:4001", 100, "Adres: rfc2217://serwer:4001\r\n"},
        {ENOENT, "", 97,
         "Urządzenie: brak (port 97 nie ma wpisu com97 w /tmp/wirak-no-such-dir)\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(portErrorDetail(c.error, c.tried, c.port), c.expected);
    for (int denied : {EACCES, EPERM}) {
        const std::string detail = portErrorDetail(denied, "/dev/ttyS0", 1);
        EXPECT_EQ(detail.rfind("Urządzenie: /dev/ttyS0\r\nPort mogą otwierać członkowie grupy "
                               "dialout: sudo adduser ",
                               0),
                  0u)
            << detail;
        EXPECT_NE(detail.find(" dialout, a potem ponowne zalogowanie.\r\n"), std::string::npos)
            << detail;
    }
}
