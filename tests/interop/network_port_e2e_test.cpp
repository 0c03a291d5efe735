// Network serial ports (RFC 2217): the program against the simulator's device
// server, and against implementations we did not write, Debian's python3-serial
// (its client and its server side, serial.rfc2217.PortManager) and ser2net.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/codes.h"
#include "engine/flags.h"
#include "tests/shell/shell_fixture.h"

extern char** environ;

using namespace wirak;
using namespace wirak::test;

namespace {

constexpr const char* kPortQuestionTitle = "Bląd obsługi RS232";
constexpr const char* kNoPortText = "Komputer nie posiada portu szeregowego o ponanym numerze";
const std::string kScripts = WIRAK_INTEROP_SCRIPTS;

bool havePySerial() {
    return std::system("/usr/bin/python3 -c 'import serial.rfc2217' >/dev/null 2>&1") == 0;
}
bool haveSer2net() {
    return ::access("/usr/sbin/ser2net", X_OK) == 0;
}

// A program of another project, ended with SIGTERM when the test is done.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const std::string& output) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { stop(); }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    bool running() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A free TCP port on the loopback: bound once and let go. -1 when none could be had.
int freeTcpPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    ::close(fd);
    return bound ? ntohs(a.sin_port) : -1;
}

// Processor time of this process (all threads), seconds.
double cpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class NetworkPort : public ShellOnSim {
  protected:
    std::string dir() const { return std::getenv("WIRAK_PORT_DIR"); }
    // The port directory entry comN naming a network port.
    void linkNetworkPort(int port, int tcpPort) {
        const std::string entry = dir() + "/com" + std::to_string(port);
        ::unlink(entry.c_str());
        ASSERT_EQ(
            ::symlink(("rfc2217://127.0.0.1:" + std::to_string(tcpPort)).c_str(), entry.c_str()),
            0);
    }
    size_t switches(sim::LineSwitch::What what, bool on) {
        size_t n = 0;
        for (const auto& s : sim->lineSwitches()) n += s.what == what && s.on == on;
        return n;
    }
    // The first failure of a dropped connection, told before the port-error
    // question: whichever thread meets it first tells it. The reader hears the
    // server hang up ("Connection reset by peer"), the writer finds the
    // connection gone ("Broken pipe", or "Connection reset by peer" once the
    // server has answered with a reset); on a loaded machine the reader may not
    // have run since the server went, and an execution thread that can no longer
    // key the radio through the connection tells it first, in its own words.
    // Between `from` and the question there is one of these, and nothing else.
    bool toldOnceAsADroppedConnection(size_t from) {
        const auto popups = operatorHand.popups();
        size_t told = 0;
        for (size_t i = from; i < popups.size(); ++i) {
            const auto& r = popups[i].request;
            if (r.title == kPortQuestionTitle) break;
            const bool reason = r.title == "Error" &&
                                (r.text.find("Connection reset by peer") != std::string::npos ||
                                 r.text.find("Broken pipe") != std::string::npos);
            const bool keying =
                r.title == "Błąd" &&
                (r.text == "Nie można przełączyć radia w stan nadawania. Zrestartuj Windows!" ||
                 r.text == "Nie można przełączyć radia w stan odbioru. Zrestartuj Windows!");
            if (!reason && !keying) return false;
            ++told;
        }
        return told >= 1;
    }
    std::string popupTexts() {
        std::string all;
        for (const auto& p : operatorHand.popups())
            all += p.request.title + ": " + p.request.text + "\n";
        return all;
    }
    bool questionWaits() {
        for (const auto& p : operatorHand.popups())
            if (!p.answered && p.request.title == kPortQuestionTitle) return true;
        return false;
    }
};

}  // namespace

