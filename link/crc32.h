#pragma once
// The CRC-32 that protects every frame on the line: the standard reflected
// CRC-32 of zlib and PNG (zlib's crc32), over length, address and data, sent
// most significant byte first.

#include <cstddef>
#include <cstdint>

namespace wirak {

// The complete CRC-32 of a buffer ("123456789" gives 0xCBF43926).
uint32_t crc32Of(const uint8_t* bytes, size_t count);

}  // namespace wirak
