#pragma once
// The CRC-32 that protects every frame on the line: the standard reflected
// CRC-32 of zlib and PNG, over length, address and data, sent most significant
// byte first. Registers here are raw: start 0xFFFFFFFF, complement at the end.

#include <array>
#include <cstddef>
#include <cstdint>

namespace wirak {

// The tables of the standard reflected CRC-32 (polynomial 0x04C11DB7, reflected
// 0xEDB88320). Table 0 is the byte-wise one: entry i is the register after eight
// shift-and-xor steps from i. Table k is the same byte followed by k zero bytes,
// so that 16 bytes can be folded into the register with 16 independent lookups
// instead of a chain of 16 dependent ones ("slicing by 16").
inline constexpr size_t kCrc32Slices = 16;
using Crc32Tables = std::array<std::array<uint32_t, 256>, kCrc32Slices>;
constexpr Crc32Tables makeCrc32Tables() {
    Crc32Tables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t reg = i;
        for (int bit = 0; bit < 8; ++bit) reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
        tables[0][i] = reg;
    }
    for (size_t k = 1; k < kCrc32Slices; ++k)
        for (size_t i = 0; i < 256; ++i)
            tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
    return tables;
}
inline constexpr Crc32Tables crc32_tables = makeCrc32Tables();
inline constexpr const std::array<uint32_t, 256>& crc32_table = crc32_tables[0];

// One table step per byte over a running register (start 0xFFFFFFFF, complement
// at the end): the plain form, kept as the reference the benchmark compares.
uint32_t crc32Update(uint32_t reg, const uint8_t* bytes, size_t count);

// The same register update sixteen bytes at a step: slicing by 16, or where the
// processor multiplies without carries (x86 PCLMULQDQ) the register folded
// forward over each 16 bytes. It gives what zlib's crc32 gives; on a frame of a
// hundred bytes it runs three to four times as fast, since zlib is built for
// long buffers and spends a short one in its set-up and finish.
uint32_t crc32Fold(uint32_t reg, const uint8_t* bytes, size_t count);

// The slicing form alone (what crc32Fold uses without the multiplication).
uint32_t crc32UpdateSliced(uint32_t reg, const uint8_t* bytes, size_t count);

// The complete CRC-32 of a buffer (zlib's crc32, the one of PNG; "123456789"
// gives 0xCBF43926).
uint32_t crc32Of(const uint8_t* bytes, size_t count);

}  // namespace wirak
