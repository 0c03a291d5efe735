#pragma once
// What a unit has lived through before it is switched on in the simulator: a few
// days of events and the criteria records of the faults it saw, and the faults it
// can be made to see while it runs.

#include <random>

#include "sim/unit_state.h"

namespace wirak::sim {

// Scales of the raw counts of the registers: current = raw x scale x ct_ratio.
inline constexpr float kPhaseScale = 1.8905387e-4f;
inline constexpr float kEarthScale = 1.9164365e-5f;
inline constexpr float kPlaneScale = 0.0125f;

enum class IncidentKind {
    earthFaultTrip,        // Io rises past its level and trips the line
    overcurrentTrip,       // phase currents past I>, trip after its delay
    highCurrentTrip,       // a short circuit past I>>, fast trip
    earthFaultTransient,   // Io picks up and drops off again
    asymmetryTrip,         // one phase lost, asymmetry trip
    overcurrentTransient,  // I> picks up during a load surge and drops off
};

// Binary signals of a record sample (word w3).
namespace signal {
inline constexpr uint16_t kPickupI1 = 0x0001;    // I> picked up
inline constexpr uint16_t kPickupI2 = 0x0002;    // I>> picked up
inline constexpr uint16_t kPickupIo = 0x0004;    // Io picked up
inline constexpr uint16_t kPickupIasm = 0x0008;  // asymmetry picked up
inline constexpr uint16_t kTrip = 0x0010;        // trip command
inline constexpr uint16_t kClosed = 0x0020;      // switch closed contact
inline constexpr uint16_t kOpen = 0x0040;        // switch open contact
inline constexpr uint16_t kInput1 = 0x0080;      // input WE1
inline constexpr uint16_t kLocal = 0x0400;       // local control
}  // namespace signal

// The record of one incident under the settings `s`, stamped `time`.
CriteriaEntry makeCriteriaEntry(IncidentKind kind, const ProtectionSettings& s,
                                const DateTimeBcd& time, std::mt19937& gen);

// Lets the unit live through an incident now: its events, its criteria entry, and
// for a trip the open switch, the trip flag and the operation counters.
void recordIncident(UnitState& unit, IncidentKind kind, TimePoint now, std::mt19937& gen);

// Fills a fresh unit with its past: about forty events of mixed codes over the
// last days and six criteria entries whose records show faults developing.
void fillDefaultHistory(UnitState& unit, TimePoint now, std::mt19937& gen);

// Factory settings of the two banks and of the service record.
ProtectionSettings defaultBank(int bank);
ServiceSettings defaultService(uint8_t unitNumber);
Dnp3Record defaultDnp3(uint8_t unitNumber);

}  // namespace wirak::sim
