#include "link/trace_tap.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace wirak {

namespace trace_detail {
std::atomic<bool> tapOn{false};
}  // namespace trace_detail

namespace {

// The trace feature's sink; written at its start-up, read by every tap point.
std::atomic<TraceSink> sink{nullptr};

uint64_t wallNowUs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

void deliver(TraceRecord& r) {
    TraceSink s = sink.load(std::memory_order_acquire);
    if (!s) return;
    r.wallUs = wallNowUs();
    s(r);
}

constexpr size_t kImageTypeOffset = 11;  // preamble (7) and sync (4) come first
constexpr uint8_t kResponseType = 0x03;

uint32_t crcOf(const uint8_t* bytes, size_t count) {
    uint32_t reg = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i) {
        reg ^= bytes[i];
        for (int k = 0; k < 8; ++k) reg = (reg >> 1) ^ (0xEDB88320u & (0u - (reg & 1u)));
    }
    return reg ^ 0xFFFFFFFFu;
}

}  // namespace

void setTraceSink(TraceSink s) {
    sink.store(s, std::memory_order_release);
}

void setTracing(bool on) {
    trace_detail::tapOn.store(on, std::memory_order_relaxed);
}

void traceSentImage(const uint8_t* image, size_t count) {
    TraceRecord r;
    r.kind = TraceKind::Sent;
    if (count <= kImageTypeOffset + 3) {
        r.count = 0;
        deliver(r);
        return;
    }
    const uint8_t* frame = image + kImageTypeOffset;
    const size_t n = std::min(count - kImageTypeOffset, TraceRecord::kMaxBytes);
    std::memcpy(r.bytes, frame, n);
    r.count = static_cast<uint16_t>(n);
    r.code = frame[3];
    // Our own frame: its CRC is checked all the same, so a damaged image shows.
    if (n >= 8) {
        const uint32_t crc = crcOf(frame + 1, n - 5);
        const uint8_t* c = frame + n - 4;
        r.crcOk = c[0] == static_cast<uint8_t>(crc >> 24) &&
                  c[1] == static_cast<uint8_t>(crc >> 16) &&
                  c[2] == static_cast<uint8_t>(crc >> 8) && c[3] == static_cast<uint8_t>(crc);
    }
    deliver(r);
}

void traceReceived(const uint8_t* buffer, uint8_t unit, const uint8_t* crcBytes, size_t crcCount,
                   bool crcOk) {
    TraceRecord r;
    r.kind = TraceKind::Received;
    r.crcOk = crcOk;
    const size_t length = buffer[0];
    size_t n = 0;
    r.bytes[n++] = kResponseType;
    r.bytes[n++] = buffer[0];
    r.bytes[n++] = unit;
    for (size_t i = 1; i <= length; ++i) r.bytes[n++] = buffer[i];
    for (size_t i = 0; i < crcCount && i < 4; ++i) r.bytes[n++] = crcBytes[i];
    r.count = static_cast<uint16_t>(n);
    r.code = length >= 1 ? buffer[1] : -1;
    deliver(r);
}

void traceEvent(TraceEvent event, int code, int a, int b) {
    TraceRecord r;
    r.kind = TraceKind::Event;
    r.event = event;
    r.code = code;
    r.a = a;
    r.b = b;
    deliver(r);
}

}  // namespace wirak
