// Arbitrary bytes into the unit's receiver and on through the units that answer:
// nothing a line can carry may bring the simulator down.
//
// The first byte chooses the chunking and the variant; the rest is line traffic.
// A few good frames are mixed in, so that the units' command handlers get
// arbitrary payloads too.

#include <cstddef>
#include <cstdint>

#include "sim/frame.h"
#include "sim/line.h"

using namespace wirak::sim;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t control = data[0];
    const size_t chunk = 1 + (control & 0x0F);
    const int variant = 1 + ((control >> 4) & 0x03);
    const bool frameTheRest = control & 0x40;
    data += 1;
    size -= 1;

    // The line's time runs on from input to input, so a unit that restarted or held
    // off after one input hears the next.
    static TimePoint now = SteadyClock::now();
    now += std::chrono::seconds(120);
    // One line for each variant and line kind, kept from input to input (making a
    // unit fills its flash and its history, which is slow to repeat).
    const bool radio = control & 0x80;
    static Line* lines[8] = {};
    Line*& line = lines[(variant - 1) * 2 + (radio ? 1 : 0)];
    if (line == nullptr) {
        LineConfig config;
        config.kind = radio ? LineKind::radio : LineKind::rs485;
        line =
            new Line(config, {{5, variant, "Fuzz"}, {5, variant, "Fuzz"}, {6, variant, "X"}}, now);
    }
    if (frameTheRest && size >= 2) {
        // data[0] is the address (5, 6 or another), data[1] the code, the rest the payload.
        Bytes frame = encodeRequest(static_cast<uint8_t>(4 + data[0] % 3), data[1],
                                    std::span(data + 2, size - 2));
        line->receive(frame, now);
    } else {
        for (size_t i = 0; i < size; i += chunk) {
            now += std::chrono::milliseconds(data[i] & 0x7F);  // pauses break frames off
            line->receive(std::span(data + i, std::min(chunk, size - i)), now);
        }
    }
    line->takeDue(now + std::chrono::seconds(2));
    // The log of received frames would only grow the heap that leak checks scan.
    line->clearReceived();
    return 0;
}
