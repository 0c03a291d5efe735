#pragma once
// The unit's live values: measurements, oscillograph waves and supply voltages,
// as functions of time so that they change while the program watches.

#include <array>
#include <cstdint>

#include "sim/unit_state.h"

namespace wirak::sim {

// Measurements at `now`. Option 0 gives primary values; any other option gives the
// currents on the transformer's secondary side (divided by ct_ratio).
Measurements measure(const UnitState& unit, TimePoint now, uint8_t option);

// One sample of the four oscillograph channels, `index` ms after `capture`:
// the three phase currents and the earth current, in raw converter counts.
std::array<int16_t, 4> oscillographSample(const UnitState& unit, TimePoint capture, int index);

// The digital supply and the converter reference as counts of 5/1024 V.
std::array<int16_t, 2> supplyCounts(const UnitState& unit, TimePoint now);

}  // namespace wirak::sim
