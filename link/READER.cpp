#include "link/READER.h"

#include <cstring>

#include "link/ERROR.h"

namespace wirak {

namespace {
constexpr uint8_t kSync = 0xAA;
constexpr uint8_t kSyncSecond = 0x55;
constexpr uint8_t kResponseType = 0x03;

std::atomic<PurgeReceiveHook> purgeReceiveHook{nullptr};  // set by the serial port at open/close
size_t cursor = 2;  // read cursor of TakeFromResponse; execution thread sets it, response thread advances it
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

void setPurgeReceiveHook(PurgeReceiveHook hook) { purgeReceiveHook = hook; }

namespace {

bool purgeReceive() {
    PurgeReceiveHook hook = purgeReceiveHook;
    return hook ? hook() : true;
}

void frameFailedCrc() {
    ++ASC1_blad_crc32;
    BadFrameEvent.set();
}

// The CRC byte expected in states 8-11: bits 31-24, 23-16, 15-8, 7-0.
uint8_t expectedCrcByte(uint8_t state) {
    const int shift = 8 * (11 - state);
    return static_cast<uint8_t>(ASC1_crc32_value >> shift);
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
                frameFailedCrc();
                next = 0;
            } else if (state == 11) {
                ASC1_synchr_index = 0;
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
    if (!purgeReceive()) ErrorReporter("Nie można wyczyścić buforów portu RS232. Zrestartuj Windows!");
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
    const size_t available = cursor < sizeof ASC1_receive_bufor ? sizeof ASC1_receive_bufor - cursor : 0;
    const size_t n = count < available ? count : available;
    std::memcpy(out, ASC1_receive_bufor + cursor, n);
    std::memset(out + n, 0, count - n);
    cursor += n;
}

void setResponseCursor(size_t index) { cursor = index; }
size_t responseCursor() { return cursor; }

uint8_t responseCode() { return ASC1_receive_bufor[1]; }
void setResponseCode(uint8_t code) { ASC1_receive_bufor[1] = code; }

}  // namespace wirak
