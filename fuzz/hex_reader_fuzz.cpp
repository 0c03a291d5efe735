// Feeds arbitrary bytes to the Intel HEX reader as the contents of a firmware
// file, as the program reads one: a whole image from an open file. Whatever the
// file holds, the reader stays inside its record and its image, and a valid image
// is one gap-free run of at least one byte from 0xC00000 or 0xC10000 that ends
// inside the flash, by 0xC1FFFF.
#include <stdio.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "firmware/FlashReProg.h"

using namespace wirak;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr) return 0;
    const HexImageResult result = parseHexImage(file);
    fclose(file);
    if (result == HexImageResult::Valid) {
        const bool startsRight = ImageStart == 0xC00000 || ImageStart == 0xC10000;
        if (!startsRight || ImageEnd <= ImageStart || ImageEnd > kFlashEnd) std::abort();
    }
    return 0;
}
