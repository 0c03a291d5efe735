#pragma once
// The floors the line itself sets for what the benchmarks measure: how long the
// program keeps the radio keyed for each request (the engine's own timing) and
// how long the request's carrier stays up on the simulated radio, how long the
// unit takes to begin its answer (the simulator's turnaround), how long each
// answer takes on the air (the line's timing, which the simulator uses for its
// answers with Options::answerAirTime), how long an answer wait lasts when no
// answer can come, and the pauses the operations make between exchanges. A
// figure at its floor has no waiting of its own left.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "engine/timing.h"
#include "protocol/settings_answer.h"
#include "sim/frame.h"
#include "sim/line_timing.h"
#include "sim/simulator.h"

namespace wirak::bench {

// A request frame around its payload: preamble, sync, type, length, address,
// code and CRC (an empty request is a 19-byte frame).
inline constexpr uint32_t kRequestFrameBytes = 19;

// The line a benchmark's simulator models.
struct LineFloor {
    bool radio = true;
    double turnaroundMs = 0;  // from the request's end (radio: its carrier's) to the answer
    sim::RadioModel model;

    explicit LineFloor(const sim::Options& o)
        : radio(o.line == sim::LineKind::radio),
          turnaroundMs(std::chrono::duration<double, std::milli>(o.turnaround).count()),
          model(o.radio) {}

    // The radio keyed for a request with this payload, in ms.
    static double keyedMs(uint32_t requestPayload) {
        return transmitTimeMs(kRequestFrameBytes + requestPayload);
    }

    // An answer with this payload on the air, whole frame, in ms.
    static double answerAirMs(size_t answerPayload) {
        return sim::airTimeMs(
            sim::encodeResponse(0, 0, std::vector<uint8_t>(answerPayload)).size());
    }

    // One exchange answered at once, from the request's keying to the answer's
    // last byte. On the radio the unit begins once the request's carrier has
    // dropped; on a bus at once, and the program hears it even while it still
    // keys.
    double exchangeMs(uint32_t requestPayload, size_t answerPayload) const {
        const double answer = turnaroundMs + answerAirMs(answerPayload);
        if (!radio) return std::max(keyedMs(requestPayload), answer);
        const double tailMs = std::chrono::duration<double, std::milli>(model.keyedTail).count();
        const double carrier =
            sim::carrierMs(kRequestFrameBytes + requestPayload, model.keyedAirTimes, tailMs);
        return std::max(keyedMs(requestPayload), carrier) + answer;
    }

    // An exchange that no answer ends: keyed, then its whole answer wait.
    static double unansweredMs(uint32_t transmissions, uint32_t replyTimeoutMs) {
        return transmissions * keyedMs(0) + replyWaitMs(replyTimeoutMs);
    }
};

// ---- the firmware ----

// A page (its address and 128 bytes) answered with the status and address.
inline constexpr uint32_t kPageRequestPayload = 4 + 128;
inline constexpr size_t kPageAnswerPayload = 1 + 4;
// The pause after each page written.
inline constexpr double kPagePauseMs = 200;

inline double pageWriteFloorMs(const LineFloor& line) {
    return line.exchangeMs(kPageRequestPayload, kPageAnswerPayload) + kPagePauseMs;
}
inline double pageCompareFloorMs(const LineFloor& line) {
    return line.exchangeMs(kPageRequestPayload, kPageAnswerPayload);
}

// ---- the device search ----

// The pause before each number (after the queue has emptied).
inline constexpr double kNumberPauseMs = 80;

// The identification's answer: the settings record of the unit's variant and its name.
inline size_t identificationPayload(int variant) {
    return settingsRecordLength(static_cast<uint8_t>(variant)) + kUnitNameLength;
}

// A radio probe: the pause, then three back-to-back transmissions of an empty
// request and the whole 140 ms reply window (nothing the units send ends it).
inline double radioProbeFloorMs() {
    return kNumberPauseMs + LineFloor::unansweredMs(3, 40);
}
// A radio identification answered at once, then the 100 ms pause after a unit found.
inline double radioIdentificationFloorMs(const LineFloor& line, int variant) {
    return line.exchangeMs(0, identificationPayload(variant)) + 100;
}

// The RS485 identification: 2 tries with a reply time-out of 5 ms; an empty
// number waits out every try, a unit answers the first. Each is followed by
// the search's 10 ms pause.
inline constexpr uint32_t kRs485Tries = 2;
inline double rs485EmptyNumberFloorMs() {
    return kNumberPauseMs + kRs485Tries * LineFloor::unansweredMs(1, 5) + 10;
}
inline double rs485UnitFloorMs(const LineFloor& line, int variant) {
    return kNumberPauseMs + line.exchangeMs(0, identificationPayload(variant)) + 10;
}

// ---- the start-up ----

// The open pauses 100 ms once the writer is ready, before its self-test and the
// first request.
inline constexpr double kStartUpFloorMs = 100;

}  // namespace wirak::bench
