#pragma once
// Little-endian payload fields: every multi-byte field of a payload travels least
// significant byte first (floats as their IEEE-754 single-precision bit pattern).

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace wirak::sim {

using Bytes = std::vector<uint8_t>;

// Appends fields to a payload under construction.
class PayloadWriter {
  public:
    explicit PayloadWriter(Bytes& out) : out_(out) {}
    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint16_t v) {
        out_.push_back(static_cast<uint8_t>(v));
        out_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void f32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    void bytes(std::span<const uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }

  private:
    Bytes& out_;
};

// Takes fields from a received payload in wire order. Reading past the end yields
// zeros and sets the short flag, so a truncated payload never reads out of bounds.
class PayloadReader {
  public:
    explicit PayloadReader(std::span<const uint8_t> in) : in_(in) {}
    uint8_t u8() { return pos_ < in_.size() ? in_[pos_++] : (short_ = true, 0); }
    uint16_t u16() {
        uint16_t lo = u8();
        return static_cast<uint16_t>(lo | (u8() << 8));
    }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(u8()) << (8 * i);
        return v;
    }
    float f32() {
        uint32_t bits = u32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    size_t remaining() const { return in_.size() - pos_; }
    bool wasShort() const { return short_; }

  private:
    std::span<const uint8_t> in_;
    size_t pos_ = 0;
    bool short_ = false;
};

}  // namespace wirak::sim
