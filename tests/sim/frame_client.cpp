#include "sim/frame_client.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>

namespace wirak::simtest {

namespace {

uint32_t crcOf(const uint8_t* data, size_t n) {
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(n)));
}

}  // namespace

Bytes requestFrame(uint8_t address, uint8_t code, const Bytes& payload) {
    Bytes f = {0xAA, 0xF0, 0x0F, 0xF0, 0x0F, 0xCC, 0x00, 0xAA, 0x55, 0xAA, 0x55, 0x02};
    f.push_back(static_cast<uint8_t>(payload.size() + 1));
    f.push_back(address);
    f.push_back(code);
    f.insert(f.end(), payload.begin(), payload.end());
    uint32_t crc = crcOf(f.data() + 12, f.size() - 12);
    for (int shift = 24; shift >= 0; shift -= 8) f.push_back(static_cast<uint8_t>(crc >> shift));
    return f;
}

FrameClient::FrameClient(const std::string& device) {
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    termios t{};
    tcgetattr(fd_, &t);
    cfmakeraw(&t);
    t.c_cflag |= PARENB;  // 8E1 as the program sets it; a pty ignores it
    cfsetspeed(&t, B19200);
    tcsetattr(fd_, TCSANOW, &t);
}

FrameClient::~FrameClient() {
    if (fd_ >= 0) ::close(fd_);
}

void FrameClient::send(uint8_t address, uint8_t code, const Bytes& payload) {
    sendRaw(requestFrame(address, code, payload));
}

void FrameClient::sendRaw(const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else {
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0) return;
        }
    }
}

bool FrameClient::readSome(std::chrono::milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (r <= 0) return r == 0;
    if (!(p.revents & POLLIN)) return false;
    uint8_t buf[512];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    buffer_.insert(buffer_.end(), buf, buf + n);
    return true;
}

std::optional<Answer> FrameClient::receive(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Look for 0xAA+ 0x55 [0xAA 0x55] 0x03 L address data CRC in the buffer.
        while (!buffer_.empty()) {
            size_t i = 0;
            if (buffer_[0] != 0xAA) {
                buffer_.pop_front();
                continue;
            }
            while (i < buffer_.size() && buffer_[i] == 0xAA) ++i;
            if (i >= buffer_.size()) break;  // more bytes needed
            if (buffer_[i] != 0x55) {
                buffer_.pop_front();
                continue;
            }
            ++i;
            if (i + 1 < buffer_.size() && buffer_[i] == 0xAA && buffer_[i + 1] == 0x55) i += 2;
            if (i + 3 > buffer_.size()) break;
            if (buffer_[i] != 0x03 || buffer_[i + 1] == 0) {
                buffer_.pop_front();
                continue;
            }
            size_t length = buffer_[i + 1];
            size_t total = i + 3 + length + 4;  // type, L, address, data, CRC
            if (buffer_.size() < total) break;
            Bytes covered(buffer_.begin() + static_cast<long>(i) + 1,
                          buffer_.begin() + static_cast<long>(i) + 3 + static_cast<long>(length));
            uint32_t crc = 0;
            for (size_t k = 0; k < 4; ++k) crc = (crc << 8) | buffer_[i + 3 + length + k];
            Answer a;
            a.crcOk = crc == crcOf(covered.data(), covered.size());
            a.address = covered[1];
            a.code = covered[2];
            a.payload.assign(covered.begin() + 3, covered.end());
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(total));
            return a;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        if (!readSome(left)) return std::nullopt;  // hung up: nothing more will come
    }
}

std::optional<Answer> FrameClient::exchange(uint8_t address, uint8_t code, const Bytes& payload,
                                            std::chrono::milliseconds timeout) {
    buffer_.clear();
    send(address, code, payload);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto a = receive(left);
        if (!a) return std::nullopt;
        if (a->crcOk) return a;
    }
}

Bytes FrameClient::listen(std::chrono::milliseconds window) {
    auto deadline = std::chrono::steady_clock::now() + window;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (!readSome(left)) break;
    }
    Bytes out(buffer_.begin(), buffer_.end());
    buffer_.clear();
    return out;
}

uint16_t u16At(const Bytes& b, size_t o) {
    return static_cast<uint16_t>(b.at(o) | b.at(o + 1) << 8);
}
int16_t i16At(const Bytes& b, size_t o) {
    return static_cast<int16_t>(u16At(b, o));
}
uint32_t u32At(const Bytes& b, size_t o) {
    return static_cast<uint32_t>(u16At(b, o)) | static_cast<uint32_t>(u16At(b, o + 2)) << 16;
}
float f32At(const Bytes& b, size_t o) {
    uint32_t bits = u32At(b, o);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}
void putU16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void putU32(Bytes& b, uint32_t v) {
    putU16(b, static_cast<uint16_t>(v));
    putU16(b, static_cast<uint16_t>(v >> 16));
}
void putF32(Bytes& b, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    putU32(b, bits);
}

}  // namespace wirak::simtest
