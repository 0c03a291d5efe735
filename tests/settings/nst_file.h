#pragma once
// Settings files built and read by the tests themselves, from the slot table
// alone, so that the program's own writer and reader are checked against them.

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace wirak::test {

using Slots = std::array<float, 125>;

// The checksum as the file format defines it, computed here on its own.
inline float sumOf(const Slots& s) {
    float sum = 0.0f;
    for (int i = 0; i < 124; ++i) sum = static_cast<float>(sum + s[i]);
    return sum;
}

inline std::string bytesOf(const Slots& s) {
    std::string out;
    for (float v : s) {
        uint32_t raw;
        std::memcpy(&raw, &v, 4);
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>((raw >> (8 * b)) & 0xFF));
    }
    return out;
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline Slots slotsOf(const std::string& bytes) {
    Slots s{};
    for (int i = 0; i < 125; ++i) {
        uint32_t raw = 0;
        for (int b = 0; b < 4; ++b) raw |= uint32_t(uint8_t(bytes[i * 4 + b])) << (8 * b);
        std::memcpy(&s[i], &raw, 4);
    }
    return s;
}

// A file of a variant-3 unit, filled from the slot table by hand.
inline Slots goldenSlots() {
    Slots s{};
    const uint8_t name[] = {'S', 0xB3, 'u', 'p', '-', '1', '2'};  // "Słup-12" in Windows-1250
    for (int i = 0; i < 7; ++i) s[i] = name[i];
    const float protection[] = {12.3f, 0.7f, 400.5f, 0.07f, 150.2f, 0.35f,
                                13.0f, 2.5f, 40.0f,  0.2f,  150.0f, 110.5f};
    for (int i = 0; i < 12; ++i) s[10 + i] = protection[i];
    const float service[] = {600.0f, 0.2f, 30.0f, 0.04f, 0.05f, 0.03f, 0.06f};
    for (int i = 0; i < 7; ++i) s[22 + i] = service[i];
    s[29] = 2;      // reclose cycles
    s[30] = 12;     // unit number
    s[31] = 0;      // aux flags (shown as 1 whatever the file holds)
    s[34] = 2;      // bank
    s[35] = 1;      // service option
    s[36] = 24.6f;  // battery voltage
    // InputFlags bits 0-8: a set bit is -1.0, 1.0 sets it too, 2.0 leaves it clear.
    const float flags[] = {-1.0f, 0.0f, 1.0f, 2.0f, -1.0f, 0.0f, -1.0f, 0.0f, -1.0f};
    for (int i = 0; i < 9; ++i) s[37 + i] = flags[i];
    s[46] = 15;     // harmonic2_factor
    s[47] = 1;      // high_current_enable
    s[48] = 0;      // overvoltage_enable
    s[49] = 1;      // ro_enable
    s[50] = 30.0f;  // residual voltage: a variant-3 file
    s[51] = 1;      // Ro>
    s[52] = 2;      // auto_reset above 1 loads as 0
    for (int i = 53; i < 124; ++i) s[i] = 0.25f * i - 7.0f;
    s[124] = sumOf(s);
    return s;
}

}  // namespace wirak::test
