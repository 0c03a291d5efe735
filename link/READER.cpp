#include "link/READER.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "link/ERROR.h"
#include "link/READSTAT.h"
#include "link/port_session.h"
#include "link/serial_device.h"
#include "link/trace_tap.h"
#include "platform/i18n.h"

namespace wirak {

namespace {
constexpr uint8_t kSync = 0xAA;
constexpr uint8_t kSyncSecond = 0x55;
constexpr uint8_t kResponseType = 0x03;

std::atomic<PurgeReceiveHook> purgeReceiveHook{nullptr};  // set by the serial port at open/close
size_t cursor =
    2;  // read cursor of TakeFromResponse; execution thread sets it, response thread advances it
}  // namespace

uint8_t ASC1_receive_bufor[256];
std::atomic<uint32_t> ASC1_odebrano_ramke{0};
std::atomic<uint32_t> ASC1_blad_crc32{0};
DeliveredBytes read_something;
std::atomic<uint8_t> adres_urzadzenia{0};

Event GoodFrameEvent(EventReset::Auto);
Event BadFrameEvent(EventReset::Auto);

namespace {
// An execution thread asked for the receiver's reset: the synchroniser goes back
// to state 0 before it looks at its next chunk. Set by resetReceiver, taken by
// the thread that feeds the synchroniser.
std::atomic<bool> resetRequested{false};
}  // namespace

void setPurgeReceiveHook(PurgeReceiveHook hook) {
    purgeReceiveHook = hook;
}

namespace {

bool purgeReceive() {
    PurgeReceiveHook hook = purgeReceiveHook;
    return hook ? hook() : true;
}

// The CRC byte expected in states 8-11 of a frame whose CRC is `crc`: bits
// 31-24, 23-16, 15-8, 7-0.
uint8_t expectedCrcByte(uint32_t crc, uint8_t state) {
    return static_cast<uint8_t>(crc >> (8 * (11 - state)));
}

// The frame for the trace: the receive buffer's layout (length, then the data),
// the CRC bytes that matched, then `last` (the byte of `state` as it came).
void traceFrame(const uint8_t* buffer, uint32_t crc, uint8_t state, uint8_t last, bool crcOk) {
    uint8_t bytes[4];
    size_t n = 0;
    for (uint8_t s = 8; s < state; ++s) bytes[n++] = expectedCrcByte(crc, s);
    bytes[n++] = last;
    traceReceived(buffer, adres_urzadzenia, bytes, n, crcOk);
}

}  // namespace

namespace {
// The first 0xAA of bytes[from, count), or count. A whole chunk is looked at in
// one go: the comparisons of its 16 bytes make a mask without a branch for each
// byte (noise on the line would mispredict most of them).
size_t findSync(const uint8_t* bytes, size_t from, size_t count) {
#if defined(__SSE2__)
    if (from == 0 && count == kReadChunk) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const auto mask = static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(static_cast<char>(kSync)))));
        return mask ? static_cast<size_t>(__builtin_ctz(mask)) : count;
    }
#endif
    while (from < count && bytes[from] != kSync) ++from;
    return from;
}

ReceiveSynchroniser synchroniser;  // the program's one; fed by the reader thread
}  // namespace

ReceiveSynchroniser& receiveSynchroniser() {
    return synchroniser;
}

void ReceiveSynchroniser::calculate_crc32(const uint8_t* bytes, size_t count) {
    // zlib's crc32 takes and gives the complemented register.
    ASC1_crc32_value =
        ~static_cast<uint32_t>(::crc32(~ASC1_crc32_value, bytes, static_cast<uInt>(count)));
}

// step and takeData run for nearly every byte of a frame, so they are always
// inlined into the chunk loop: left as calls they cost about a tenth of the
// synchroniser's time.
[[gnu::always_inline]] inline uint8_t ReceiveSynchroniser::step(uint8_t state, uint8_t b) {
    uint8_t next = 0;
    switch (state) {
        case 0:
            next = (b == kSync) ? 1 : 0;
            break;
        case 1:
            ASC1_crc32_value = 0xFFFFFFFFu;
            next = (b == kSyncSecond) ? 2 : (b == kSync) ? 1 : 0;
            break;
        case 2:
            next = (b == kResponseType) ? 5 : (b == kSync) ? 3 : 0;
            break;
        case 3:
            next = (b == kSyncSecond) ? 4 : 0;
            break;
        case 4:
            next = (b == kResponseType) ? 5 : 0;
            break;
        case 5:
            ASC1_data_progress_receive = 0;
            if (b != 0) {
                frame_[0] = b;
                next = 6;
            }
            break;
        case 6:
            if (b == adres_urzadzenia.load(std::memory_order_relaxed)) {
                frame_[1] = b;
                next = 7;
            }
            break;
        case 8:
        case 9:
        case 10:
        case 11: {
            if (b != expectedCrcByte(ASC1_crc32_value, state)) {
                frameFailedCrc(state, b);
                next = 0;
            } else if (state == 11) {
                return kFrameDone;
            } else {
                next = static_cast<uint8_t>(state + 1);
            }
            break;
        }
        default:  // 7 is taken by takeData; anything else cannot happen: start over
            next = 0;
            break;
    }
    return next;
}

