#pragma once
// The tap of the link trace: the points of the link and the engine where a frame
// crosses the line or a line event happens hand a record to one sink, the trace
// feature, while it is switched on. Switched off, each point costs one relaxed
// load of an atomic flag and nothing else.
//
// The sink runs on the thread of the point (reader, writer, execution thread, the
// open and close), so it must be quick and must not wait for the user interface.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace wirak {

enum class TraceKind : uint8_t {
    Sent,      // a request frame went to the line (writer thread)
    Received,  // a response frame came off the line, good or failing its CRC (reader)
    Event,     // a line event, below
};

enum class TraceEvent : uint8_t {
    None,
    RtsKeyed,        // RTS cleared: the radio transmits
    RtsReleased,     // RTS set: the radio listens
    TimeOut,         // an answer wait ended with no frame; code, a = wait ms, b = bytes heard
    Retransmission,  // the frame goes again; code, a = tries left
    LinkLoss,        // the exchange ended without an answer; code
    PortOpened,      // a = port number
    PortClosed,      // a = port number
    PortFailure,     // an I/O failure of the port; a = errno
    ShortAnswer,     // an answer shorter than its handler takes; code, a = its length byte,
                     // b = the length byte it would need
};

// One record. Frames carry their bytes from the type byte on (type, length,
// unit, code, payload, CRC): the preamble and sync pattern are always the same.
struct TraceRecord {
    static constexpr size_t kMaxBytes = 264;
    TraceKind kind = TraceKind::Event;
    TraceEvent event = TraceEvent::None;
    uint64_t wallUs = 0;  // system clock, microseconds since the epoch
    bool crcOk = true;    // frames: the CRC matched
    int code = -1;        // command or response code, -1 when none
    int a = 0, b = 0;     // event details, see TraceEvent
    uint16_t count = 0;   // bytes in `bytes`
    uint8_t bytes[kMaxBytes] = {};
};

using TraceSink = void (*)(const TraceRecord& record);

namespace trace_detail {
// On while the sink wants records. Written by the trace feature (user-interface
// thread), read relaxed at every tap point: a record more or less around the
// moment of switching does not matter, and the sink itself is read with acquire.
extern std::atomic<bool> tapOn;
}  // namespace trace_detail

// Whether the tap is on. Any thread; the only cost of a tap point when it is off.
inline bool tracing() {
    return trace_detail::tapOn.load(std::memory_order_relaxed);
}

// Installs the sink (null: none) and switches the tap on or off. Any thread.
void setTraceSink(TraceSink sink);
void setTracing(bool on);

// The tap points; call them only when tracing() is true.
// A request frame image as queued (19 + n bytes, preamble first).
void traceSentImage(const uint8_t* image, size_t count);
// A response as the synchroniser assembled it: the receive buffer (length at
// index 0, then the data), the unit it came from and, for a frame failing its
// CRC, the CRC bytes as they came (up to and including the one that differed).
void traceReceived(const uint8_t* buffer, uint8_t unit, const uint8_t* crcBytes, size_t crcCount,
                   bool crcOk);
void traceEvent(TraceEvent event, int code = -1, int a = 0, int b = 0);

}  // namespace wirak
