#include "link/READER.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "link/ERROR.h"
#include "link/READSTAT.h"
#include "link/port_session.h"
#include "link/trace_tap.h"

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
std::atomic<uint8_t> ASC1_synchr_index{0};
std::atomic<uint8_t> ASC1_odbior_z_bufora{0};
std::atomic<uint32_t> ASC1_crc32_value{0xFFFFFFFFu};
std::atomic<uint8_t> ASC1_data_progress_receive{0};
std::atomic<uint32_t> ASC1_odebrano_ramke{0};
std::atomic<uint32_t> ASC1_blad_crc32{0};
std::atomic<uint32_t> read_something{0};
std::atomic<uint8_t> adres_urzadzenia{0};

Event GoodFrameEvent(EventReset::Auto);
Event BadFrameEvent(EventReset::Auto);

uint32_t crc32Update(uint32_t reg, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) reg = (reg >> 8) ^ crc32_table[(reg ^ bytes[i]) & 0xFF];
    return reg;
}

uint32_t crc32Of(const uint8_t* bytes, size_t count) {
    return crc32Update(0xFFFFFFFFu, bytes, count) ^ 0xFFFFFFFFu;
}

void calculate_crc32(const uint8_t* bytes, uint8_t count) {
    ASC1_crc32_value = crc32Update(ASC1_crc32_value, bytes, count);
}

void setPurgeReceiveHook(PurgeReceiveHook hook) {
    purgeReceiveHook = hook;
}

namespace {

bool purgeReceive() {
    PurgeReceiveHook hook = purgeReceiveHook;
    return hook ? hook() : true;
}

// The CRC byte expected in states 8-11: bits 31-24, 23-16, 15-8, 7-0.
uint8_t expectedCrcByte(uint8_t state) {
    const int shift = 8 * (11 - state);
    return static_cast<uint8_t>(ASC1_crc32_value >> shift);
}

// The frame for the trace: the CRC bytes that matched, then `last` (the byte of
// `state` as it came).
void traceFrame(uint8_t state, uint8_t last, bool crcOk) {
    uint8_t crc[4];
    size_t n = 0;
    for (uint8_t s = 8; s < state; ++s) crc[n++] = expectedCrcByte(s);
    crc[n++] = last;
    traceReceived(ASC1_receive_bufor, adres_urzadzenia, crc, n, crcOk);
}

void frameFailedCrc(uint8_t state, uint8_t b) {
    ++ASC1_blad_crc32;
    if (tracing()) traceFrame(state, b, false);
    BadFrameEvent.set();
}

// One byte through the state table. Returns true when it completed a good frame.
bool synchroniseByte(uint8_t b) {
    uint8_t state = ASC1_synchr_index;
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
                ASC1_receive_bufor[0] = b;
                calculate_crc32(&b, 1);
                next = 6;
            }
            break;
        case 6:
            if (b == adres_urzadzenia) {
                calculate_crc32(&b, 1);
                next = 7;
            }
            break;
        case 7: {
            const uint8_t n = static_cast<uint8_t>(ASC1_data_progress_receive + 1);
            ASC1_data_progress_receive = n;
            ASC1_receive_bufor[n] = b;  // n <= length <= 255: always inside the buffer
            calculate_crc32(&b, 1);
            next = 7;
            if (n == ASC1_receive_bufor[0]) {
                ASC1_crc32_value = ASC1_crc32_value ^ 0xFFFFFFFFu;
                next = 8;
            }
            break;
        }
        case 8:
        case 9:
        case 10:
        case 11:
            if (b != expectedCrcByte(state)) {
                frameFailedCrc(state, b);
                next = 0;
            } else if (state == 11) {
                ASC1_synchr_index = 0;
                if (tracing()) traceFrame(state, b, true);
                return true;
            } else {
                next = static_cast<uint8_t>(state + 1);
            }
            break;
        default:  // cannot happen; start over rather than index with it
            next = 0;
            break;
    }
    ASC1_synchr_index = next;
    return false;
}

void frameAccepted(size_t chunkSize) {
    ASC1_odebrano_ramke = 1;
    read_something += static_cast<uint32_t>(chunkSize);
    if (!purgeReceive())
        ErrorReporter("Nie można wyczyścić buforów portu RS232. Zrestartuj Windows!");
    GoodFrameEvent.set();
}

}  // namespace

