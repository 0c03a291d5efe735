#pragma once
// The engine on a real serial port: a pty whose far side is a scriptable unit
// (PtyPeer), the boxes and indicators recorded (RecordingOperator), and every report
// of the error reporter kept.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/flags.h"
#include "engine/halfduplex.h"
#include "engine/linkquality.h"
#include "engine/manual_clock.h"
#include "engine/pty_peer.h"
#include "engine/recording_operator.h"
#include "link/ERROR.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "link/RS_Radio.h"
#include "protocol/dispatch.h"

namespace wirak::test {

inline constexpr uint8_t kUnit = 5;
inline constexpr int kPort = 7;

// The three things the operator can be told when a unit stops answering.
inline const std::string kRadioOffText =
    "\tWyłączone lub uszkodzone radio !\nSprawdz połączenie radia z portem RS232 i podłączenie "
    "anteny.\n\n\tBrak komunikacji radiowej z - Wirak - !!!";
inline const std::string kNoiseText = "Brak komunikacji radiowej z - Wirak - !!!\n";
inline const std::string kCrcText =
    "\nKomunikacja radiowa z - Wirak - \nzostała przerwana z powodu zbyt dużej ilości błędów!!!\n";

// A unit's answer from the unit under test.
inline Bytes answerFrame(uint8_t code, const Bytes& payload = {}) {
    return unitFrame(kUnit, code, payload);
}

// The same answer with its last CRC byte spoilt.
inline Bytes badCrcFrame(uint8_t code, const Bytes& payload = {}) {
    Bytes b = answerFrame(code, payload);
    b.back() ^= 0x5A;
    return b;
}

// Bytes on the channel that never form a frame, spread over the whole answer
// wait so that they are heard whenever the wait starts.
inline std::vector<Reply> noise(uint32_t overMs) {
    std::vector<Reply> out;
    for (uint32_t t = 5; t < overMs; t += 5) out.push_back(Reply{Bytes{0x00}, t});
    return out;
}

// Keyings of the radio (RTS cleared) since the port was opened.
inline size_t keyingCount() {
    size_t n = 0;
    for (const LineChange& c : lineTimeline()) n += !c.rts;
    return n;
}

// The engine's deciding waits stand on a ManualClock: a test that leaves the unit
// silent runs each answer wait out (runOutSilentWaits), one that keeps a handler
// busy runs the watchdog out, and a test with no answer to come at all lets the
// clock run freely.
class EngineOnPty : public ::testing::Test {
  protected:
    void SetUp() override {
        // A case starts from the program-wide state a fresh process has, so that
        // the cases also pass one after another in one process.
        resetEngineStats();
        ResponseSeen = 0;
        ReplyWaitMode = 0;
        ReplyDone = 0;
        ReplyFailed = 0;
        MessageBoxOpen = 0;
        DispatcherBusy = 0;
        PortFailing = 0;
        BytesHeard = 0;
        CrcErrorSnapshot = ASC1_blad_crc32.load();  // that counter runs for the whole process
        resetLinkQualityForNewUnit();
        setEngineClock(&clock);
        setOperatorInterface(&op);
        setErrorMessageSink([this](const std::string&, const std::string& text) {
            std::lock_guard lock(reportsMutex);
            reports.push_back(text);
        });
        initEngine();
        setResponseDispatcher(&DispatchResponse);
        peer = std::make_unique<PtyPeer>(kPort);
        adres_urzadzenia = kUnit;
        ASSERT_TRUE(OpenCommPort(kPort));
        // What the shell does after a successful open.
        PortOpen = 1;
        LinkSuspended = 0;
    }

    void TearDown() override {
        // The steps and actions a case registered hold on to its locals, which are
        // gone by now: none may run in the close below (a close enters the no-link
        // state, which runs the loss-of-link steps).
        clearEngineRegistrations();
        clock.runFreely();
        LinkSuspended = 1;
        EXPECT_TRUE(shutdownEngine(60000));
        if (PortOpen) CloseCommPort();
        PortOpen = 0;
        EXPECT_TRUE(shutdownEngine(60000));
        peer.reset();
        // The handlers a case registered hold on to it: none may outlive it.
        resetResponseHandlers();
        setErrorMessageSink(nullptr);
        setOperatorInterface(nullptr);
        setEngineClock(nullptr);
    }

    // Runs out the answer waits of the exchanges under way until done() holds,
    // each once the unit has heard every frame keyed before it (so that each frame
    // is on the line before the next is keyed) and ready() says the wait has heard
    // what it should. A wait after a frame that answeredAfter() names is left to
    // the answer. Returns whether done() came (generous deadline).
    bool runOutWaitsUntil(
        const std::function<bool()>& done,
        const std::function<bool(size_t frame)>& answeredAfter = [](size_t) { return false; },
        const std::function<bool()>& ready = [] { return true; }) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            const uint64_t wait = clock.awaitWait(EngineWait::Answer, std::chrono::milliseconds(5));
            if (wait == 0) continue;
            const size_t keyed = keyingCount();
            if (!peer->waitForFrames(keyed)) return false;
            if (answeredAfter(keyed - 1)) continue;
            if (!op.waitFor(ready)) return false;
            clock.runOut(wait);
        }
        return true;
    }

    // A unit that stays silent: every answer wait runs out, until done() holds.
    bool runOutSilentWaits(const std::function<bool()>& done) { return runOutWaitsUntil(done); }

    // Waits until the engine has no thread left (generous deadline).
    void waitIdle() { ASSERT_TRUE(shutdownEngine(60000)); }

    // Whether a report containing the text was made.
    bool reported(const std::string& text) {
        std::lock_guard lock(reportsMutex);
        for (auto& r : reports)
            if (r.find(text) != std::string::npos) return true;
        return false;
    }

    size_t reportCount() {
        std::lock_guard lock(reportsMutex);
        return reports.size();
    }

    ManualClock clock;
    RecordingOperator op;
    std::unique_ptr<PtyPeer> peer;
    std::mutex reportsMutex;  // guards reports; written by whichever thread reports
    std::vector<std::string> reports;
};

}  // namespace wirak::test
