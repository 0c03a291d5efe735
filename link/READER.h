#pragma once
// The receive side of the link: the synchroniser that finds a unit's answer in
// the incoming stream and checks its CRC-32 (link/crc32.h).
//
// A unit's answer on the line:
//   sync 0xAA 0x55 (or 0xAA 0x55 0xAA 0x55, extra 0xAA allowed before 0x55),
//   type 0x03, length L (1-255), address, L data bytes (response code first),
//   CRC-32 over length, address and data, most significant byte first.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "link/crc32.h"
#include "platform/event.h"

namespace wirak {

// The receive synchroniser: the state table that finds a unit's answer in the
// byte stream. Its running state belongs to the thread that feeds it (the
// reader thread) and is plain; what other threads look at (the frame flag, the
// CRC-error count, the bytes heard and the answer in ASC1_receive_bufor) is
// published once per chunk or frame with release stores.
class ReceiveSynchroniser {
  public:
    // Runs the state table over one chunk read from the port. Feeding thread only.
    void OutputABuffer(const uint8_t* bytes, size_t count);

    // Folds count bytes into ASC1_crc32_value (a register: start 0xFFFFFFFF,
    // complement at the end) with zlib's crc32. Called once per frame, over
    // length, address and data together (up to 257 bytes). Feeding thread only.
    void calculate_crc32(const uint8_t* bytes, size_t count);

    // State 0-11 of the table.
    uint8_t ASC1_synchr_index = 0;
    // The byte being processed (the last of a run of data bytes taken at once).
    uint8_t ASC1_odbior_z_bufora = 0;
    // CRC register of the frame being received; complemented once the data is in.
    uint32_t ASC1_crc32_value = 0xFFFFFFFFu;
    // Data bytes of the frame received so far.
    uint8_t ASC1_data_progress_receive = 0;

  private:
    // One byte through the table in any state but 7: the next state, or
    // kFrameDone when the byte completed a good frame.
    static constexpr uint8_t kFrameDone = 12;
    uint8_t step(uint8_t state, uint8_t b);
    // State 7: takes as many data bytes of the chunk as the frame still needs and
    // returns how many it took; complete once the frame's data is all in.
    size_t takeData(const uint8_t* bytes, size_t count, bool& complete);
    void frameAccepted(size_t chunkSize, uint8_t lastByte);
    // A frame whose CRC byte `b` (of `state`) did not match.
    void frameFailedCrc(uint8_t state, uint8_t b);

    // The frame as the CRC covers it: length, address, data.
    uint8_t frame_[2 + 255] = {};
};

// The program's one synchroniser, fed by the reader thread of the open port
// (tests feed it from their own thread through OutputABuffer).
ReceiveSynchroniser& receiveSynchroniser();

// ---- what the synchroniser publishes, for the other threads ----
// The last accepted answer: [0] length, [1] response code, [2..L] payload.
// Written by the synchroniser before it sets ASC1_odebrano_ramke, and not again
// until that flag is cleared; the execution and response threads read it meanwhile.
extern uint8_t ASC1_receive_bufor[256];
// 1 while an accepted frame waits; set (release) by the reader, cleared by the
// execution and response threads.
extern std::atomic<uint32_t> ASC1_odebrano_ramke;
// Frames rejected on their CRC since start-up; reader thread, never reset.
extern std::atomic<uint32_t> ASC1_blad_crc32;
// Bytes delivered to the synchroniser since it was last set to 0. The feeding
// thread alone adds, with a plain store of its running total (no locked add for
// every chunk); setting it takes the total so far as the new starting point, so
// bytes that arrive meanwhile are never lost. Reads like an atomic counter.
class DeliveredBytes {
  public:
    // Execution threads: from now on count from `value` (they set 0).
    DeliveredBytes& operator=(uint32_t value) {
        base_.store(total_.load(std::memory_order_acquire) - value, std::memory_order_release);
        return *this;
    }
    uint32_t load() const {
        const uint32_t base = base_.load(std::memory_order_acquire);
        return total_.load(std::memory_order_acquire) - base;
    }
    operator uint32_t() const { return load(); }  // NOLINT(google-explicit-constructor)
    // The synchroniser, for every chunk it is fed.
    void add(uint32_t count) {
        total_.store(total_.load(std::memory_order_relaxed) + count, std::memory_order_release);
    }

  private:
    std::atomic<uint32_t> total_{0};  // every byte since start-up; written by the feeding thread
    std::atomic<uint32_t> base_{0};   // total_ when last set; written by the execution threads
};
extern DeliveredBytes read_something;
// The selected unit (0-255); written by the shell on the user-interface thread.
extern std::atomic<uint8_t> adres_urzadzenia;

// Signalled by the synchroniser: an answer accepted / a frame that failed its CRC.
// Both are auto-reset and live for the whole run of the program.
extern Event GoodFrameEvent;
extern Event BadFrameEvent;

// What the synchroniser does to the port after an accepted frame: purge the
// driver's receive buffer. Returns false when that fails. Installed by the serial
// port at open; without a hook nothing is purged.
using PurgeReceiveHook = bool (*)();
void setPurgeReceiveHook(PurgeReceiveHook hook);

// Runs the program's synchroniser over one chunk read from the port. Reader
// thread only (or a test's own thread, where no port is open).
void OutputABuffer(const uint8_t* bytes, size_t count);

// Receiver reset before each transmission: the driver's receive buffer purged,
// no frame waiting, and the synchroniser back in state 0 before the next chunk
// it is fed (the reader owns that state, so the reset is handed to it). Called
// by the execution threads.
void resetReceiver();

// ---- reading an accepted answer ----
// Copies the next count bytes of the answer from the read cursor and advances
// it. The answer ends where its length byte says: a take that would pass that
// end copies what the answer still holds and fills the rest of the destination
// with zeros, so the bytes of an earlier, longer answer are never read as this
// one's. Response thread only.
void TakeFromResponse(void* destination, size_t count);

// Payload bytes of the accepted answer (its length byte less the response code).
size_t responsePayloadLength();
// Payload byte `offset` of the accepted answer, or -1 when the answer ends before it.
int responsePayloadByte(size_t offset);

// Puts the read cursor at the given index; the execution thread sets 2 (the
// first payload byte) when it accepts an answer.
void setResponseCursor(size_t index);
size_t responseCursor();

// Response code of the last accepted answer (index 1), and writing over it.
uint8_t responseCode();
void setResponseCode(uint8_t code);

}  // namespace wirak
