#pragma once
// The line between the program and the units: it takes the program's bytes,
// hands requests to the units it reaches and puts their answers back on the line
// after the turnaround, through the line model and the faults in force. Pure logic
// with the time passed in; the Simulator gives it a pseudo-terminal and a thread.

#include <deque>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sim/frame.h"
#include "sim/unit.h"

namespace wirak::sim {

enum class LineKind {
    rs485,  // a clean bus: silence when nobody answers
    radio,  // a radio channel: an open squelch hisses until an answering unit captures it
};

struct RadioModel {
    double noiseBytesPerMs = 1.0;                // background noise in an open squelch
    std::chrono::milliseconds noiseWindow{500};  // how long after a request it hisses
    // The operator's transmitter. The PC keys its radio for about one and a half
    // times a frame's time on the air (11-bit characters at 19200 baud) and a few
    // ms more; the pseudo-terminal hands over the whole frame at once, when keying
    // starts. While that carrier is up the operator's receiver hears nothing and no
    // unit can answer: the squelch opens, and the turnaround starts, when it drops.
    double keyedAirTimes = 1.5;
    std::chrono::microseconds keyedTail{8000};
};

// Faults of the line's answers. "Every k-th" counts the answers put on the line.
struct Faults {
    unsigned dropEvery = 0;  // every k-th answer is lost
    unsigned dropNext = 0;   // the next n answers are lost (counts down)
    unsigned lateEvery = 0;  // every k-th answer comes lateBy after its turnaround
    std::chrono::milliseconds lateBy{600};
    unsigned badCrcEvery = 0;     // every k-th answer carries a corrupted CRC
    unsigned wrongCodeEvery = 0;  // every k-th answer carries a wrong code (code xor 0x40)
    unsigned noiseEvery = 0;      // every k-th answer drowns in a noise burst after its header
    unsigned foreignEvery = 0;    // every k-th answer comes from another number (address xor 1)
    bool operator==(const Faults&) const = default;
};

struct LineConfig {
    LineKind kind = LineKind::rs485;
    // From a request's last byte (radio: from the operator's carrier dropping) to the answer.
    std::chrono::microseconds turnaround{3000};
    // An answer's last byte comes its time on the air after the turnaround, as
    // on a real line; without, the whole answer comes at once at the turnaround.
    bool answerAirTime = false;
    RadioModel radio;
    std::chrono::seconds conflictHoldoff{60};    // silence of the units told off by 0x10
    std::chrono::milliseconds restartDeaf{150};  // a unit hears nothing this long after a restart
    bool strictLoader = false;                   // see LoaderState::strict
    std::chrono::seconds incidentEvery{0};       // a fault on the line now and then; 0: never
    uint32_t seed = 1;
    bool trace = false;  // keep a readable line of every frame
};

// A frame the units' receivers took off the line (good or not).
struct ReceivedFrame {
    TimePoint at;
    ReceiveOutcome outcome = ReceiveOutcome::frame;
    uint8_t address = 0;
    uint8_t code = 0;
    Bytes payload;
};

// Bytes the line puts out at `due`, with a note for the trace.
struct Output {
    TimePoint due;
    Bytes bytes;
    std::string note;
};

class Line {
  public:
    Line(const LineConfig& config, const std::vector<UnitSpec>& units, TimePoint now);

    // Bytes from the program, arrived at `now`.
    void receive(std::span<const uint8_t> bytes, TimePoint now);
    // The earliest moment at which takeDue has something to do.
    std::optional<TimePoint> nextDue() const;
    // What is due at `now`, in order.
    std::vector<Output> takeDue(TimePoint now);
    // A burst of `count` noise bytes, put out at once.
    void injectNoise(size_t count, TimePoint now);
    // Forgets every answer not yet sent (the converter was unplugged).
    void dropPending();

    Faults faults;
    std::vector<Unit>& units() { return units_; }
    const std::deque<ReceivedFrame>& received() const { return received_; }
    void clearReceived() { received_.clear(); }
    // Readable lines about frames received, for the trace; empties the list.
    std::vector<std::string> takeTrace() { return std::exchange(trace_, {}); }

    static constexpr size_t kReceivedKept = 4096;

  private:
    struct Pending {
        Output out;
        std::vector<size_t> units;  // who is answering
    };
    // Background noise of an open squelch from `from` to `until`.
    struct Squelch {
        TimePoint from, until, lastEmit;
        size_t emitted = 0;
    };

    void onFrame(ReceiveOutcome outcome, const Request& request, TimePoint now);
    void answer(const Request& request, std::vector<std::pair<size_t, Reply>> replies,
                TimePoint now);
    void openSquelch(TimePoint from, TimePoint until);
    // When the operator's carrier that brought a request of this payload drops
    // (radio); the moment it arrived on a bus.
    TimePoint carrierDrops(const Request& request, TimePoint arrived) const;
    Bytes noise(size_t count);
    std::optional<TimePoint> nextSquelchEmit() const;
    void log(const std::string& line);

    LineConfig config_;
    std::vector<Unit> units_;
    RequestParser parser_;
    std::mt19937 gen_;
    std::vector<Pending> pending_;
    std::optional<Squelch> squelch_;
    std::deque<ReceivedFrame> received_;
    std::vector<std::string> trace_;
    unsigned answersPut_ = 0;
    TimePoint nextIncident_{};
};

// Two or more answers at once on one line: the frames garble each other after
// their common header, so the receiver finds the sync and fails the CRC.
Bytes collide(const std::vector<Bytes>& frames);

// "05 0e 00 29" (at most `max` bytes, then "...").
std::string hexBytes(std::span<const uint8_t> bytes, size_t max = 24);

}  // namespace wirak::sim
