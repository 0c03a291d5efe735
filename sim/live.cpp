#include "sim/live.h"

#include <algorithm>
#include <cmath>

#include "sim/history.h"

namespace wirak::sim {

namespace {

constexpr double kTwoPi = 6.283185307179586;

double secondsSince(TimePoint from, TimePoint to) {
    return std::chrono::duration<double>(to - from).count();
}

// A small, repeatable wobble in [-1, 1] for value `channel` at time `t`: the sum of
// two slow sines with periods that depend on the unit's seed.
double wobble(const UnitState& unit, int channel, double t) {
    double p1 = 17.0 + (unit.seed + static_cast<unsigned>(channel) * 7u) % 23;
    double p2 = 3.1 + (unit.seed + static_cast<unsigned>(channel) * 3u) % 5;
    return 0.7 * std::sin(kTwoPi * t / p1 + channel) + 0.3 * std::sin(kTwoPi * t / p2);
}

constexpr std::array<float, 3> kLoad = {52.0f, 49.0f, 55.0f};

std::array<float, 3> phaseCurrents(const UnitState& unit, double t) {
    std::array<float, 3> i{};
    if (unit.switchPosition != SwitchPosition::closed) return i;
    for (size_t k = 0; k < 3; ++k)
        i[k] = static_cast<float>(kLoad[k] * (1.0 + 0.08 * wobble(unit, static_cast<int>(k), t)));
    return i;
}

float earthCurrent(const UnitState& unit, double t) {
    if (unit.switchPosition != SwitchPosition::closed) return 0.0f;
    return static_cast<float>(0.35 + 0.05 * wobble(unit, 3, t));
}

}  // namespace

Measurements measure(const UnitState& unit, TimePoint now, uint8_t option) {
    const double t = secondsSince(unit.startedAt, now);
    const ProtectionSettings& s = unit.banks[unit.active_bank == 2 ? 1 : 0];
    const float divisor = option != 0 && s.ct_ratio > 0 ? s.ct_ratio : 1.0f;
    Measurements m;
    auto phase = phaseCurrents(unit, t);
    float io = earthCurrent(unit, t);
    for (size_t k = 0; k < 3; ++k) m.V[k] = phase[k] / divisor;
    m.V[3] = io / divisor;
    m.V[4] = static_cast<float>(15.4 + 0.1 * wobble(unit, 4, t));
    m.V[5] = static_cast<float>(50.0 + 0.02 * wobble(unit, 5, t));
    m.V[6] = static_cast<float>(13.2 + 0.05 * wobble(unit, 6, t));
    m.V[7] = static_cast<float>(24.0 + 2.0 * std::sin(kTwoPi * t / 600.0));

    namespace sw = status_word;
    uint32_t w = sw::kGroup1 | sw::kGroup2 | sw::kMainsPresent;
    float imax = std::max({phase[0], phase[1], phase[2]});
    if (imax > s.overcurrent) w |= sw::kPickupI1;
    if (imax > s.high_current) w |= sw::kPickupI2;
    if (io > s.earth_current) w |= sw::kPickupIo;
    if ((unit.inputs & 0x001) == 0) w |= sw::kInput1;
    if ((unit.inputs & 0x002) == 0) w |= sw::kInput2;
    if (unit.switchPosition == SwitchPosition::closed) w |= sw::kSwitchClosed;
    if (unit.guards.localMode) w |= sw::kLocal;
    if (m.V[6] < unit.service.battery_voltage) w |= sw::kBatteryLow;
    if (unit.active_bank == 2) w |= sw::kBank2;
    if (unit.guards.tripped) w |= sw::kTripped;
    if (unit.guards.blockingCurrent) w |= sw::kBlockingCurrent;
    if (unit.guards.mechanicalBlock) w |= sw::kMechanicalBlock;
    if (unit.switchPosition == SwitchPosition::wrong) w |= sw::kSwitchWrong;
    if (unit.guards.systemError) w |= sw::kSystemError;
    if (unit.guards.rs485Control) w |= sw::kRs485Control;
    m.UnitStatusWord = w;

    m.C = unit.counters;
    // The load point moves a little with the load; it is at the origin with the line off.
    bool on = unit.switchPosition == SwitchPosition::closed;
    m.X1 = on ? static_cast<int32_t>((64.0 + 1.5 * wobble(unit, 7, t)) / 0.000125) : 0;
    m.X2 = on ? static_cast<int32_t>((18.0 + 0.8 * wobble(unit, 8, t)) / 0.000125) : 0;
    m.X3 = static_cast<uint32_t>((1250.0 + t * 0.0006) * 3220.0);
    return m;
}

std::array<int16_t, 4> oscillographSample(const UnitState& unit, TimePoint capture, int index) {
    const double t = secondsSince(unit.startedAt, capture) + index * 0.001;
    auto phase = phaseCurrents(unit, t);
    std::array<int16_t, 4> out{};
    const double wt = kTwoPi * 50.0 * t;
    for (size_t k = 0; k < 3; ++k) {
        // 70 counts of amplitude at the nominal load of 55 A.
        double amplitude = 70.0 * phase[k] / 55.0;
        double v = amplitude * std::sin(wt - static_cast<double>(k) * kTwoPi / 3.0);
        out[k] = static_cast<int16_t>(std::lround(v + 0.8 * std::sin(wt * 7.3 + k)));
    }
    double io = unit.switchPosition == SwitchPosition::closed ? earthCurrent(unit, t) : 0.0;
    double e = 22.0 * io * std::sin(wt + 0.4) + 6.0 * io * std::sin(3 * wt);
    out[3] = static_cast<int16_t>(std::lround(e));
    return out;
}

std::array<int16_t, 2> supplyCounts(const UnitState& unit, TimePoint now) {
    const double t = secondsSince(unit.startedAt, now);
    return {static_cast<int16_t>(std::lround(1028 + 3 * wobble(unit, 9, t))),
            static_cast<int16_t>(std::lround(512 + 1 * wobble(unit, 10, t)))};
}

}  // namespace wirak::sim