TEST_F(NetworkPort, TheProgramSetsTheLineUpKeysRtsAtTheServerAndCarriesBytes0xFFBothWays) {
    // Windows-1250 0xFF ("˙") in the name puts 0xFF into the answer and the write.
    startSim(units({{.number = 5,
                     .variant = 4,
                     .name = "A\xFF"
                             "B"}}),
             5);  // as the unit keeps it
    std::string error;
    ASSERT_TRUE(sim->serveRfc2217(0, &error)) << error;
    linkNetworkPort(7, sim->rfc2217Port());
    startProgram(7, 5);
    ASSERT_TRUE(until([&] { return showsUnit("A˙B"); })) << text(kMainName);

    const sim::NetworkLineSettings line = sim->networkLineSettings();
    EXPECT_EQ(line.baud, 19200u);
    EXPECT_EQ(line.dataBits, 8);
    EXPECT_EQ(line.parity, 3);  // even
    EXPECT_EQ(line.stopBits, 1);
    EXPECT_EQ(line.flowControl, 1);  // none
    EXPECT_GE(switches(sim::LineSwitch::What::Dtr, true), 1u);
    // Every request keys the radio at the server and gives it back.
    ASSERT_TRUE(until([&] { return received(kCmdStatus) >= 3; }));
    const size_t requests = sim->receivedFrames().size();
    EXPECT_GE(switches(sim::LineSwitch::What::Rts, false), requests);
    EXPECT_GE(switches(sim::LineSwitch::What::Rts, true), requests);
    // Each request reached the server with RTS cleared: the switch goes ahead of
    // the frame on the connection, and the release only after it.
    const auto lineSwitches = sim->lineSwitches();
    for (const auto& f : sim->receivedFrames()) {
        const sim::LineSwitch* last = nullptr;
        for (const auto& sw : lineSwitches)
            if (sw.what == sim::LineSwitch::What::Rts && sw.at <= f.at) last = &sw;
        ASSERT_NE(last, nullptr);
        EXPECT_FALSE(last->on) << "a request with the radio not keyed, code " << int(f.code);
    }
    // The receiver is purged before each transmission.
    EXPECT_GE(switches(sim::LineSwitch::What::Purge, false), requests);

    // The name goes back with its 0xFF; the unit keeps it whole.
    runtime().setText(panelHandle, kMainName, "Z˙˙Z");
    const long long e = operatorHand.press("Wrakl_v01.writeName");
    ASSERT_TRUE(runtime().waitForEvent(e, kLong));
    ASSERT_TRUE(until([&] {
        return sim->withUnit(0, [](sim::UnitState& u) {
            return u.unit_name[0] == 'Z' && u.unit_name[1] == 0xFF && u.unit_name[2] == 0xFF &&
                   u.unit_name[3] == 'Z';
        });
    }));
}

