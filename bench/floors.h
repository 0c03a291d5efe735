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

// The update's fixed steps around its pages: the link test, the restart into
// the loader, the loader's settling time, the link test again, and after the
// last page the restart into the new firmware.

// The link test: the test word 48 times, echoed by the unit.
inline constexpr uint32_t kLinkTestPayload = 48 * 4;
inline double linkTestFloorMs(const LineFloor& line) {
    return line.exchangeMs(kLinkTestPayload, kLinkTestPayload);
}

// A restart: three restart orders that await nothing, each after its pauses
// and keyed for its transmit time; the 320 ms for the unit to come up; the
// status requests (three back to back, then one), keyed while the 260 ms of
// pauses that follow them run; then the restart whose empty answer is awaited.
inline double restartFloorMs(const LineFloor& line) {
    const double keyed = LineFloor::keyedMs(0);
    const double orders = (20 + 100) + keyed + (20 + 10) + keyed + (20 + 10) + keyed;
    const double comingUp = 20 + 320;
    const double statuses = std::max(20.0 + 20 + 20 + 200, 4 * keyed);
    return orders + comingUp + statuses + line.exchangeMs(0, 0);
}

// The unit's loader gets this long after its restart before the second link test.
inline constexpr double kLoaderSettleMs = 500;

// Everything of an update but its pages.
inline double updateFixedFloorMs(const LineFloor& line) {
    return 2 * linkTestFloorMs(line) + 2 * restartFloorMs(line) + kLoaderSettleMs;
}
// From the start of an update to its first page's request, and from its last
// page's request to its end (that page's exchange and pause, then the restart).
inline double updateLeadFloorMs(const LineFloor& line) {
    return 2 * linkTestFloorMs(line) + restartFloorMs(line) + kLoaderSettleMs;
}
inline double updateTailFloorMs(const LineFloor& line) {
    return pageWriteFloorMs(line) + restartFloorMs(line);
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
