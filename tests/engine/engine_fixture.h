#pragma once
// The engine on a real serial port: a pty whose far side is a scriptable unit
// (PtyPeer), the boxes and indicators recorded (RecordingUi), and every report
// of the error reporter kept.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/flags.h"
#include "engine/halfduplex.h"
#include "engine/pty_peer.h"
#include "engine/recording_ui.h"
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

class EngineOnPty : public ::testing::Test {
  protected:
    void SetUp() override {
        setEngineUi(&ui);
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
        LinkSuspended = 1;
        EXPECT_TRUE(shutdownEngine(60000));
        if (PortOpen) CloseCommPort();
        PortOpen = 0;
        EXPECT_TRUE(shutdownEngine(60000));
        peer.reset();
        setErrorMessageSink(nullptr);
        setEngineUi(nullptr);
    }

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

    RecordingUi ui;
    std::unique_ptr<PtyPeer> peer;
    std::mutex reportsMutex;  // guards reports; written by whichever thread reports
    std::vector<std::string> reports;
};

}  // namespace wirak::test
