#pragma once
// Small builders for byte strings in tests: hex("AA 55 03") and the frames a
// unit sends, built from the frame format with zlib's CRC (not the program's).

#include <zlib.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace wirak::test {

using Bytes = std::vector<uint8_t>;

inline Bytes hex(const std::string& text) {
    Bytes out;
    std::istringstream in(text);
    std::string tok;
    while (in >> tok) out.push_back(static_cast<uint8_t>(std::stoul(tok, nullptr, 16)));
    return out;
}

inline uint32_t zlibCrc(const uint8_t* p, size_t n) {
    return static_cast<uint32_t>(crc32(0L, p, static_cast<uInt>(n)));
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A unit's answer: sync, type 0x03, length, address, code, payload, CRC MSB first.
inline Bytes unitFrame(uint8_t address, uint8_t code, const Bytes& payload = {},
                       const Bytes& sync = {0xAA, 0x55}, bool crcLsbFirst = false) {
    Bytes body{static_cast<uint8_t>(payload.size() + 1), address, code};
    body.insert(body.end(), payload.begin(), payload.end());
    const uint32_t crc = zlibCrc(body.data(), body.size());
    Bytes out = sync;
    out.push_back(0x03);
    out.insert(out.end(), body.begin(), body.end());
    uint8_t c[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    if (crcLsbFirst) std::swap(c[0], c[3]), std::swap(c[1], c[2]);
    out.insert(out.end(), c, c + 4);
    return out;
}

}  // namespace wirak::test
