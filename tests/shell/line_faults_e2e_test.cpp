// The faults of a field line, one at a time, against the program as an operator
// uses it: each fault is put on the line while the program polls and reads, the
// test checks what the operator is told, the fault goes away, and a new read of
// the settings must then succeed with the link up again.

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "engine/codes.h"
#include "engine/flags.h"
#include "engine/halfduplex.h"
#include "link/INIT.h"
#include "protocol/dispatch.h"
#include "tests/shell/shell_fixture.h"

extern char** environ;

using namespace wirak;
using namespace wirak::test;
using namespace std::chrono_literals;

namespace {

constexpr const char* kLinkTitle = "RS232 Komunikat";
constexpr const char* kPortTitle = "Bląd obsługi RS232";
constexpr const char* kNoAnswer = "Brak komunikacji radiowej z - Wirak - !!!";
constexpr const char* kTooManyErrors = "została przerwana z powodu zbyt dużej ilości błędów";

// The settings read waits 400 ms for each answer (300 ms time-out and 100), the
// status poll 600 ms; the simulated unit answers 3 ms after a request.
constexpr auto kJustUnderTheReadWait = 330ms;
constexpr auto kJustOverTheReadWait = 430ms;
constexpr auto kOverEveryWait = 650ms;

struct FaultCase {
    const char* name;
    sim::Faults faults;
    bool silent = false;          // the unit answers nothing
    bool twoAtOneNumber = false;  // a second unit with the same number answers too
    bool radio = false;           // a radio line: background noise in every reply window
    // What the operator is told while the fault lasts; null: the link stays up
    // and the read made during the fault succeeds.
    const char* lossText = nullptr;
};

std::ostream& operator<<(std::ostream& out, const FaultCase& c) {
    return out << c.name;
}

class LineFault : public ShellOnSim, public ::testing::WithParamInterface<FaultCase> {
  protected:
    bool connected() { return showsUnit("Slup 5") && value(kMainCommLed) == 1; }

    // A read of bank 1 that the unit answers and the panel shows, with the link up.
    bool readSucceeds() {
        const size_t before = received(kCmdReadSettings);
        operatorHand.press("Wrakl_v01.readBank1");
        return until([&] {
            return received(kCmdReadSettings) > before && !dimmed(kMainEarthCurrent) &&
                   LinkSuspended == 0 && connected() && commandQueueCount() == 0;
        });
    }

    // Every box shown so far, for a failure's message.
    std::string boxes() {
        std::string out;
        for (const auto& p : operatorHand.popups())
            out += p.request.title + ": " + p.request.text + "\n";
        return out;
    }

    void heal(const FaultCase& c) {
        sim->setFaults({});
        if (c.silent) sim->setSilent(0, false);
        if (c.twoAtOneNumber) sim->setSilent(1, true);
    }
};

}  // namespace

