#pragma once
// A small client of the unit, written from the frame format alone (it shares no
// code with the simulator's receiver or the program's synchroniser): it builds
// request frames, and finds answer frames in what it reads from the line.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace wirak::simtest {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

struct Answer {
    bool crcOk = false;
    uint8_t address = 0;
    uint8_t code = 0;
    Bytes payload;
};

// preamble, AA 55 AA 55, 02, length, address, code, payload, CRC-32 MSB first.
Bytes requestFrame(uint8_t address, uint8_t code, const Bytes& payload = {});

class FrameClient {
  public:
    // Opens the device raw, as the program opens its port.
    explicit FrameClient(const std::string& device);
    ~FrameClient();
    FrameClient(const FrameClient&) = delete;
    FrameClient& operator=(const FrameClient&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    void send(uint8_t address, uint8_t code, const Bytes& payload = {});
    void sendRaw(const Bytes& bytes);
    // The next answer frame (good or with a bad CRC) within `timeout`.
    std::optional<Answer> receive(std::chrono::milliseconds timeout = 2000ms);
    // Sends and returns the next answer with a good CRC.
    std::optional<Answer> exchange(uint8_t address, uint8_t code, const Bytes& payload = {},
                                   std::chrono::milliseconds timeout = 2000ms);
    // Every byte heard during `window`.
    Bytes listen(std::chrono::milliseconds window);
    // Reads whatever arrives within `timeout`; false when the line hung up or failed.
    bool readSome(std::chrono::milliseconds timeout);

  private:
    int fd_ = -1;
    std::deque<uint8_t> buffer_;
};

// Little-endian fields of a payload.
uint16_t u16At(const Bytes& b, size_t offset);
int16_t i16At(const Bytes& b, size_t offset);
uint32_t u32At(const Bytes& b, size_t offset);
float f32At(const Bytes& b, size_t offset);
void putU16(Bytes& b, uint16_t v);
void putU32(Bytes& b, uint32_t v);
void putF32(Bytes& b, float v);

}  // namespace wirak::simtest
