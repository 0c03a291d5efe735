/*
 * Models a flash chip as a byte image with a parallel list of one CRC-32 per 64-byte block. write
 * changes the image and reseals the blocks it touched, while damage changes a byte and leaves the
 * checksum stale, which is what regionIntact detects. Addresses are absolute and pass contains
 * before they become offsets.
 */
#include "sim/flash.h"

#include <algorithm>
#include <random>

#include "sim/frame.h"

namespace wirak::sim {

FlashMemory::FlashMemory() : bytes_(kFlashSize, 0xFF), checksums_(kFlashSize / kFlashBlock) {
    // A plausible firmware: code in the first 96 KiB, erased flash above it.
    std::mt19937 gen(0x5EED);
    std::uniform_int_distribution<int> byte(0, 255);
    for (uint32_t i = 0; i < 96 * 1024; ++i) bytes_[i] = static_cast<uint8_t>(byte(gen));
    seal(0, static_cast<uint32_t>(checksums_.size()) - 1);
}

bool FlashMemory::contains(uint32_t address, uint32_t length) {
    // The length is checked before it is subtracted, so the difference cannot wrap, and address +
    // length, which could overflow, is not formed.
    return address >= kFlashBase && length <= kFlashSize &&
           address - kFlashBase <= kFlashSize - length;
}

bool FlashMemory::write(uint32_t address, std::span<const uint8_t> bytes) {
    if (bytes.empty() || !contains(address, static_cast<uint32_t>(bytes.size()))) return false;
    uint32_t offset = address - kFlashBase;
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + offset);
    // Ten bytes at offset 60 end at offset 69, so blocks 0 and 1 are resealed. An empty write is
    // refused above because the - 1 would wrap at offset 0.
    seal(offset / kFlashBlock, (offset + static_cast<uint32_t>(bytes.size()) - 1) / kFlashBlock);
    return true;
}

bool FlashMemory::equals(uint32_t address, std::span<const uint8_t> bytes) const {
    if (!contains(address, static_cast<uint32_t>(bytes.size()))) return false;
    return std::equal(bytes.begin(), bytes.end(), bytes_.begin() + (address - kFlashBase));
}

bool FlashMemory::regionIntact(uint32_t address, uint32_t blocks) const {
    // The block count is bounded before the multiplication, which could otherwise wrap to a small
    // length.
    if (blocks == 0 || blocks > kFlashSize / kFlashBlock ||
        !contains(address, blocks * kFlashBlock))
        return false;
    // A region that does not start on a block boundary is taken from the block it starts in.
    uint32_t first = (address - kFlashBase) / kFlashBlock;
    uint32_t last = std::min(first + blocks, static_cast<uint32_t>(checksums_.size()));
    for (uint32_t b = first; b < last; ++b)
        if (frameCrc({bytes_.data() + b * kFlashBlock, kFlashBlock}) != checksums_[b]) return false;
    return true;
}

void FlashMemory::damage(uint32_t address) {
    if (!contains(address, 1)) return;
    // Flipping one bit is sure to change the byte; a second call for the same address restores it.
    bytes_[address - kFlashBase] ^= 0x10;
}

void FlashMemory::seal(uint32_t firstBlock, uint32_t lastBlock) {
    for (uint32_t b = firstBlock; b <= lastBlock; ++b)
        checksums_[b] = frameCrc({bytes_.data() + b * kFlashBlock, kFlashBlock});
}

}  // namespace wirak::sim
