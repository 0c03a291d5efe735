#include "link/RS_Radio.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "link/ERROR.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "link/port_session.h"
#include "platform/sleep.h"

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

// ---- opening and closing the port ----

namespace {

// What the port must put on the line at open to prove that it transmits.
constexpr char kSelfTest[] = "1234567890ABCDEFGHIJabcdefghij1234";
constexpr size_t kSelfTestLength = sizeof kSelfTest - 1;  // 34
constexpr int kSelfTestWaitMs = 2000;
constexpr uint32_t kPoolCheckMs = 100;
constexpr uint32_t kCloseSettleMs = 200;

// Writes the self-test string. A write that cannot be made, or stops short, is a
// port that does not transmit (an infrared port); one still under way after 2 s
// counts as passed.
bool portTransmits(int fd) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kSelfTestWaitMs);
    size_t done = 0;
    while (done < kSelfTestLength) {
        const ssize_t n = ::write(fd, kSelfTest + done, kSelfTestLength - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return true;
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0) {
            if (errno == EINTR) continue;
            ErrorInComm("Błąd systemu. Zrestartuj Windows!");
        }
        if (ready == 0) return true;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
    }
    return true;
}

// A program that ends with its port open closes it on the way out, so the
// reader and writer never outlive main (and the lock files go too).
void closePortAtExit() {
    if (BreakDownCommPort()) GlobalCleanup();
}

}  // namespace

bool OpenCommPort(int portNumber) {
    std::lock_guard life(portLifecycleMutex());
    // Registered after the link's own objects exist, so it runs before they go.
    static const bool closesAtExit = std::atexit(closePortAtExit) == 0;
    (void)closesAtExit;
    if (ttyInfo.connected && BreakDownCommPort()) GlobalCleanup();
    PortFailing = 0;
    if (GlobalInitialize() < 0) {
        GlobalCleanup();
        return false;
    }
    InitTTYInfo();
    if (!SetupCommPort(portNumber)) {
        GlobalCleanup();
        return false;
    }
    // The writer makes its pool as the first thing it does.
    while (!writerPoolReady()) sleepMs(kPoolCheckMs);
    sleepMs(kPoolCheckMs);

    auto port = currentPort();
    const bool transmits =
        port && (port->net ? port->net->writeData(reinterpret_cast<const uint8_t*>(kSelfTest),
                                                  kSelfTestLength)
                           : portTransmits(ttyInfo.fd));
    port.reset();
    if (!transmits) {
        LinkSuspended = 1;
        if (BreakDownCommPort()) GlobalCleanup();
        showLinkBox("Błąd RS232",
                    "Wybrany port jest portem do komunikacji na podczerwień (IRDA).\n"
                    "Radio nie pracuje poprawnie na tak skonfigurowanym porcie RS232.\n"
                    "Wybierz inny port.");
        return false;
    }
    WriteAllowed = 1;
    return true;
}

bool CloseCommPort() {
    LinkSuspended = 1;
    sleepMs(kCloseSettleMs);  // lets an exchange under way see the suspension and finish
    std::lock_guard life(portLifecycleMutex());
    if (!BreakDownCommPort()) return false;
    GlobalCleanup();
    return true;
}

}  // namespace wirak
