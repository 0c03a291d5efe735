/*
 * Receives request frames one byte at a time and builds whole frames for sending. feed checks for
 * a pause, then hands each byte to step, a state machine that collects the bytes under the CRC and
 * reports a finished frame through the sink. encodeRequest and encodeResponse share encodeFrame,
 * and both directions use frameCrc, so they agree on the checksum.
 */
#include "sim/frame.h"

#include <zlib.h>

#include <algorithm>

namespace wirak::sim {

uint32_t frameCrc(std::span<const uint8_t> bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    return static_cast<uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
}

void RequestParser::feed(std::span<const uint8_t> bytes, TimePoint now, Sink sink, void* context) {
    if (bytes.empty()) return;
    // A pause inside a frame longer than the limit: the sender broke off. The
    // unit drops what it has and looks for a new sync pattern.
    if (state_ >= State::type && now - lastByte_ > gapLimit_) {
        // The pause is noticed only when the next bytes arrive; silence alone reports nothing.
        // Those bytes are still parsed below, since they may start a new request.
        restart();
        sink(context, ReceiveOutcome::gap, request_);
    }
    // One time stands for the whole chunk, so pauses between its bytes go unseen.
    lastByte_ = now;
    for (uint8_t b : bytes) step(b, sink, context);
}

void RequestParser::step(uint8_t b, Sink sink, void* context) {
    switch (state_) {
        case State::sync0:
            if (b == 0xAA) state_ = State::sync1;
            break;
        case State::sync1:
            // Extra 0xAA bytes before the first 0x55 keep the attempt alive.
            state_ = b == 0x55 ? State::sync2 : (b == 0xAA ? State::sync1 : State::sync0);
            break;
        case State::sync2:
            state_ = b == 0xAA ? State::sync3 : State::sync0;
            break;
        case State::sync3:
            // After AA 55 AA a further AA counts as the first byte of a new pattern instead of
            // being thrown away.
            state_ = b == 0x55 ? State::type : (b == 0xAA ? State::sync1 : State::sync0);
            break;
        case State::type:
            // Answers (type 03) of other units on a shared line are not ours.
            if (b == kRequestType) {
                state_ = State::length;
            } else {
                state_ = b == 0xAA ? State::sync1 : State::sync0;
            }
            break;
        case State::length:
            // The length counts the code and the payload, so 0 would leave no room for a code.
            if (b == 0) {
                restart();
                break;
            }
            length_ = b;
            covered_[0] = b;
            coveredSize_ = 1;
            state_ = State::address;
            break;
        case State::address:
            covered_[coveredSize_++] = b;
            request_.address = b;
            state_ = State::code;
            break;
        case State::code:
            covered_[coveredSize_++] = b;
            request_.code = b;
            request_.payloadSize = 0;
            // A length of 1 is the code alone, so the CRC follows at once; a length of 5 announces
            // four payload bytes.
            state_ = length_ == 1 ? State::crc : State::payload;
            crcReceived_ = 0;
            crcBytes_ = 0;
            break;
        case State::payload:
            covered_[coveredSize_++] = b;
            request_.payloadBytes[request_.payloadSize++] = b;
            // The + 1 is the code. At the largest length, 255, the payload ends at 254 bytes and
            // exactly fills payloadBytes.
            if (request_.payloadSize + 1 == length_) {
                state_ = State::crc;
                crcReceived_ = 0;
                crcBytes_ = 0;
            }
            break;
        case State::crc:
            crcReceived_ = (crcReceived_ << 8) | b;
            if (++crcBytes_ == 4) {
                bool good = crcReceived_ == frameCrc({covered_.data(), coveredSize_});
                // Only the state is reset, so request_ still holds the frame for the sink. The
                // next frame overwrites it, so a sink that needs the data later must copy it.
                restart();
                sink(context, good ? ReceiveOutcome::frame : ReceiveOutcome::badCrc, request_);
            }
            break;
    }
}

namespace {

Bytes encodeFrame(uint8_t type, uint8_t address, uint8_t code, std::span<const uint8_t> payload,
                  bool withPreamble) {
    size_t n = std::min(payload.size(), kMaxPayload);
    Bytes out;
    // The 8 is type, length, address, code and four CRC bytes.
    out.reserve(kPreamble.size() + kSync.size() + 8 + n);
    if (withPreamble) out.insert(out.end(), kPreamble.begin(), kPreamble.end());
    out.insert(out.end(), kSync.begin(), kSync.end());
    out.push_back(type);
    // Marks the length byte, where the CRC begins; sync and type stay outside it.
    size_t covered = out.size();
    out.push_back(static_cast<uint8_t>(n + 1));
    out.push_back(address);
    out.push_back(code);
    out.insert(out.end(), payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(n));
    uint32_t crc = frameCrc({out.data() + covered, out.size() - covered});
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(crc >> shift));
    return out;
}

}  // namespace

Bytes encodeResponse(uint8_t address, uint8_t code, std::span<const uint8_t> payload) {
    return encodeFrame(kResponseType, address, code, payload, false);
}

Bytes encodeRequest(uint8_t address, uint8_t code, std::span<const uint8_t> payload) {
    return encodeFrame(kRequestType, address, code, payload, true);
}

}  // namespace wirak::sim
