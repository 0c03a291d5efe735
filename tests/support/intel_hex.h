#pragma once
// Intel HEX text for tests, written from the format itself: records with their
// checksum, and whole firmware files as the unit's programming expects them (an
// extended linear address record first, data records, an end record).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace wirak::test {

// One record line ":CCAAAATT<data>SS\r\n". `checksumDelta` spoils the checksum.
inline std::string hexRecordLine(uint8_t type, uint16_t address, const std::vector<uint8_t>& data,
                                 bool lowerCase = false, int checksumDelta = 0) {
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(data.size()),
                                  static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
                                  type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    bytes.push_back(static_cast<uint8_t>(0x100 - (sum & 0xFF) + checksumDelta));
    std::string line = ":";
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, lowerCase ? "%02x" : "%02X", b);
        line += two;
    }
    return line + "\r\n";
}

inline std::string extendedLinearAddress(uint16_t upper, bool lowerCase = false) {
    return hexRecordLine(4, 0, {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)},
                         lowerCase);
}

inline std::string endRecord() {
    return hexRecordLine(1, 0, {});
}

// A firmware file: `image` from the linear address `start`, in data records of
// `perRecord` bytes, with an extended linear address record wherever the upper
// address changes.
inline std::string hexFileOf(uint32_t start, const std::vector<uint8_t>& image,
                             size_t perRecord = 32, bool lowerCase = false) {
    std::string text;
    uint32_t upper = 0x10000;  // none yet
    for (size_t at = 0; at < image.size();) {
        const uint32_t address = start + static_cast<uint32_t>(at);
        if (address >> 16 != upper) {
            upper = address >> 16;
            text += extendedLinearAddress(static_cast<uint16_t>(upper), lowerCase);
        }
        // A record never runs over a 64 KiB boundary.
        size_t n = std::min(perRecord, image.size() - at);
        n = std::min<size_t>(n, 0x10000 - (address & 0xFFFF));
        text += hexRecordLine(
            0, static_cast<uint16_t>(address),
            {image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(at + n)},
            lowerCase);
        at += n;
    }
    if (image.empty()) text += extendedLinearAddress(static_cast<uint16_t>(start >> 16));
    return text + endRecord();
}

// Bytes that differ from page to page and from an erased or zeroed flash.
inline std::vector<uint8_t> testImage(size_t length, uint8_t seed = 1) {
    std::vector<uint8_t> image(length);
    uint32_t x = 0x9E3779B9u * (seed + 1u);
    for (auto& b : image) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return image;
}

inline void writeTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

}  // namespace wirak::test
