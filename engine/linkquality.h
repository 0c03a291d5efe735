#pragma once
// The link-quality window: the outcome (1 answered, 0 not) of the last ten
// answer waits that counted, and the count of ones the operator is shown.

#include <array>
#include <cstdint>
#include <mutex>

namespace wirak {

struct LinkQualityWindow {
    std::array<uint8_t, 10> entries{0, 0, 0, 0, 0, 1, 1, 1, 1, 1};
    uint32_t index = 0;  // 0-9, cyclic
    uint32_t count = 5;  // entries equal to 1, 0-10

    // An accepted answer.
    void recordSuccess();
    // A counted silent wait or a noisy one.
    void recordFailure();
    // A unit has just been selected: entries 0-4 are 0, 5-9 are 1, count 5; the
    // index stays where it is.
    void resetForNewUnit();
    // The port could not be opened, or noise ended the link: everything 0.
    void clear();
};

// The program's window. Any thread; each call takes the window's lock.
void RecordLinkSuccess();
void RecordLinkFailure();
// Reports the count to the operator (OperatorInterface::linkQuality).
void showLinkQuality();
// resetForNewUnit / clear on the program's window, followed by showLinkQuality.
void resetLinkQualityForNewUnit();
void clearLinkQuality();
// A copy of the program's window (for tests and the link statistics panel).
LinkQualityWindow linkQualitySnapshot();

}  // namespace wirak
