#pragma once
// One simulated unit: its state and its answer to every command code.

#include <random>
#include <string>

#include "sim/codes.h"
#include "sim/frame.h"
#include "sim/history.h"
#include "sim/unit_state.h"

namespace wirak::sim {

// How a unit is set up on the line.
struct UnitSpec {
    uint8_t number = 1;
    int variant = 4;             // protocol variant, 1 to 4
    std::string name = "Wirak";  // Windows-1250 bytes, at most 10 are kept
    int silentAfter = -1;        // falls silent for good after this many answers; -1: never
};

// What a unit puts on the line in answer to one request.
struct Reply {
    enum class Kind { none, frame, burst };
    Kind kind = Kind::none;
    uint8_t address = 0;  // the number it answers from (a service write may change it)
    uint8_t code = 0;
    Bytes payload;
    Bytes raw;  // for a burst: bytes that are not a frame

    static Reply frame(uint8_t address, uint8_t code, Bytes payload) {
        return {Kind::frame, address, code, std::move(payload), {}};
    }
};

class Unit {
  public:
    Unit(const UnitSpec& setup, TimePoint now, uint32_t seed);

    UnitState& state() { return state_; }
    const UnitState& state() const { return state_; }

    // False while the unit is silent, restarting or holding off after a conflict.
    bool listening(TimePoint now) const { return !state_.silent && now >= state_.deafUntil; }

    // Handles a request addressed to this unit's number and returns its answer.
    Reply handle(const Request& request, TimePoint now);

    // Counts what the unit's receiver heard that was not a good frame.
    void heard(ReceiveOutcome outcome);

    // Makes the unit live through an incident now (events, criteria entry, trip).
    void incident(IncidentKind kind, TimePoint now) { recordIncident(state_, kind, now, gen_); }

  private:
    Reply answerTo(const Request& request, TimePoint now);
    Reply answer(uint8_t code, Bytes payload) const {
        return Reply::frame(state_.number, code, std::move(payload));
    }
    Reply refuse() const { return answer(code::kRefused, {}); }

    Reply readSettings(std::span<const uint8_t> p);
    Reply writeSettings(std::span<const uint8_t> p);
    Reply setClock(std::span<const uint8_t> p, TimePoint now);
    Reply readEvent(std::span<const uint8_t> p);
    Reply readEntry(std::span<const uint8_t> p);
    Reply writeName(std::span<const uint8_t> p);
    Reply readMeasurements(std::span<const uint8_t> p, TimePoint now);
    Reply writeService(std::span<const uint8_t> p);
    Reply readService(bool eventsCleared, bool criteriaCleared, uint8_t code);
    Reply readRecord(std::span<const uint8_t> p);
    Reply readOscillograph(std::span<const uint8_t> p, TimePoint now);
    Reply status();
    Reply linkStatistics();
    Reply searchProbe();
    Reply supplyVoltages(TimePoint now);
    Reply setActiveBank(std::span<const uint8_t> p);
    Reply switchOrder(std::span<const uint8_t> p, TimePoint now);
    Reply rs485Orders(std::span<const uint8_t> p, TimePoint now);
    Reply testWord(std::span<const uint8_t> p);
    Reply dnp3(std::span<const uint8_t> p, bool write);
    Reply enterBoot(std::span<const uint8_t> p);
    Reply pageWrite(std::span<const uint8_t> p);
    Reply pageCompare(std::span<const uint8_t> p);
    Reply pageStatus();
    Reply restart(TimePoint now);
    Reply regionCheck(std::span<const uint8_t> p);
    Reply pageAnswer(uint8_t status, uint32_t address) const;
    // The loader hands over to the firmware (a restart, or its patience ran out).
    void startFirmware(TimePoint now);

    // Carries out a switch order; returns the result code of the answer.
    uint8_t operateSwitch(bool open, bool close, bool overRs485, TimePoint now);
    void addEvent(uint8_t code, TimePoint now) {
        state_.events.add(toBcd(state_.clock.now(now)), code);
    }
    ProtectionSettings& bank(int b) { return state_.banks[b == 2 ? 1 : 0]; }

    UnitState state_;
    std::mt19937 gen_;
};

// Windows-1250 bytes of a UTF-8 text (characters without a Windows-1250 form become '?').
std::string toWindows1250(const std::string& utf8);

}  // namespace wirak::sim