void OutputABuffer(const uint8_t* bytes, size_t count) {
    if (ASC1_odebrano_ramke == 1) {
        // The last answer is not consumed yet: the receiver is frozen.
        read_something += static_cast<uint32_t>(count);
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        ASC1_odbior_z_bufora = bytes[i];
        if (synchroniseByte(bytes[i])) {
            frameAccepted(count);  // the rest of the chunk is dropped
            return;
        }
    }
    read_something += static_cast<uint32_t>(count);
}

void resetReceiver() {
    ASC1_synchr_index = 0;
    purgeReceive();
    ASC1_odebrano_ramke = 0;
}

void TakeFromResponse(void* destination, size_t count) {
    auto* out = static_cast<uint8_t*>(destination);
    const size_t available =
        cursor < sizeof ASC1_receive_bufor ? sizeof ASC1_receive_bufor - cursor : 0;
    const size_t n = count < available ? count : available;
    std::memcpy(out, ASC1_receive_bufor + cursor, n);
    std::memset(out + n, 0, count - n);
    cursor += n;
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

namespace {

constexpr size_t kReadChunk = 16;            // bytes per read, as they arrive
constexpr int kReaderWaitMs = 500;           // one round of the reader at most
constexpr uint32_t kFailureBackOffMs = 100;  // pause between attempts on a failing port

// Reads what the port has (up to 16 bytes) into the synchroniser. A read that
// finds nothing is fine (an execution thread purged the driver meanwhile); a
// hang-up or an error is a failure of the port.
void readPort(PortSession& port, short revents, FailureEpisode& episode) {
    const bool broken = (revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    if (revents & POLLIN) {
        uint8_t chunk[kReadChunk];
        const ssize_t n = port.net ? port.net->readData(chunk, sizeof chunk)
                                   : ::read(port.fd, chunk, sizeof chunk);
        if (n > 0) {
            episode.succeed();
            OutputABuffer(chunk, static_cast<size_t>(n));
            return;
        }
        const bool nothingYet = n < 0 && (errno == EAGAIN || errno == EINTR);
        if (!nothingYet) {
            // End of file: the other side has gone (the server hung up, the pty closed).
            if (n == 0) errno = port.net ? ECONNRESET : EIO;
            episode.fail("Błąd odczytu z portu RS232");
            return;
        }
        if (!broken) return;
    }
    if (broken) {
        errno = EIO;
        episode.fail("Błąd operacji nakładanych przy odczycie. Zrestartuj Winodows!");
    }
}

// Looks at the port's status once a round (real ports only).
void checkStatus(StatusWatch& watch, PortSession& port, FailureEpisode& episode) {
    bool failed = false;
    const uint32_t events = watch.pending(port.fd, port.eventMask, failed);
    if (failed)
        episode.fail("Błąd systemu lub sterownika portu RS232. Zrestatruj Windows!");
    else if (events != 0)
        ReportStatusEvent(watch, port.fd, events, episode);
}

}  // namespace

// Takes the session by value: the thread's own hold on it.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void ReaderAndStatusProc(std::shared_ptr<PortSession> port) {
    StatusWatch status;
    if (!port->isVirtual && !port->net) status.start(port->fd);
    FailureEpisode episode;
    for (;;) {
        // A failing port is tried again only every 100 ms, so a dead device
        // never keeps the thread busy.
        if (episode.failing() && port->threadExit.wait(kFailureBackOffMs)) break;
        pollfd fds[2] = {{port->fd, POLLIN, 0}, {port->threadExit.fd(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, kReaderWaitMs);
        if (ready < 0) {
            if (errno != EINTR)
                episode.fail("Błąd systemu przy odczycie z portu RS232. Zrestartuj Windows!");
            continue;
        }
        if (fds[1].revents != 0) break;
        if (ready == 0)
            episode.succeed();  // a quiet half second: nothing is wrong with the port
        else
            readPort(*port, fds[0].revents, episode);
        if (status.active() && !episode.failing()) checkStatus(status, *port, episode);
    }
    port->readerEnded.set();
}

}  // namespace wirak