TEST_P(LineFault, IsToldOrRiddenOutAndANewReadSucceedsOnceItIsGone) {
    const FaultCase& c = GetParam();
    std::vector<sim::UnitSpec> specs = {{.number = 5, .variant = 4, .name = "Slup 5"}};
    if (c.twoAtOneNumber) specs.push_back({.number = 5, .variant = 4, .name = "Drugi 5"});
    sim::Options o = units(specs);
    if (c.radio) o.line = sim::LineKind::radio;
    startSim(std::move(o));
    if (c.twoAtOneNumber) sim->setSilent(1, true);  // it joins once the program knows unit 5
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return connected(); }));

    sim->setFaults(c.faults);
    if (c.silent) sim->setSilent(0, true);
    if (c.twoAtOneNumber) sim->setSilent(1, false);
    const size_t readsBefore = received(kCmdReadSettings);
    operatorHand.press("Wrakl_v01.readBank1");
    if (c.lossText) {
        ASSERT_TRUE(until([&] { return shown(kLinkTitle, c.lossText); }, 90s)) << boxes();
        EXPECT_EQ(value(kMainCommLed), 0);
        EXPECT_TRUE(until([&] { return !dimmed(kMainEarthCurrent) && !dimmed(kMainUnit); }));
    } else {
        // Ridden out: the read is answered and shown, the polls go on, nobody is told.
        ASSERT_TRUE(until([&] {
            return received(kCmdReadSettings) > readsBefore && !dimmed(kMainEarthCurrent);
        }));
        const size_t polls = received(kCmdStatus);
        ASSERT_TRUE(until([&] { return received(kCmdStatus) >= polls + 5; }));
        EXPECT_FALSE(shown(kLinkTitle, ""));
        EXPECT_EQ(LinkSuspended.load(), 0u);
    }

    heal(c);
    ASSERT_TRUE(readSucceeds());
    EXPECT_FALSE(shown("Error", "")) << "no system error on the way";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LineFault,
    ::testing::Values(
        FaultCase{.name = "SilentUnit",
                  .faults = {},
                  .silent = true,
                  .lossText = "\tWyłączone lub uszkodzone radio !"},
        // The squelch open, nobody answering: noise and never a frame.
        FaultCase{.name = "NoiseWithoutAFrame",
                  .faults = {},
                  .silent = true,
                  .radio = true,
                  .lossText = kNoAnswer},
        FaultCase{.name = "LateJustUnderTheWait",
                  .faults = {.lateEvery = 1, .lateBy = kJustUnderTheReadWait}},
        // Each answer is heard in the wait after the one it missed.
        FaultCase{.name = "LateJustOverTheWait",
                  .faults = {.lateEvery = 1, .lateBy = kJustOverTheReadWait}},
        FaultCase{.name = "LateOverEveryWait",
                  .faults = {.lateEvery = 1, .lateBy = kOverEveryWait}},
        // The header of each answer and then noise: every frame fails its CRC.
        FaultCase{.name = "AnswersDrownedInNoise",
                  .faults = {.noiseEvery = 1},
                  .lossText = kTooManyErrors},
        FaultCase{.name = "EveryOtherAnswerDrowned", .faults = {.noiseEvery = 2}},
        FaultCase{.name = "CorruptedCrc", .faults = {.badCrcEvery = 1}, .lossText = kTooManyErrors},
        FaultCase{.name = "EveryThirdCrcCorrupted", .faults = {.badCrcEvery = 3}},
        FaultCase{
            .name = "WrongResponseCode", .faults = {.wrongCodeEvery = 1}, .lossText = kNoAnswer},
        FaultCase{
            .name = "ForeignUnitsAnswer", .faults = {.foreignEvery = 1}, .lossText = kNoAnswer},
        FaultCase{.name = "TwoUnitsAtOneNumber",
                  .faults = {},
                  .twoAtOneNumber = true,
                  .lossText = kTooManyErrors}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a response handler that hangs ----

namespace {

// Holds every status answer's handler until released, then hands it on.
std::atomic<bool> holdStatusHandler{false};  // set and cleared by the test thread
std::atomic<int> heldHandlers{0};            // handlers now held; response threads

void holdingDispatcher(uint8_t code) {
    if (code == kCmdStatus && holdStatusHandler) {
        ++heldHandlers;
        while (holdStatusHandler) std::this_thread::sleep_for(10ms);
        --heldHandlers;
    }
    DispatchResponse(code);
}

class HungHandler : public LineFault {
  protected:
    void TearDown() override {
        holdStatusHandler = false;
        LineFault::TearDown();
        setResponseDispatcher(&DispatchResponse);
    }
};

}  // namespace

TEST_F(HungHandler, TheOperatorIsAskedCancelDropsTheAnswerAndTheNextReadSucceeds) {
    startSim(units({{.number = 5, .variant = 4, .name = "Slup 5"}}));
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return connected(); }));

    setResponseDispatcher(&holdingDispatcher);
    holdStatusHandler = true;
    PopupRequest question;
    ASSERT_TRUE(operatorHand.waitForPopup(30s, &question));
    EXPECT_EQ(question.title, "Błąd");
    EXPECT_NE(question.text.find("nie zakończyło się w wymaganym czasie"), std::string::npos)
        << question.text;
    EXPECT_EQ(heldHandlers.load(), 1);
    operatorHand.answer({false, ""});  // Cancel: the answer is given up

    // The held handler ends late; nothing of it disturbs the next exchanges.
    holdStatusHandler = false;
    ASSERT_TRUE(until([] { return heldHandlers == 0 && engineStats().liveResponseThreads == 0; }));
    setResponseDispatcher(&DispatchResponse);
    EXPECT_GE(engineStats().abandonedResponses, 1u);
    ASSERT_TRUE(readSucceeds());
}

