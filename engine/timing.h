#pragma once
// How long the radio stays keyed for a frame and how long the engine listens for
// each answer. Both are fixed when a command is queued.

#include <cstdint>

namespace wirak {

// trunc(0.859375 x (frame length + 2)) + 6 ms. 0.859375 ms a byte is 1.5 times one
// 11-bit character (start, 8 data, parity, stop) at 19200 baud; the two bytes and
// the 6 ms are margin. 0.859375 is exactly 55/64, so integer arithmetic gives the
// truncated value. A 19-byte frame keeps the radio keyed 24 ms.
constexpr uint32_t transmitTimeMs(uint32_t frameLength) {
    return static_cast<uint32_t>((55ull * (frameLength + 2)) / 64) + 6;
}

// The wait for each answer: the reply time-out + 100 ms, computed the way the
// unit's timing budget was written down: trunc(11 x 0.61875) + 94 + time-out
// (0.61875 is exactly 99/160; 11 x 99 / 160 truncates to 6).
constexpr uint32_t replyWaitMs(uint32_t replyTimeoutMs) {
    return static_cast<uint32_t>((11u * 99u) / 160u) + 94u + replyTimeoutMs;
}

// A slot's wait above this is replaced by 0 when the command is queued.
inline constexpr uint32_t kMaxReplyWaitMs = 10000;

// Keying longer than this still sends the frame, but no answer is awaited.
inline constexpr uint32_t kMaxTransmitTimeMs = 2000;

// ---- how long one exchange can keep the line ----

// Answer waits that cost no try: the first eleven silent ones (at most
// kSilenceBytes heard) of an exchange, and the first nine bad frames.
inline constexpr uint32_t kSilenceBytes =
    5;  // at most this many bytes heard: the channel was silent
inline constexpr uint32_t kFreeSilentWaits = 10;  // silent waits beyond this one cost a try
inline constexpr uint32_t kFreeBadFrames = 10;    // bad frames below this count cost no try

// The wait for write permission before a first transmission: the event, then
// looks at the flag.
inline constexpr uint32_t kWritePermissionEventMs = 300;
inline constexpr uint32_t kWritePermissionLooks = 100;
inline constexpr uint32_t kWritePermissionLookMs = 60;

// How long the execution thread watches a response thread before it asks the
// operator, and how long it waits for the one before it to end.
inline constexpr uint32_t kResponseWatchdogMs = 6000;
inline constexpr uint32_t kPreviousRunLooks = 25;
inline constexpr uint32_t kPreviousRunLookMs = 40;

// The longest one exchange can keep the line by the engine's own rules, the
// operator's answers to its questions not counted: the wait for write
// permission, the back-to-back transmissions of its frame, every answer wait its
// tries allow with the free silent waits and free bad frames beside them (and
// one for an answer that slips in after a wait), each followed by a
// retransmission, and the hand-over of its answer (the watchdog for the last
// answer of its thread looked at again, the wait for that run, its own watchdog).
// A slot that awaits no answer (tries 0) only transmits. The wait for the line
// is derived from this, so that no command gives up on the line while an
// exchange that holds it can still be running.
constexpr uint64_t longestExchangeMs(uint32_t waitMs, uint32_t tries, uint32_t transmissions,
                                     uint32_t transmitTimeMs) {
    const uint64_t permission =
        kWritePermissionEventMs + uint64_t{kWritePermissionLooks} * kWritePermissionLookMs;
    const uint64_t first = uint64_t{transmissions == 0 ? 1 : transmissions} * transmitTimeMs;
    if (tries == 0) return permission + first;
    const uint64_t waits = uint64_t{tries} + (kFreeSilentWaits + 1) + (kFreeBadFrames - 1) + 1;
    const uint64_t handOver =
        2 * uint64_t{kResponseWatchdogMs} + uint64_t{kPreviousRunLooks} * kPreviousRunLookMs;
    return permission + first + waits * (uint64_t{waitMs} + transmitTimeMs) + handOver;
}

}  // namespace wirak
