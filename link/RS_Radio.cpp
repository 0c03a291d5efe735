#include "link/RS_Radio.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "link/READER.h"
#include "link/crc32.h"

namespace wirak {

namespace {

constexpr uint8_t kPreambleAndSync[11] = {0xAA, 0xF0, 0x0F, 0xF0, 0x0F, 0xCC,
                                          0x00, 0xAA, 0x55, 0xAA, 0x55};
constexpr uint8_t kRequestType = 0x02;

// The one request of the program and its builder lock.
struct RequestFrame {
    std::mutex builder;  // held by the building thread from its first append to assembly
    std::atomic<std::thread::id> owner;  // the thread that holds builder; written by that thread
    uint8_t bytes[kMaxRequestPayload];
    size_t count = 0;     // written only by the owner
    bool spoilt = false;  // an append did not fit; written only by the owner
    int address = -1;  // the unit it goes to when not the selected one; written only by the owner
};
RequestFrame request;

bool heldByMe() {
    return request.owner.load() == std::this_thread::get_id();
}

void takeRequest() {
    if (heldByMe()) return;
    request.builder.lock();
    request.owner = std::this_thread::get_id();
    request.count = 0;
    request.spoilt = false;
    request.address = -1;
}

void releaseRequest() {
    request.count = 0;
    request.spoilt = false;
    request.address = -1;
    request.owner = std::thread::id();
    request.builder.unlock();
}

}  // namespace

bool AppendToRequest(const void* source, size_t count) {
    takeRequest();
    if (request.spoilt || count > kMaxRequestPayload - request.count) {
        request.spoilt = true;
        return false;
    }
    std::memcpy(request.bytes + request.count, source, count);
    request.count += count;
    return true;
}

void addressRequestTo(uint8_t unit) {
    takeRequest();
    request.address = unit;
}

size_t assembleRequestFrame(uint8_t commandCode, uint8_t* image) {
    takeRequest();
    if (request.spoilt) {
        releaseRequest();
        return 0;
    }
    const size_t n = request.count;
    std::memcpy(image, kPreambleAndSync, sizeof kPreambleAndSync);
    image[11] = kRequestType;
    image[12] = static_cast<uint8_t>((n + 1) % 256);
    image[13] =
        request.address >= 0 ? static_cast<uint8_t>(request.address) : adres_urzadzenia.load();
    image[14] = commandCode;
    std::memcpy(image + 15, request.bytes, n);
    releaseRequest();

    // The transmit side keeps its own accumulator, so a frame being received is
    // never disturbed.
    const uint32_t crc = crc32Of(image + 12, 3 + n);
    image[15 + n] = static_cast<uint8_t>(crc >> 24);
    image[16 + n] = static_cast<uint8_t>(crc >> 16);
    image[17 + n] = static_cast<uint8_t>(crc >> 8);
    image[18 + n] = static_cast<uint8_t>(crc);
    return kRequestOverhead + n;
}

void discardRequest() {
    if (heldByMe()) releaseRequest();
}

size_t requestPayloadSize() {
    return heldByMe() ? request.count : 0;
}

}  // namespace wirak