// ---- the converter pulled out ----

namespace {

struct PullCase {
    const char* name;
    const char* press;  // what the operator does when the converter is pulled out
    uint8_t code;       // the request on the line at that moment
    bool servicePanel = false;
};

std::ostream& operator<<(std::ostream& out, const PullCase& c) {
    return out << c.name;
}

class ConverterPulled : public ShellOnSim, public ::testing::WithParamInterface<PullCase> {
  protected:
    bool connected() { return showsUnit("Slup 5") && value(kMainCommLed) == 1; }
};

}  // namespace

TEST_P(ConverterPulled, ThePortQuestionCancelClosesThePortAndItOpensAgainLater) {
    const PullCase& c = GetParam();
    sim::Options o = units({{.number = 5, .variant = 4, .name = "Slup 5"}});
    o.turnaround = 150ms;  // the answer is on its way when the plug comes out
    startSim(std::move(o));
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return connected(); }));
    if (c.servicePanel) {
        ASSERT_TRUE(until([] { return commandQueueCount() == 0 && !executionThreadsRunning(); }));
        operatorHand.press("Wrakl_v01.service");
        ASSERT_TRUE(
            until([&] { return received(kCmdReadService) >= 1 && commandQueueCount() == 0; }));
    }
    operatorHand.setAutoAnswerMessages(false);

    const size_t before = received(c.code);
    operatorHand.press(c.press);
    ASSERT_TRUE(until([&] { return received(c.code) > before; }));
    sim->unplug();

    // The first failure is reported; the next one asks whether to go on with the
    // port, and the operator answers "Anuluj". Every box is answered as it comes.
    std::vector<std::string> afterCancel;
    auto answerBoxesUntil = [&](const std::function<bool()>& done, std::chrono::seconds limit) {
        return until(
            [&] {
                PopupRequest p;
                if (operatorHand.waitForPopup(0ms, &p)) {
                    if (p.title == kPortTitle) {
                        // The operator takes a while over the question: meanwhile the
                        // retransmissions of the exchange on the line show nothing.
                        const size_t before = operatorHand.popups().size();
                        std::this_thread::sleep_for(2s);
                        const auto all = operatorHand.popups();
                        for (size_t i = before; i < all.size(); ++i)
                            afterCancel.push_back("while asked: " + all[i].request.title + ": " +
                                                  all[i].request.text);
                    } else if (shown(kPortTitle, "")) {
                        afterCancel.push_back(p.title + ": " + p.text);
                    }
                    operatorHand.answer({false, ""});  // OK on a message, Cancel on a question
                }
                return done();
            },
            limit);
    };
    ASSERT_TRUE(answerBoxesUntil([&] { return shown(kPortTitle, ""); }, 60s));
    // The port is closed in the background, well within 30 s, and whatever was
    // still running gives up.
    ASSERT_TRUE(answerBoxesUntil([] { return PortOpen == 0; }, 35s));
    ASSERT_TRUE(answerBoxesUntil([] { return !executionThreadsRunning(); }, 35s));
    const auto settled = std::chrono::steady_clock::now() + 2s;
    answerBoxesUntil([&] { return std::chrono::steady_clock::now() >= settled; }, 5s);
    // Quietly: no flood of system errors after the operator gave the port up.
    for (const auto& box : afterCancel) ADD_FAILURE() << "box after the question: " << box;
    EXPECT_EQ(shownCount(kPortTitle, ""), 1u);
    // The program is in its no-link state, and the operator may pick a port.
    EXPECT_EQ(value(kMainCommLed), 0);
    EXPECT_FALSE(dimmed(kMainEarthCurrent));
    EXPECT_FALSE(dimmed(kMainPort));

    // The converter back in, the operator picks the port again.
    ASSERT_TRUE(sim->replug());
    operatorHand.setAutoAnswerMessages(true);
    const size_t reads = received(kCmdReadSettings);
    operatorHand.setValue("Wrakl_v01.port", 5);
    ASSERT_TRUE(until([&] { return received(kCmdReadSettings) > reads && connected(); }))
        << "port open " << PortOpen << ", suspended " << LinkSuspended << ", reads "
        << received(kCmdReadSettings) - reads << ", comm " << value(kMainCommLed) << ", name "
        << text(kMainName) << ", dimmed " << dimmed(kMainEarthCurrent);
    EXPECT_EQ(PortOpen.load(), 1u);
    EXPECT_EQ(LinkSuspended.load(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    During, ConverterPulled,
    ::testing::Values(PullCase{"ARead", "Wrakl_v01.readBank1", kCmdReadSettings},
                      PullCase{"AWrite", "Wrakl_v01.writeBank1", kCmdWriteSettings},
                      PullCase{"AServiceWrite", "Serwis.write", kCmdWriteService, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the converter gone for a while, and the simulator killed outright ----

namespace {

// CPU time of this process so far (every thread), in seconds.
double processCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class ConverterGone : public ConverterPulled {
  protected:
    void TearDown() override {
        if (simPid_ > 0) {
            ::kill(simPid_, SIGKILL);
            ::waitpid(simPid_, nullptr, 0);
        }
        ConverterPulled::TearDown();
    }

    // wirak-sim as its own process, linked as com5 in the port directory.
    void startSimProcess() {
        const std::string dir = std::getenv("WIRAK_PORT_DIR");
        std::vector<std::string> words{
            WIRAK_SIM_EXECUTABLE,     "--port", "5", "--port-dir", dir, "--unit",
            "5:variant=4:name=Slup 5"};
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        ::unlink((dir + "/com5").c_str());
        ASSERT_EQ(
            ::posix_spawn(&simPid_, WIRAK_SIM_EXECUTABLE, nullptr, nullptr, argv.data(), environ),
            0);
        ASSERT_TRUE(until([&] { return std::filesystem::exists(dir + "/com5"); }));
    }
    void killSimProcess() {
        ASSERT_EQ(::kill(simPid_, SIGKILL), 0);
        ::waitpid(simPid_, nullptr, 0);
        simPid_ = -1;
    }

    // Answers every box as it comes (Cancel on the port question) until `done`.
    bool answerBoxesUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
        return until(
            [&] {
                if (operatorHand.hasWaitingPopup()) operatorHand.answer({false, ""});
                return done();
            },
            limit);
    }

    pid_t simPid_ = -1;
};

}  // namespace

TEST_F(ConverterGone, IsNoticedAtOnceAndCostsNoProcessorWhileItStaysOut) {
    startSim(units({{.number = 5, .variant = 4, .name = "Slup 5"}}));
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return connected(); }));
    operatorHand.setAutoAnswerMessages(false);  // the question stays open while the plug is out

    const size_t before = operatorHand.popups().size();
    const auto pulled = std::chrono::steady_clock::now();
    sim->unplug();
    ASSERT_TRUE(until([&] { return operatorHand.popups().size() > before; }));
    const auto noticed = std::chrono::steady_clock::now() - pulled;
    std::printf("converter pulled out: noticed after %lld ms\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(noticed).count()));

    // While the operator looks at the boxes and the plug stays out, the program
    // waits rather than spins: its threads use a small part of one processor.
    const double cpuBefore = processCpuSeconds();
    std::this_thread::sleep_for(3s);
    const double cpuUsed = processCpuSeconds() - cpuBefore;
    std::printf("processor time while the converter was out for 3 s: %.3f s\n", cpuUsed);
    EXPECT_LT(cpuUsed, 0.5) << "a busy loop while the converter is out";

    // The operator gives the port up and, the plug back in, picks the port again
    // at once, while the port is still being closed in the background.
    operatorHand.setAutoAnswerMessages(true);
    ASSERT_TRUE(answerBoxesUntil([] { return PortOpen == 0; }, 60s));
    ASSERT_TRUE(sim->replug());
    const long long r = operatorHand.setValue("Wrakl_v01.port", 5);
    ASSERT_TRUE(until([&] { return connected() && LinkSuspended == 0; }))
        << "set " << r << " port open " << PortOpen << ", suspended " << LinkSuspended << ", comm "
        << value(kMainCommLed) << ", port dimmed " << dimmed(kMainPort) << ", settings dimmed "
        << dimmed(kMainEarthCurrent) << "\n"
        << operatorHand.popups().size();
}

TEST_F(ConverterGone, ASimulatorKilledOutrightAndStartedAgainIsThePulledConverter) {
    startSimProcess();
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return connected(); }));

    // Killed, it removes nothing: its pty is gone and com5 points nowhere.
    killSimProcess();
    const std::string link = std::string(std::getenv("WIRAK_PORT_DIR")) + "/com5";
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_FALSE(std::filesystem::exists(link)) << "the link dangles";
    ASSERT_TRUE(answerBoxesUntil([&] { return shown(kPortTitle, ""); }, 60s));
    ASSERT_TRUE(answerBoxesUntil([] { return PortOpen == 0 && !executionThreadsRunning(); }, 60s));

    // While it is gone the port cannot be opened, and says so.
    const size_t refusals = shownCount("Error", "Komputer nie posiada portu szeregowego");
    operatorHand.setValue("Wrakl_v01.port", 5);
    ASSERT_TRUE(until(
        [&] { return shownCount("Error", "Komputer nie posiada portu szeregowego") > refusals; }));

    // Started again, it links a new pty as com5, and the port opens again.
    startSimProcess();
    operatorHand.setValue("Wrakl_v01.port", 5);
    ASSERT_TRUE(until([&] { return connected() && LinkSuspended == 0 && PortOpen == 1; }));
}

