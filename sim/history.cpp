/*
 * Builds the fault records and events of a simulated unit, for faults met while running and for an
 * invented past, and supplies its factory settings. An incident kind and a bank of settings become
 * a course of fault currents and times, which is played sample by sample into a criteria entry, so
 * the record fits the levels and delays set. A live trip also opens the switch and sets the trip
 * flag; the invented past leaves both alone. Both read the unit's clock and banks, so these must
 * be filled first. Scatter comes from the caller's generator, so adding or reordering draws
 * changes later records.
 */
#include "sim/history.h"

#include <algorithm>
#include <cmath>

namespace wirak::sim {

namespace {

// Turns amperes into a register count, rounded to nearest and held at 65535 so that the cast
// cannot overflow. A current or ratio that is zero, negative or NaN gives 0, which also avoids the
// division by zero. With a ratio of 40, 400 A gives 52895, and anything above about 495.6 A reads
// as full scale.
uint16_t rawCount(float amps, float scale, float ctRatio) {
    if (!(ctRatio > 0) || !(amps > 0)) return 0;
    float raw = amps / (scale * ctRatio);
    return static_cast<uint16_t>(std::floor(std::min(raw, 65535.0f) + 0.5f));
}

// Clamping comes before rounding, because a value outside the 16-bit range must not reach the
// cast. The load point's 64 becomes 5120.
int16_t planeRaw(float value) {
    float raw = std::clamp(value / kPlaneScale, -32768.0f, 32767.0f);
    return static_cast<int16_t>(std::lround(raw));
}

// The course of one incident, in samples of 0.02 s.
struct Course {
    std::array<float, 3> faultPhase{};  // phase currents during the fault
    float faultIo = 0;                  // earth current during the fault
    float tripDelay = 0;                // s; 0 for an incident that does not trip
    float clearAfter = 0;               // s after onset at which a transient fault ends
    // The signal bits set at pick-up; they also tell pastLevel which quantity to compare.
    uint16_t pickupSignal = 0;
    float planeX = 0, planeY = 0;  // where the trajectory heads during the fault
};

// Twenty samples, or 0.4 s, of plain load come before the fault.
constexpr int kOnset = 20;
// The load must stay below the pick-up levels, or the record shows a pick-up before the fault. Its
// phase spread is (55 - 49) / 55, about 11 %, against asymmetry levels of 30 and 35 in the default
// banks.
constexpr std::array<float, 3> kLoad = {52.0f, 49.0f, 55.0f};
constexpr float kLoadIo = 0.35f;
constexpr float kLoadX = 64.0f, kLoadY = 18.0f;
constexpr float kLevelX = 30.0f;

// Fault currents are multiples of the set level, so changed settings still give a fault that
// passes it. A transient ends after a fraction of the delay, but not before 0.1 s: an earth delay
// of 0.6 s clears after 0.3 s. Fields a case leaves out keep the load values, and a zero tripDelay
// or clearAfter means that step does not happen.
Course courseOf(IncidentKind kind, const ProtectionSettings& s) {
    Course c;
    c.faultPhase = kLoad;
    c.faultIo = kLoadIo;
    switch (kind) {
        case IncidentKind::earthFaultTrip:
            c.faultPhase = {kLoad[0] * 1.15f, kLoad[1], kLoad[2]};
            c.faultIo = s.earth_current * 2.5f;
            c.tripDelay = s.earth_delay;
            c.pickupSignal = signal::kPickupIo;
            c.planeX = 26, c.planeY = 34;
            break;
        case IncidentKind::earthFaultTransient:
            c.faultIo = s.earth_current * 1.6f;
            c.clearAfter = std::max(0.1f, s.earth_delay * 0.5f);
            c.pickupSignal = signal::kPickupIo;
            c.planeX = 40, c.planeY = 28;
            break;
        case IncidentKind::overcurrentTrip:
            c.faultPhase = {s.overcurrent * 1.7f, s.overcurrent * 1.65f, s.overcurrent * 1.75f};
            c.tripDelay = s.overcurrent_delay;
            c.pickupSignal = signal::kPickupI1;
            c.planeX = 12, c.planeY = 14;
            break;
        case IncidentKind::overcurrentTransient:
            c.faultPhase = {s.overcurrent * 1.2f, s.overcurrent * 1.15f, s.overcurrent * 1.25f};
            c.clearAfter = std::max(0.1f, s.overcurrent_delay * 0.6f);
            c.pickupSignal = signal::kPickupI1;
            c.planeX = 36, c.planeY = 16;
            break;
        case IncidentKind::highCurrentTrip: {
            // The cap keeps the short circuit near the top of the count range at a ratio of 40: a
            // level of 400 A gives 480 A, while 450 A gives 490 A instead of 540 A.
            float f = std::min(s.high_current * 1.2f, 490.0f);
            c.faultPhase = {f, f * 0.97f, f * 1.01f};
            c.tripDelay = s.high_current_delay;
            c.pickupSignal = signal::kPickupI2 | signal::kPickupI1;
            c.planeX = 5, c.planeY = 9;
            break;
        }
        case IncidentKind::asymmetryTrip:
            c.faultPhase = {kLoad[0], kLoad[1], kLoad[2] * 0.05f};
            c.tripDelay = s.asymmetry_delay;
            c.pickupSignal = signal::kPickupIasm;
            c.planeX = 44, c.planeY = 31;
            break;
    }
    return c;
}

// True when the quantity that the pick-up signal watches is past its level.
bool pastLevel(uint16_t pickup, const std::array<float, 3>& phase, float io,
               const ProtectionSettings& s) {
    float imax = std::max({phase[0], phase[1], phase[2]});
    float imin = std::min({phase[0], phase[1], phase[2]});
    // The order matters for a high-current trip, which carries both the I>> and I> bits: testing
    // I> first would report the pick-up at the lower level. The test on imax guards the asymmetry
    // division when no current flows.
    if (pickup & signal::kPickupIo) return io > s.earth_current;
    if (pickup & signal::kPickupI2) return imax > s.high_current;
    if (pickup & signal::kPickupI1) return imax > s.overcurrent;
    if (pickup & signal::kPickupIasm) return imax > 0 && (imax - imin) / imax * 100 > s.asymmetry;
    return false;
}

}  // namespace

CriteriaEntry makeCriteriaEntry(IncidentKind kind, const ProtectionSettings& s,
                                const DateTimeBcd& time, std::mt19937& gen) {
    const Course c = courseOf(kind, s);
    std::uniform_real_distribution<float> jitter(-0.005f, 0.005f);
    // Without this fallback a ratio of zero would turn each count in the record into 0.
    const float ct = s.ct_ratio > 0 ? s.ct_ratio : 1.0f;
    const int switchSamples =
        std::max(1, static_cast<int>(std::lround(s.switch_state_time / 0.02f)));
    const int delaySamples = static_cast<int>(std::lround(c.tripDelay / 0.02f));
    // Sample 1 << 20 stands for never, here and in openAt below.
    const int clearSample =
        c.clearAfter > 0 ? kOnset + static_cast<int>(std::lround(c.clearAfter / 0.02f)) : 1 << 20;

    CriteriaEntry e;
    e.time = time;
    e.levelA = rawCount(s.overcurrent, kPhaseScale, ct);
    e.levelB = rawCount(s.high_current, kPhaseScale, ct);
    e.levelIo = rawCount(s.earth_current, kEarthScale, ct);
    e.levelX = planeRaw(kLevelX);

    int pickupAt = -1, tripAt = -1, openAt = 1 << 20;
    float x = kLoadX, y = kLoadY;
    for (int n = 0; n < kRecordSamples; ++n) {
        const bool open = n >= openAt;
        // The fault ends when it clears or the switch opens, whichever is first, and then drops
        // without a ramp. Clearing after 0.3 s puts clearSample at 35, so samples 20 to 34 are
        // faulted.
        const bool faulted = n >= kOnset && n < clearSample && !open;
        // The fault current builds up over four samples.
        const float rise = std::min(1.0f, static_cast<float>(n - kOnset + 1) / 4.0f);
        std::array<float, 3> phase{};
        float io = 0;
        for (size_t k = 0; k < 3; ++k) {
            // Before the onset rise is zero or negative, so it may be used only while faulted; it
            // starts at 0.25 in sample 20 and reaches 1 in sample 23.
            float value = faulted ? kLoad[k] + (c.faultPhase[k] - kLoad[k]) * rise : kLoad[k];
            phase[k] = open ? 0.0f : value * (1 + jitter(gen));
        }
        io = open
                 ? 0.0f
                 : (faulted ? kLoadIo + (c.faultIo - kLoadIo) * rise : kLoadIo) * (1 + jitter(gen));

        uint16_t bits = open ? signal::kOpen : signal::kClosed;
        // Pick-up is judged on the scattered currents, not on the onset, and its first sample
        // starts the trip delay. For an earth fault under bank 1, Io heads for 10 A: about 2.8 A
        // in sample 20, 5.2 A in sample 21, so the 4 A level is passed at 21.
        if (!open && pastLevel(c.pickupSignal, phase, io, s)) {
            bits |= c.pickupSignal;
            if (pickupAt < 0) pickupAt = n;
        }
        // The trip happens once. With the 0.6 s earth delay, a pick-up at sample 21 trips at 21 +
        // 30 = 51, and the 0.06 s switch time opens the switch at 54.
        if (c.tripDelay > 0 && pickupAt >= 0 && tripAt < 0 && n >= pickupAt + delaySamples) {
            tripAt = n;
            openAt = n + switchSamples;
        }
        // The trip signal outlasts the opening by two samples: 51 to 55 in the example above.
        if (tripAt >= 0 && n >= tripAt && n < openAt + 2) bits |= signal::kTrip;
        if (faulted && n >= kOnset + 2) bits |= signal::kInput1;

        // The trajectory leaves the load point for the fault point and collapses
        // to the origin once the switch has opened.
        float tx = open ? 0.0f : (faulted ? c.planeX : kLoadX);
        float ty = open ? 0.0f : (faulted ? c.planeY : kLoadY);
        // Each sample covers 35 % of the remaining distance, so the point glides instead of
        // jumping: from 64 towards 26 the first step reaches 50.7.
        x += (tx - x) * 0.35f;
        y += (ty - y) * 0.35f;

        RecordSample& sample = e.samples[static_cast<size_t>(n)];
        sample.w[0] = rawCount(io, kEarthScale, ct);
        sample.w[1] = rawCount(std::max({phase[0], phase[1], phase[2]}), kPhaseScale, ct);
        sample.w[2] = bits;
        sample.w[3] = rawCount(phase[0], kPhaseScale, ct);
        sample.w[4] = rawCount(phase[1], kPhaseScale, ct);
        sample.w[5] = rawCount(phase[2], kPhaseScale, ct);
        sample.w[6] = static_cast<uint16_t>(planeRaw(x + jitter(gen) * 20));
        sample.w[7] = static_cast<uint16_t>(planeRaw(y + jitter(gen) * 20));
    }
    return e;
}

namespace {

// Events of an incident, in the order the unit records them.
std::vector<uint8_t> incidentEvents(IncidentKind kind) {
    // A transient has the first and last code of the matching trip list, without the two between
    // them. Callers stamp the whole list with one time, so only the order tells the steps apart.
    switch (kind) {
        case IncidentKind::earthFaultTrip:
            return {7, 9, 107, 8};
        case IncidentKind::earthFaultTransient:
            return {7, 8};
        case IncidentKind::overcurrentTrip:
            return {4, 6, 107, 5};
        case IncidentKind::overcurrentTransient:
            return {4, 5};
        case IncidentKind::highCurrentTrip:
            return {1, 3, 107, 2};
        case IncidentKind::asymmetryTrip:
            return {16, 18, 107, 17};
    }
    return {};
}

bool trips(IncidentKind kind) {
    return kind != IncidentKind::earthFaultTransient && kind != IncidentKind::overcurrentTransient;
}

// Counter 0 takes overcurrent and asymmetry trips alike, and counter 3 takes every trip whatever
// its kind. Call it only for kinds that trip.
void countTrip(UnitState& unit, IncidentKind kind) {
    size_t counter = kind == IncidentKind::highCurrentTrip  ? 1
                     : kind == IncidentKind::earthFaultTrip ? 2
                                                            : 0;
    ++unit.counters[counter];
    ++unit.counters[3];
}

}  // namespace

// The time is read once so that the entry and its events carry the same stamp. An active_bank
// other than 2 selects the first bank. The switch position is not checked, so a trip on an open
// switch is counted again.
void recordIncident(UnitState& unit, IncidentKind kind, TimePoint now, std::mt19937& gen) {
    DateTimeBcd time = toBcd(unit.clock.now(now));
    const ProtectionSettings& s = unit.banks[unit.active_bank == 2 ? 1 : 0];
    unit.criteria.add(makeCriteriaEntry(kind, s, time, gen));
    for (uint8_t code : incidentEvents(kind)) unit.events.add(time, code);
    if (trips(kind)) {
        unit.switchPosition = SwitchPosition::open;
        unit.guards.tripped = true;
        countTrip(unit, kind);
    }
}

// Entries are added oldest first, so a new one belongs at its place in time, including the closing
// events that an incident adds later. Day 0.4 lies 34560 s after the start. The four trips and the
// one opening by command raise counters 3 and 4 by five each.
void fillDefaultHistory(UnitState& unit, TimePoint now, std::mt19937& gen) {
    // Five days back from now: the last entry below (day 4.9) is a couple of
    // hours old, so nothing in the past is dated after the unit's clock.
    const int64_t end = unit.clock.secondsAt(now);
    const int64_t start = end - 5 * 86400;
    auto at = [&](double days, int extraSeconds) {
        return toBcd(fromSeconds(start + static_cast<int64_t>(days * 86400) + extraSeconds));
    };
    auto event = [&](double days, int extraSeconds, uint8_t code) {
        unit.events.add(at(days, extraSeconds), code);
    };
    auto incident = [&](double days, IncidentKind kind, int closeAfter) {
        DateTimeBcd t = at(days, 0);
        // The past is always played under the first bank, whichever bank is active.
        const ProtectionSettings& s = unit.banks[0];
        unit.criteria.add(makeCriteriaEntry(kind, s, t, gen));
        for (uint8_t code : incidentEvents(kind)) unit.events.add(t, code);
        if (trips(kind)) {
            countTrip(unit, kind);
            // The line was closed again by the operator after a patrol.
            event(days, closeAfter, 22);
            event(days, closeAfter + 1, 19);
            ++unit.counters[4];
        }
    };

    event(0, 0, 100);  // switched on
    event(0, 2, 23);   // battery charged
    event(0, 40, 25);  // date set
    event(0, 41, 19);  // switch state correct
    event(0, 300, 101);
    event(0, 320, 114);
    incident(0.4, IncidentKind::overcurrentTransient, 0);
    event(0.7, 0, 10);
    event(0.7, 3, 11);
    incident(0.9, IncidentKind::earthFaultTransient, 0);
    incident(1.3, IncidentKind::earthFaultTrip, 1500);
    event(1.8, 0, 13);
    event(1.8, 12, 14);
    incident(2.2, IncidentKind::overcurrentTrip, 2400);
    event(2.6, 0, 24);     // battery discharged ...
    event(2.6, 7200, 23);  // ... and charged again
    incident(3.0, IncidentKind::highCurrentTrip, 3600);
    event(3.4, 0, 113);  // bank number error
    event(3.5, 0, 125);  // trip blocked: local control
    event(3.5, 60, 21);  // opened by command
    event(3.5, 1260, 22);
    event(3.5, 1261, 19);
    event(3.6, 0, 20);  // switch state wrong ...
    event(3.6, 2, 19);  // ... and right again
    incident(4.1, IncidentKind::asymmetryTrip, 1800);
    event(4.6, 0, 121);
    event(4.6, 30, 10);
    event(4.6, 31, 11);
    event(4.9, 0, 25);
    unit.counters[3] += 1;  // the opening by command
    unit.counters[4] += 1;
}

ProtectionSettings defaultBank(int bank) {
    // Bank 2 is the unit's second set, somewhat less sensitive than bank 1.
    if (bank == 2)
        return {.earth_current = 6.0f,
                .overcurrent = 150.0f,
                .high_current = 450.0f,
                .asymmetry = 35.0f,
                .earth_delay = 1.0f,
                .high_current_delay = 0.08f,
                .overcurrent_delay = 0.8f,
                .asymmetry_delay = 1.5f,
                .ct_ratio = 40.0f,
                .switch_state_time = 0.06f,
                .overvoltage = 125.0f,
                .vt_ratio = 150.0f,
                .residual_voltage = 35.0f,
                .ro_direction = 0};
    // Any bank number other than 2 gets this set.
    return {.earth_current = 4.0f,
            .overcurrent = 120.0f,
            .high_current = 400.0f,
            .asymmetry = 30.0f,
            .earth_delay = 0.6f,
            .high_current_delay = 0.05f,
            .overcurrent_delay = 0.5f,
            .asymmetry_delay = 1.0f,
            .ct_ratio = 40.0f,
            .switch_state_time = 0.06f,
            .overvoltage = 120.0f,
            .vt_ratio = 150.0f,
            .residual_voltage = 30.0f,
            .ro_direction = 1};
}

ServiceSettings defaultService(uint8_t unitNumber) {
    ServiceSettings v;
    v.block_current = 600.0f;
    v.battery_voltage = 11.5f;
    v.pulse_time = 0.2f;
    v.dropout_tio = 0.04f;
    v.dropout_ti1 = 0.04f;
    v.dropout_ti2 = 0.03f;
    v.reclose_reset_time = 30.0f;
    v.dropout_ts = 0.05f;
    v.reclose_cycles = 2;
    v.unit_number = unitNumber;
    v.InputFlags = 0x014B;  // WE3 active high; WE3, WE4, WE6 and WE7 not blocked
    v.harmonic2_factor = 15;
    v.aux_flag_1 = 1;
    v.aux_flag_2 = 1;
    v.ro_enable = 1;
    v.service_option = 1;
    v.high_current_enable = 1;
    v.overvoltage_enable = 1;
    v.auto_reset = 0;
    return v;
}

// Unit number 0 becomes 1 here; other numbers are taken over unchanged. The values are positional,
// so they depend on the field order of Dnp3Record.
Dnp3Record defaultDnp3(uint8_t unitNumber) {
    return Dnp3Record{
        static_cast<uint16_t>(unitNumber == 0 ? 1 : unitNumber), 1, 2000, 5000, 3, 0, 7, 60};
}

}  // namespace wirak::sim