TEST_F(NetworkPort, ADroppedConnectionIsAPulledConverterAndThePortOpensAgainOnceTheServerIsBack) {
    startSim(units({{.number = 5, .variant = 4, .name = "Siec"}}), 5);
    std::string error;
    ASSERT_TRUE(sim->serveRfc2217(0, &error)) << error;
    const int tcpPort = sim->rfc2217Port();
    linkNetworkPort(7, tcpPort);
    startProgram(7, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Siec"); }));
    ASSERT_TRUE(until([&] { return received(kCmdStatus) >= 2; }));

    // The server goes: the failure is reported once, then the question comes.
    const size_t before = operatorHand.popups().size();
    sim->shutRfc2217();
    ASSERT_TRUE(until([&] { return questionWaits(); }));
    EXPECT_TRUE(toldOnceAsADroppedConnection(before)) << popupTexts();
    // While the question waits, the dead connection costs the processor nothing.
    const double cpuBefore = cpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_LT(cpuSeconds() - cpuBefore, 0.5);

    // Cancel gives the port up (each thread that met the failure meanwhile may ask
    // once more), and the emergency close closes it in the background.
    operatorHand.setAutoAnswerMessages(true);
    ASSERT_TRUE(until([&] {
        if (questionWaits()) operatorHand.answer({false, ""});
        return PortOpen == 0 && !questionWaits();
    }));

    // With the server not back yet, the port is refused, with the system's reason.
    long long e = operatorHand.setValue("Wrakl_v01.port", 7);
    ASSERT_TRUE(runtime().waitForEvent(e, kLong));
    EXPECT_TRUE(shown("Error", "Connection refused"));
    EXPECT_EQ(PortOpen.load(), 0u);

    // Back on the same port: the operator opens it again and the unit answers.
    ASSERT_TRUE(sim->serveRfc2217(tcpPort, &error)) << error;
    const size_t reads = received(kCmdReadSettings);
    e = operatorHand.setValue("Wrakl_v01.port", 7);
    ASSERT_TRUE(runtime().waitForEvent(e, kLong));
    ASSERT_TRUE(until([&] { return PortOpen == 1 && received(kCmdReadSettings) > reads; })) << [&] {
        std::string all;
        for (const auto& p : operatorHand.popups())
            all += p.request.title + ": " + p.request.text + "\n";
        return all;
    }();
    ASSERT_TRUE(until([&] { return received(kCmdStatus) >= 3 && value(kMainCommLed) == 1; }));
}

TEST_F(NetworkPort, PySerialsClientSetsTheSimulatorsLineUpSwitchesItsLinesAndIsAnswered) {
    if (!havePySerial())
        GTEST_SKIP() << "python3-serial is not installed (scripts/setup installs it)";
    // Unit 255: the address byte is 0xFF both ways, doubled on the network.
    startSim(units({{.number = 255, .variant = 4, .name = "Py"}}), 5);
    std::string error;
    ASSERT_TRUE(sim->serveRfc2217(0, &error)) << error;
    const std::string out = dir() + "/client.out";
    const std::string command = "/usr/bin/python3 " + kScripts + "/pyserial_client.py " +
                                std::to_string(sim->rfc2217Port()) + " 255 >" + out + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readFile(out);
    const std::string said = readFile(out);

    const sim::NetworkLineSettings line = sim->networkLineSettings();
    EXPECT_EQ(line.baud, 19200u);
    EXPECT_EQ(line.dataBits, 8);
    EXPECT_EQ(line.parity, 3);
    EXPECT_EQ(line.stopBits, 1);
    EXPECT_NE(said.find("baudrate 19200"), std::string::npos) << said;
    EXPECT_GE(switches(sim::LineSwitch::What::Dtr, true), 1u);
    EXPECT_GE(switches(sim::LineSwitch::What::Dtr, false), 1u);
    EXPECT_GE(switches(sim::LineSwitch::What::Rts, false), 1u);
    EXPECT_GE(switches(sim::LineSwitch::What::Rts, true), 2u);
    bool purgedBoth = false;
    for (const auto& s : sim->lineSwitches())
        purgedBoth |= s.what == sim::LineSwitch::What::Purge && (s.value == 1 || s.value == 3);
    EXPECT_TRUE(purgedBoth);
    // The request reached the unit whole, and its answer reached pySerial whole.
    EXPECT_EQ(received(kCmdStatus), 1u);
    EXPECT_NE(said.find("answer 0e "), std::string::npos) << said;
}

TEST_F(NetworkPort, TheProgramReadsTheSettingsThroughPySerialsServerSideInFrontOfThePty) {
    if (!havePySerial())
        GTEST_SKIP() << "python3-serial is not installed (scripts/setup installs it)";
    startSim(units({{.number = 5, .variant = 4, .name = "PortMgr"}}), 5);
    const int tcpPort = freeTcpPort();
    ASSERT_GT(tcpPort, 0) << std::strerror(errno);
    const std::string log = dir() + "/server.log";
    Child server({"/usr/bin/python3", kScripts + "/pyserial_rfc2217_server.py", sim->slavePath(),
                  std::to_string(tcpPort), "--log", log},
                 dir() + "/server.out");
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(until(
        [&] { return readFile(dir() + "/server.out").find("listening") != std::string::npos; }));
    linkNetworkPort(7, tcpPort);
    startProgram(7, 5);
    ASSERT_TRUE(until([&] { return showsUnit("PortMgr"); }));
    ASSERT_TRUE(until([&] { return received(kCmdStatus) >= 2; }));
    // pySerial's serial object was asked for the program's line and its switches.
    const std::string asked = readFile(log);
    EXPECT_NE(asked.find("line 19200 8E1"), std::string::npos) << asked;
    EXPECT_NE(asked.find("rts 0"), std::string::npos) << asked;
    EXPECT_NE(asked.find("dtr 1"), std::string::npos) << asked;
    EXPECT_NE(asked.find("purge input"), std::string::npos) << asked;
}

TEST_F(NetworkPort, Ser2netClosingOnDtrForAPtyIsAClearRefusalAndTheOperatorPicksAnotherPort) {
    if (!haveSer2net()) GTEST_SKIP() << "ser2net is not installed (scripts/setup installs it)";
    startSim(units({{.number = 5, .variant = 4, .name = "Ser2net"}}), 5);
    const int tcpPort = freeTcpPort();
    ASSERT_GT(tcpPort, 0) << std::strerror(errno);
    const std::string config = dir() + "/ser2net.yaml";
    std::ofstream(config) << "connection: &sim\n"
                          << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << tcpPort << "\n"
                          << "  connector: serialdev," << sim->slavePath() << ",19200e81,local\n";
    Child ser2net({"/usr/sbin/ser2net", "-n", "-d", "-c", config}, dir() + "/ser2net.out");
    ASSERT_TRUE(ser2net.running());
    ASSERT_TRUE(until([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(tcpPort));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        return up;
    }));
    linkNetworkPort(7, tcpPort);

    // The open ends with the refusal of a port that is not there, and why.
    const auto start = std::chrono::steady_clock::now();
    startProgram(7, 5);
    ASSERT_TRUE(until([&] { return shown("Error", kNoPortText); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(shown("Error", "Connection reset by peer") || shown("Error", "timed out"));
    EXPECT_EQ(PortOpen.load(), 0u);

    // The program is not stuck: the operator picks the simulator's own port.
    const long long e = operatorHand.setValue("Wrakl_v01.port", 5);
    ASSERT_TRUE(runtime().waitForEvent(e, kLong));
    ASSERT_TRUE(until([&] { return showsUnit("Ser2net"); }));
}
