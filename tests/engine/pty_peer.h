#pragma once
// A scriptable unit on the far side of a pseudo-terminal. It links the pty's
// slave as comN in a temporary port directory, reads the program's request
// frames from the master (parsed from the frame format with zlib's CRC), records
// each with the time its last byte arrived, and answers as the script says.
//
// Like a unit behind a half-duplex radio, it answers only once the program has
// stopped transmitting: every reply is timed from the moment RTS was set again
// after the keying that carried the frame (from lineTimeline()).

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/hex.h"

namespace wirak::test {

// A request as the peer saw it on the line.
struct SeenFrame {
    uint64_t atUs = 0;  // steady clock, when its last byte was read
    uint8_t address = 0;
    uint8_t code = 0;
    Bytes payload;
    size_t length = 0;  // bytes on the line, preamble to CRC
};

// Bytes the peer sends, delayMs after the radio returned to receive (or, for a
// peer that does not play the radio, delayMs after the frame arrived).
struct Reply {
    Bytes bytes;
    uint32_t delayMs = 30;
    bool afterListening = true;
};

// The peer's answer to the index-th frame (0 first): a list of replies (empty: silence).
using Script = std::function<std::vector<Reply>(const SeenFrame& frame, size_t index)>;

class PtyPeer {
  public:
    explicit PtyPeer(int portNumber);
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    void setScript(Script script);
    std::vector<SeenFrame> frames() const;
    size_t frameCount() const;
    // Waits until at least n frames were seen (generous deadline); false if not.
    bool waitForFrames(size_t n, uint32_t timeoutMs = 60000) const;
    // Waits until no byte has arrived for quietMs; used before counting frames
    // after the engine has gone idle.
    void waitQuiet(uint32_t quietMs = 300) const;

    // Pulls the plug: the master is closed, so the program's port fails.
    void unplug();

    int portNumber() const { return portNumber_; }

  private:
    void run();
    void parse();
    void schedule(const SeenFrame& frame, size_t index);
    void sendDue();

    const int portNumber_;
    std::string dir_;
    std::string link_;
    int master_ = -1;
    int slaveKeeper_ = -1;  // keeps the slave side open between the program's opens

    std::atomic<bool> stop_{false};  // tells the peer thread to end; written by the test
    std::thread thread_;

    mutable std::mutex mutex_;  // guards everything below; written by the peer thread and the test
    Script script_;
    std::vector<SeenFrame> frames_;
    Bytes input_;
    uint64_t lastByteUs_ = 0;
    struct Pending {
        uint64_t keyedAtUs;  // the keying that carried the frame
        uint64_t frameAtUs;  // when the frame arrived
        Reply reply;
    };
    std::vector<Pending> pending_;
};

// Steady-clock microseconds, on the same clock as lineTimeline().
uint64_t nowUs();

}  // namespace wirak::test
