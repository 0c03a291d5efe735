#pragma once
// How long bytes take on the line: 11-bit characters (start bit, 8 data bits,
// even parity, stop bit) at 19200 baud. The simulator's line puts its frames on
// the air with it, and the benchmarks derive the floors the line sets from it.

#include <chrono>
#include <cstddef>

namespace wirak::sim {

inline constexpr double kLineBaud = 19200;
inline constexpr double kBitsPerCharacter = 11;

// The time `characters` bytes take on the line, in ms.
constexpr double airTimeMs(size_t characters) {
    return static_cast<double>(characters) * kBitsPerCharacter * 1000.0 / kLineBaud;
}

// How long the operator's radio carrier stays up for a request of `characters`
// bytes: keyedAirTimes times its time on the air, and the tail after that.
constexpr double carrierMs(size_t characters, double keyedAirTimes, double tailMs) {
    return airTimeMs(characters) * keyedAirTimes + tailMs;
}

// The same as a duration, for the simulator's clock.
inline std::chrono::nanoseconds airTime(size_t characters) {
    return std::chrono::nanoseconds(static_cast<long long>(airTimeMs(characters) * 1e6));
}

}  // namespace wirak::sim
