#pragma once
// The request being built and its frame. Callers append the payload fields in
// wire order with AppendToRequest and then queue the command; the queue builds
// the whole frame with assembleRequestFrame.
//
// A request on the line:
//   preamble 0xAA 0xF0 0x0F 0xF0 0x0F 0xCC 0x00, sync 0xAA 0x55 0xAA 0x55,
//   type 0x02, length n+1, address, command code, n payload bytes,
//   CRC-32 over length..payload, most significant byte first. 19 + n bytes.
//
// Builder lock: the first append on a thread takes the request for that thread
// until the frame is assembled or the payload discarded, so a response thread
// that builds a follow-up request never mixes its bytes with a request the
// user-interface thread is building at the same moment; the other thread waits.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace wirak {

inline constexpr size_t kFrameImageSize = 256;
inline constexpr size_t kMaxRequestPayload = 237;
inline constexpr size_t kRequestOverhead = 19;  // frame bytes besides the payload

// Appends count bytes to the request payload. An append that would pass 237
// bytes stores nothing, returns false and spoils the request: its assembly is
// refused, so a unit never receives a cut payload.
[[nodiscard]] bool AppendToRequest(const void* source, size_t count);

// Appends a value byte for byte from little-endian memory (u8, u16, u32, f32).
template <class T>
bool appendValue(const T& value) {
    return AppendToRequest(&value, sizeof value);
}

// Sends the request being built to this unit instead of the selected one
// (adres_urzadzenia): a unit being given a new number is written to at its old
// one while the program already listens for the new. Takes the request as an
// append does; only this request is affected.
void addressRequestTo(uint8_t unit);

// Builds the whole frame for the collected payload into image (256 bytes), with
// adres_urzadzenia (or the unit given by addressRequestTo) and the command code,
// empties the request and releases it. Returns the frame length (19 + n), or 0
// when the request was spoilt by an oversized append (the payload is discarded
// then too).
size_t assembleRequestFrame(uint8_t commandCode, uint8_t* image);

// Empties the request (a refused command) and releases it.
void discardRequest();

// Bytes collected so far by the calling thread's request (0 when it holds none).
size_t requestPayloadSize();

}  // namespace wirak
