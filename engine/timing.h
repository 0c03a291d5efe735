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

}  // namespace wirak
