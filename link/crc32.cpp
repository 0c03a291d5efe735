#include "link/crc32.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <emmintrin.h>
#include <wmmintrin.h>
#endif

namespace wirak {

uint32_t crc32Update(uint32_t reg, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) reg = (reg >> 8) ^ crc32_table[(reg ^ bytes[i]) & 0xFF];
    return reg;
}

namespace {
// The four little-endian bytes at p, whatever the alignment.
uint32_t wordAt(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
// What the four bytes of w contribute when `after` more bytes follow them in the
// same step: byte j of the word passes through table after + 3 - j.
uint32_t sliceOfWord(uint32_t w, size_t after) {
    const auto& t = crc32_tables;
    return t[after + 3][w & 0xFF] ^ t[after + 2][(w >> 8) & 0xFF] ^ t[after + 1][(w >> 16) & 0xFF] ^
           t[after][w >> 24];
}
}  // namespace

uint32_t crc32UpdateSliced(uint32_t reg, const uint8_t* bytes, size_t count) {
    for (; count >= 16; bytes += 16, count -= 16)
        reg = sliceOfWord(wordAt(bytes) ^ reg, 12) ^ sliceOfWord(wordAt(bytes + 4), 8) ^
              sliceOfWord(wordAt(bytes + 8), 4) ^ sliceOfWord(wordAt(bytes + 12), 0);
    // The rest of a frame (up to 15 bytes) eight and four at a time, so that few
    // bytes are left for the chain of single steps.
    if (count >= 8) {
        reg = sliceOfWord(wordAt(bytes) ^ reg, 4) ^ sliceOfWord(wordAt(bytes + 4), 0);
        bytes += 8;
        count -= 8;
    }
    if (count >= 4) {
        reg = sliceOfWord(wordAt(bytes) ^ reg, 0);
        bytes += 4;
        count -= 4;
    }
    return crc32Update(reg, bytes, count);
}

uint32_t crc32Of(const uint8_t* bytes, size_t count) {
    return static_cast<uint32_t>(::crc32(0L, bytes, static_cast<uInt>(count)));
}

#if defined(__x86_64__)
namespace {

// x^n mod the generator, in the normal bit order (bit k is the coefficient of x^k).
constexpr uint32_t xPowerModP(unsigned n) {
    uint32_t r = 1;
    for (unsigned i = 0; i < n; ++i) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
    return r;
}

// A polynomial of degree below 32 in the reflected order of a 64-bit lane: the
// coefficient of x^j in bit 63 - j.
constexpr uint64_t reflected64(uint32_t p) {
    uint64_t r = 0;
    for (int j = 0; j < 32; ++j)
        if ((p >> j) & 1) r |= uint64_t{1} << (63 - j);
    return r;
}

// Folding. 16 bytes loaded as they come are a polynomial r of degree below 128,
// reflected: the first byte's bit 0 is its x^127. Taking in the next 16 bytes d
// makes r * x^128 + d, and with r = h * x^64 + l that is congruent (mod the
// generator) to h * (x^192 mod P) + l * (x^128 mod P) + d, which fits 128 bits
// again. A carry-less product of two reflected lanes comes out one place short
// (it has 127 bits), so the constants are x^191 and x^127: the missing factor x
// is the shift. What is left after the last fold is 16 bytes whose register the
// table form gives; bytes that do not fill a step go through the table form too.
constexpr uint64_t kFoldHigh = reflected64(xPowerModP(191));  // times h (the low lane)
constexpr uint64_t kFoldLow = reflected64(xPowerModP(127));   // times l (the high lane)

__attribute__((target("pclmul,sse2"))) uint32_t crc32FoldClmul(uint32_t reg, const uint8_t* bytes,
                                                               size_t count) {
    const __m128i k =
        _mm_set_epi64x(static_cast<long long>(kFoldLow), static_cast<long long>(kFoldHigh));
    auto load = [](const uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    // The register goes into the first four bytes, as the table form would have it.
    __m128i r = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(reg)));
    bytes += 16;
    count -= 16;
    for (; count >= 16; bytes += 16, count -= 16)
        r = _mm_xor_si128(
            _mm_xor_si128(_mm_clmulepi64_si128(r, k, 0x00), _mm_clmulepi64_si128(r, k, 0x11)),
            load(bytes));
    alignas(16) uint8_t folded[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(folded), r);
    return crc32UpdateSliced(crc32UpdateSliced(0, folded, 16), bytes, count);
}

bool processorMultipliesWithoutCarry() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul");
}
// Read once at start-up. Should a static initialiser elsewhere fold a CRC before
// this is set, it finds false and slices: the same result, a little slower.
const bool haveClmul = processorMultipliesWithoutCarry();

}  // namespace
#endif

uint32_t crc32Fold(uint32_t reg, const uint8_t* bytes, size_t count) {
#if defined(__x86_64__)
    // Folding pays from two steps on; a shorter buffer is one slicing step anyway.
    if (haveClmul && count >= 32) return crc32FoldClmul(reg, bytes, count);
#endif
    return crc32UpdateSliced(reg, bytes, count);
}

}  // namespace wirak
