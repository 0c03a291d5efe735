/*
 * Hands the whole buffer to zlib's crc32 with start value 0.
 */
#include "link/crc32.h"

#include <zlib.h>

namespace wirak {

uint32_t crc32Of(const uint8_t* bytes, size_t count) {
    return static_cast<uint32_t>(::crc32(0L, bytes, static_cast<uInt>(count)));
}

}  // namespace wirak