[[gnu::always_inline]] inline size_t ReceiveSynchroniser::takeData(const uint8_t* bytes,
                                                                   size_t count, bool& complete) {
    const uint8_t length = frame_[0];
    const size_t wanted = length - ASC1_data_progress_receive;
    const size_t n = count < wanted ? count : wanted;
    uint8_t* to = frame_ + 2 + ASC1_data_progress_receive;
    // Most takes are a whole chunk of the reader: a copy of a known size is two
    // moves, where one of any size is a call into the library.
    if (n == kReadChunk)
        std::memcpy(to, bytes, kReadChunk);
    else
        std::memcpy(to, bytes, n);
    ASC1_data_progress_receive = static_cast<uint8_t>(ASC1_data_progress_receive + n);
    ASC1_odbior_z_bufora = bytes[n - 1];
    if (ASC1_data_progress_receive == length) {
        // The whole frame is in: its CRC over length, address and data at once.
        calculate_crc32(frame_, 2 + size_t{length});
        ASC1_crc32_value = ASC1_crc32_value ^ 0xFFFFFFFFu;
        complete = true;
    }
    return n;
}

void ReceiveSynchroniser::frameFailedCrc(uint8_t state, uint8_t b) {
    ASC1_blad_crc32.fetch_add(1, std::memory_order_release);
    if (tracing()) {
        // The trace takes the frame in the receive buffer's layout; the buffer
        // itself still holds the last accepted answer.
        uint8_t buffer[256];
        buffer[0] = frame_[0];
        std::memcpy(buffer + 1, frame_ + 2, frame_[0]);
        traceFrame(buffer, ASC1_crc32_value, state, b, false);
    }
    BadFrameEvent.set();
}

void ReceiveSynchroniser::frameAccepted(size_t chunkSize, uint8_t lastByte) {
    // The answer goes where the handlers read it, then the flag publishes it.
    ASC1_receive_bufor[0] = frame_[0];
    std::memcpy(ASC1_receive_bufor + 1, frame_ + 2, frame_[0]);
    if (tracing()) traceFrame(ASC1_receive_bufor, ASC1_crc32_value, 11, lastByte, true);
    ASC1_odebrano_ramke.store(1, std::memory_order_release);
    read_something.add(static_cast<uint32_t>(chunkSize));
    if (!purgeReceive())
        ErrorReporter(N_("Nie można wyczyścić buforów portu RS232. Zrestartuj Windows!"));
    GoodFrameEvent.set();
}

void ReceiveSynchroniser::OutputABuffer(const uint8_t* bytes, size_t count) {
    if (resetRequested.load(std::memory_order_acquire)) {
        resetRequested.store(false, std::memory_order_relaxed);
        ASC1_synchr_index = 0;
    }
    if (ASC1_odebrano_ramke.load(std::memory_order_acquire) == 1) {
        // The last answer is not consumed yet: the receiver is frozen.
        read_something.add(static_cast<uint32_t>(count));
        return;
    }
    // The state is kept in a local for the chunk: stores through the byte
    // pointers could otherwise make the compiler read it back after each one.
    uint8_t state = ASC1_synchr_index;
    size_t i = 0;
    while (i < count) {
        if (state == 7) {
            bool complete = false;
            i += takeData(bytes + i, count - i, complete);
            if (complete) state = 8;
            continue;
        }
        if (state == 0) {
            // Outside a frame only 0xAA matters: skip to it.
            i = findSync(bytes, i, count);
            if (i == count) {
                ASC1_odbior_z_bufora = bytes[count - 1];
                break;
            }
        }
        ASC1_odbior_z_bufora = bytes[i];
        state = step(state, bytes[i++]);
        if (state == kFrameDone) {
            ASC1_synchr_index = 0;
            frameAccepted(count, bytes[i - 1]);  // the rest of the chunk is dropped
            return;
        }
    }
    ASC1_synchr_index = state;
    read_something.add(static_cast<uint32_t>(count));
}

void OutputABuffer(const uint8_t* bytes, size_t count) {
    synchroniser.OutputABuffer(bytes, count);
}

void resetReceiver() {
    resetRequested.store(true, std::memory_order_release);
    purgeReceive();
    ASC1_odebrano_ramke = 0;
}

namespace {
// Index just past the answer's last data byte: [0] is the length, [1..L] the data.
size_t answerEnd() {
    return 1 + static_cast<size_t>(ASC1_receive_bufor[0]);
}
}  // namespace

void TakeFromResponse(void* destination, size_t count) {
    auto* out = static_cast<uint8_t*>(destination);
    const size_t end = answerEnd();
    const size_t available = cursor < end ? end - cursor : 0;
    const size_t n = count < available ? count : available;
    std::memcpy(out, ASC1_receive_bufor + cursor, n);
    std::memset(out + n, 0, count - n);
    cursor += n;
}

size_t responsePayloadLength() {
    const size_t length = ASC1_receive_bufor[0];
    return length > 0 ? length - 1 : 0;
}

int responsePayloadByte(size_t offset) {
    return offset < responsePayloadLength() ? ASC1_receive_bufor[2 + offset] : -1;
}

void setResponseCursor(size_t index) {
    cursor = index;
}
size_t responseCursor() {
    return cursor;
}

uint8_t responseCode() {
    return ASC1_receive_bufor[1];
}
void setResponseCode(uint8_t code) {
    ASC1_receive_bufor[1] = code;
}

// ---- the reader thread ----

// Takes the session by value: the thread's own hold on it.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void ReaderAndStatusProc(std::shared_ptr<PortSession> port) {
    readPortUntilExit(*port);
    port->readerEnded.set();
}

}  // namespace wirak
