#pragma once
// The unit's side of the link frame. A request from the program is
//   preamble AA F0 0F F0 0F CC 00, sync AA 55 AA 55, type 02, length n+1,
//   address, command code, n payload bytes, CRC-32 (most significant byte first)
// and an answer is
//   sync AA 55 AA 55, type 03, length L, address, response code, L-1 payload
//   bytes, CRC-32 (most significant byte first).
// Both CRCs are the standard reflected CRC-32 over length, address, code and
// payload. The unit keeps its own receiver here: it shares no code with the
// program's receive synchroniser, so a fault in one is not mirrored in the other.

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <type_traits>

#include "sim/bytes.h"

namespace wirak::sim {

using SteadyClock = std::chrono::steady_clock;
using TimePoint = SteadyClock::time_point;

inline constexpr std::array<uint8_t, 7> kPreamble = {0xAA, 0xF0, 0x0F, 0xF0, 0x0F, 0xCC, 0x00};
inline constexpr std::array<uint8_t, 4> kSync = {0xAA, 0x55, 0xAA, 0x55};
inline constexpr uint8_t kRequestType = 0x02;
inline constexpr uint8_t kResponseType = 0x03;
inline constexpr size_t kMaxPayload = 254;  // a length byte of 255 less the code

// Standard CRC-32 (zlib's) of the given bytes.
uint32_t frameCrc(std::span<const uint8_t> bytes);

// A request as the unit's receiver took it off the line.
struct Request {
    uint8_t address = 0;
    uint8_t code = 0;
    uint8_t payloadSize = 0;
    std::array<uint8_t, kMaxPayload> payloadBytes{};
    std::span<const uint8_t> payload() const { return {payloadBytes.data(), payloadSize}; }
};

// What the receiver made of a stretch of line traffic.
enum class ReceiveOutcome {
    frame,   // a complete request with a good CRC
    badCrc,  // a complete request whose CRC did not match
    gap,     // a request broken off by a pause longer than the inter-character limit
};

// Byte-by-byte receiver for request frames. Skips everything up to the sync
// pattern (the preamble, answers of other units, noise), takes one frame and
// starts over. A pause longer than the gap limit inside a frame abandons it.
// Allocation-free and never throws; any byte sequence is safe to feed.
class RequestParser {
  public:
    using Sink = void (*)(void* context, ReceiveOutcome outcome, const Request& request);

    explicit RequestParser(std::chrono::milliseconds gapLimit = std::chrono::milliseconds(100))
        : gapLimit_(gapLimit) {}

    // Feeds bytes that arrived at `now`; calls sink once per finished frame or failure.
    void feed(std::span<const uint8_t> bytes, TimePoint now, Sink sink, void* context);

    // Convenience overload for callables.
    template <class F>
    void feed(std::span<const uint8_t> bytes, TimePoint now, F&& f) {
        feed(
            bytes, now,
            [](void* ctx, ReceiveOutcome o, const Request& r) {
                (*static_cast<std::remove_reference_t<F>*>(ctx))(o, r);
            },
            &f);
    }

    // True while the receiver is inside a frame (past the sync pattern).
    bool inFrame() const { return state_ >= State::type; }

  private:
    enum class State { sync0, sync1, sync2, sync3, type, length, address, code, payload, crc };

    void step(uint8_t byte, Sink sink, void* context);
    void restart() { state_ = State::sync0; }

    std::chrono::milliseconds gapLimit_;
    State state_ = State::sync0;
    TimePoint lastByte_{};
    uint8_t length_ = 0;
    std::array<uint8_t, 3 + kMaxPayload> covered_{};  // length, address, code, payload
    size_t coveredSize_ = 0;
    uint32_t crcReceived_ = 0;
    int crcBytes_ = 0;
    Request request_;
};

// A whole answer frame: sync, type 03, length, address, code, payload, CRC.
// A payload longer than kMaxPayload is cut (no answer of this unit is that long).
Bytes encodeResponse(uint8_t address, uint8_t code, std::span<const uint8_t> payload);

// A whole request frame as the program sends it (used by tests and the fuzz seeds).
Bytes encodeRequest(uint8_t address, uint8_t code, std::span<const uint8_t> payload);

// Offset of the first payload byte in a frame made by encodeResponse, and the
// number of bytes before it that every answer shares (sync, type, length, address, code).
inline constexpr size_t kResponseHeaderSize = kSync.size() + 4;

}  // namespace wirak::sim
