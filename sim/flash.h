#pragma once
// The unit's 128 KiB program flash at 0xC00000. Next to the bytes the loader keeps
// a checksum of every 64-byte block, taken when the block was written; the region
// check compares blocks with their checksums, so a block whose bytes changed on
// their own (a failing cell) is found without a reference image.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace wirak::sim {

inline constexpr uint32_t kFlashBase = 0xC00000;
inline constexpr uint32_t kFlashSize = 128 * 1024;
inline constexpr uint32_t kFlashPage = 128;
inline constexpr uint32_t kFlashBlock = 64;
// The loader's own window: it never writes over itself.
inline constexpr uint32_t kLoaderWindowStart = 0xC04000;
inline constexpr uint32_t kLoaderWindowEnd = 0xC04400;

class FlashMemory {
  public:
    FlashMemory();

    // True when [address, address + length) lies inside the flash.
    static bool contains(uint32_t address, uint32_t length);

    // Writes bytes and takes the checksums of the blocks touched. False outside the flash.
    bool write(uint32_t address, std::span<const uint8_t> bytes);
    // True when the bytes at address equal `bytes`. False outside the flash.
    bool equals(uint32_t address, std::span<const uint8_t> bytes) const;
    // True when each of `blocks` 64-byte blocks from `address` matches its checksum.
    bool regionIntact(uint32_t address, uint32_t blocks) const;
    // Changes one stored byte without touching the checksums (a failing cell).
    void damage(uint32_t address);

    std::span<const uint8_t> bytes() const { return bytes_; }

  private:
    void seal(uint32_t firstBlock, uint32_t lastBlock);

    std::vector<uint8_t> bytes_;
    std::vector<uint32_t> checksums_;
};

}  // namespace wirak::sim