TEST_F(ConverterGone, TheQuestionAnsweredOverAnOpenReportClosesThePortWithoutAnErrorOfItsOwn) {
    startSim(units({{.number = 5, .variant = 4, .name = "Slup 5"}}));
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return connected(); }));
    operatorHand.setAutoAnswerMessages(false);

    // The reader's report of the failure comes first; the question comes on top
    // of it and is answered "Anuluj" while the report is still open.
    const uint32_t closesBefore = engineStats().emergencyCloses;
    sim->unplug();
    ASSERT_TRUE(until([&] { return shown(kPortTitle, ""); }));
    ASSERT_TRUE(operatorHand.answerNewest({false, ""}));
    ASSERT_TRUE(until([&] { return engineStats().emergencyCloses > closesBefore; }, 60s));
    EXPECT_EQ(PortOpen.load(), 0u);
    EXPECT_FALSE(shown("Error", "Error closing port"))
        << "the close does not blame itself for the report the operator still reads";

    operatorHand.setAutoAnswerMessages(true);
    ASSERT_TRUE(answerBoxesUntil([] { return !executionThreadsRunning(); }, 60s));
    EXPECT_FALSE(shown("Error", "Error closing port"));
    ASSERT_TRUE(sim->replug());
    operatorHand.setValue("Wrakl_v01.port", 5);
    ASSERT_TRUE(until([&] { return connected() && LinkSuspended == 0; }));
}
