#pragma once
// The unit's live values: measurements, oscillograph waves and supply voltages,
// as functions of time so that they change while the program watches.

#include <array>
#include <cstdint>

#include "sim/unit_state.h"

namespace wirak::sim {

// The measurement answer's fields.
//   V1-V3 phase currents (A), V4 earth current (A), V5 line voltage (kV),
//   V6 frequency (Hz), V7 battery voltage (V), V8 temperature inside (deg C);
//   C1-C6 the operation counters; X1, X2 the load point in the plane (x 0.000125),
//   X3 the energy delivered (x 1/3220 MWh).
struct Measurements {
    std::array<float, 8> V{};
    uint32_t UnitStatusWord = 0;
    std::array<uint16_t, 6> C{};
    int32_t X1 = 0;
    int32_t X2 = 0;
    uint32_t X3 = 0;
};

// Bits of UnitStatusWord.
namespace status_word {
inline constexpr uint32_t kGroup1 = 1u << 1;  // bits 2-4 are valid
inline constexpr uint32_t kPickupI1 = 1u << 2;
inline constexpr uint32_t kPickupI2 = 1u << 3;
inline constexpr uint32_t kPickupIo = 1u << 4;
inline constexpr uint32_t kGroup2 = 1u << 5;  // bits 6-12 are valid
inline constexpr uint32_t kInput1 = 1u << 6;
inline constexpr uint32_t kInput2 = 1u << 7;
inline constexpr uint32_t kSwitchClosed = 1u << 8;
inline constexpr uint32_t kLocal = 1u << 9;
inline constexpr uint32_t kBatteryLow = 1u << 10;
inline constexpr uint32_t kMainsPresent = 1u << 11;
inline constexpr uint32_t kBank2 = 1u << 12;
inline constexpr uint32_t kTripped = 1u << 13;
inline constexpr uint32_t kBlockingCurrent = 1u << 14;
inline constexpr uint32_t kMechanicalBlock = 1u << 15;
inline constexpr uint32_t kSwitchWrong = 1u << 16;
inline constexpr uint32_t kSystemError = 1u << 17;
inline constexpr uint32_t kRs485Control = 1u << 18;
}  // namespace status_word

// Measurements at `now`. Option 0 gives primary values; any other option gives the
// currents on the transformer's secondary side (divided by ct_ratio).
Measurements measure(const UnitState& unit, TimePoint now, uint8_t option);

// One sample of the four oscillograph channels, `index` ms after `capture`:
// the three phase currents and the earth current, in raw converter counts.
std::array<int16_t, 4> oscillographSample(const UnitState& unit, TimePoint capture, int index);

// The digital supply and the converter reference as counts of 5/1024 V.
std::array<int16_t, 2> supplyCounts(const UnitState& unit, TimePoint now);

}  // namespace wirak::sim
