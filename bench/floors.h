#pragma once
// The floors the line itself sets for what the benchmarks measure: how long the
// program keeps the radio keyed for each request (the engine's own timing), how
// long each answer takes on the air (the line's timing, which the simulator
// uses for its answers with Options::answerAirTime), how long an answer wait
// lasts when no answer can come, and the pauses the operations make between
// exchanges. A figure at its floor has no waiting of its own left.

#include <cstdint>
#include <vector>

#include "engine/timing.h"
#include "protocol/settings_answer.h"
#include "sim/frame.h"
#include "sim/line_timing.h"

namespace wirak::bench {

// A request frame around its payload: preamble, sync, type, length, address,
// code and CRC (an empty request is a 19-byte frame).
inline constexpr uint32_t kRequestFrameBytes = 19;

// The radio keyed for a request with this payload, in ms.
inline double keyedMs(uint32_t requestPayload) {
    return transmitTimeMs(kRequestFrameBytes + requestPayload);
}

// An answer with this payload on the air, whole frame, in ms.
inline double answerAirMs(size_t answerPayload) {
    return sim::airTimeMs(sim::encodeResponse(0, 0, std::vector<uint8_t>(answerPayload)).size());
}

// One exchange answered at once: keyed for the request, then the answer on the air.
inline double exchangeMs(uint32_t requestPayload, size_t answerPayload) {
    return keyedMs(requestPayload) + answerAirMs(answerPayload);
}

// ---- the firmware ----

// A page (its address and 128 bytes) answered with the status and address.
inline constexpr uint32_t kPageRequestPayload = 4 + 128;
inline constexpr size_t kPageAnswerPayload = 1 + 4;
// The pause after each page written.
inline constexpr double kPagePauseMs = 200;

inline double pageWriteFloorMs() {
    return exchangeMs(kPageRequestPayload, kPageAnswerPayload) + kPagePauseMs;
}
inline double pageCompareFloorMs() {
    return exchangeMs(kPageRequestPayload, kPageAnswerPayload);
}

// ---- the device search ----

// The pause before each number (after the queue has emptied).
inline constexpr double kNumberPauseMs = 80;

// The identification's answer: the settings record of the unit's variant and its name.
inline double identificationAnswerMs(uint8_t variant) {
    return answerAirMs(settingsRecordLength(variant) + kUnitNameLength);
}

// A radio probe: three back-to-back transmissions of an empty request and the
// whole 140 ms reply window (nothing the units send ends it early).
inline double radioProbeFloorMs() {
    return kNumberPauseMs + 3 * keyedMs(0) + replyWaitMs(40);
}
// A radio identification answered at once, then the 100 ms pause after a unit found.
inline double radioIdentificationFloorMs(uint8_t variant) {
    return keyedMs(0) + identificationAnswerMs(variant) + 100;
}

// The RS485 identification: 2 tries with a reply time-out of 5 ms; an empty
// number waits out every try, a unit answers the first. Each is followed by
// the search's 10 ms pause.
inline constexpr uint32_t kRs485Tries = 2;
inline double rs485EmptyNumberFloorMs() {
    return kNumberPauseMs + kRs485Tries * (keyedMs(0) + replyWaitMs(5)) + 10;
}
inline double rs485UnitFloorMs(uint8_t variant) {
    return kNumberPauseMs + keyedMs(0) + identificationAnswerMs(variant) + 10;
}

// ---- the start-up ----

// The open pauses 100 ms once the writer is ready, before its self-test and the
// first request.
inline constexpr double kStartUpFloorMs = 100;

}  // namespace wirak::bench
