#pragma once
// Everything a simulated unit keeps. Tests reach it through Simulator::withUnit;
// field names follow the names the protocol gives them.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "sim/bytes.h"
#include "sim/flash.h"
#include "sim/unit_clock.h"

namespace wirak::sim {

// One bank of protection settings, in the unit's engineering units (A, %, s, V).
struct ProtectionSettings {
    float earth_current = 0;
    float overcurrent = 0;
    float high_current = 0;
    float asymmetry = 0;
    float earth_delay = 0;
    float high_current_delay = 0;
    float overcurrent_delay = 0;
    float asymmetry_delay = 0;
    float ct_ratio = 0;
    float switch_state_time = 0;
    float overvoltage = 0;       // variant 2 and above
    float extra_value = 0;       // variant 2 and above; kept as written
    float vt_ratio = 0;          // variant 2 and above
    float residual_voltage = 0;  // variant 3 and above
    uint8_t ro_direction = 0;    // variant 3 and above: 0 Ro<, 1 Ro>
};

// A settings write as the unit received it (command 2), before any clamping.
struct SettingsWrite {
    uint8_t bank = 0;
    ProtectionSettings settings;
};

struct ServiceSettings {
    float block_current = 0;
    float battery_voltage = 0;
    float pulse_time = 0;
    float dropout_tio = 0;
    float dropout_ti1 = 0;
    float dropout_ti2 = 0;
    float reclose_reset_time = 0;
    float dropout_ts = 0;
    uint8_t reclose_cycles = 0;
    uint8_t unit_number = 0;
    uint16_t InputFlags = 0;
    uint8_t harmonic2_factor = 0;
    uint8_t aux_flag_1 = 0;
    uint8_t aux_flag_2 = 0;
    uint8_t ro_enable = 0;
    uint8_t service_option = 0;
    uint8_t high_current_enable = 0;
    uint8_t overvoltage_enable = 0;  // variant 2 and above
    uint8_t auto_reset = 0;          // variant 2 and above
};

struct EventRecord {
    DateTimeBcd time{};
    uint8_t code = 0;  // 0: the slot holds no event
};

// The event register: a ring of 256 records. EventCount is the next slot to be
// written; once the ring has wrapped it is also the slot of the oldest record.
struct EventRing {
    std::array<EventRecord, 256> records{};
    uint8_t EventCount = 0;
    bool EventWrapped = false;

    void add(const DateTimeBcd& time, uint8_t code);
    void clear() { *this = EventRing{}; }
    // Number of valid records (256 once wrapped).
    int size() const { return EventWrapped ? 256 : EventCount; }
};

// One sample of a disturbance record: w1 Io, w2 Imax, w3 binary signals,
// w4-w6 the three phase currents, w7 and w8 the trajectory plane (signed).
struct RecordSample {
    std::array<uint16_t, 8> w{};
};

inline constexpr int kRecordSamples = 100;
inline constexpr int kCriteriaSlots = 20;

struct CriteriaEntry {
    DateTimeBcd time{};
    uint16_t levelA = 0;   // raw counts of the I> level
    uint16_t levelB = 0;   // raw counts of the I>> level
    uint16_t levelIo = 0;  // raw counts of the Io level
    int16_t levelX = 0;    // raw plane level (variant 3 and above)
    std::array<RecordSample, kRecordSamples> samples{};
};

// The criteria register: a ring of 20 entries, each with its 100-sample record.
struct CriteriaRing {
    std::array<CriteriaEntry, kCriteriaSlots> entries{};
    uint8_t CriteriaCount = 0;
    bool CriteriaWrapped = false;

    void add(const CriteriaEntry& entry);
    void clear() { *this = CriteriaRing{}; }
};

struct LinkStatistics {
    uint16_t SilenceErrors = 0;     // requests that arrived while an answer was pending
    uint16_t CrcErrors = 0;         // requests heard with a wrong CRC
    uint16_t FrameGaps = 0;         // requests broken off by a pause
    uint16_t SwitchTimeErrors = 0;  // answers sent later than the turnaround
    uint16_t FramesSent = 0;        // answers sent
};

struct Dnp3Record {
    uint16_t DnpWord1 = 0;  // station address, 1-65519
    uint16_t DnpWord2 = 0;  // master address, 1-65519
    uint16_t DnpWord3 = 0;  // link confirmation time-out, ms, 100-60000
    uint16_t DnpWord4 = 0;  // application confirmation time-out, ms, 100-60000
    uint8_t DnpByte1 = 0;   // link retries, 0-15
    uint8_t DnpByte2 = 0;   // unsolicited reporting, 0 off or 1 on
    uint8_t DnpByte3 = 0;   // event classes reported, bit mask 0-7
    uint8_t DnpByte4 = 0;   // integrity poll period, minutes, any value
};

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

enum class SwitchPosition : uint8_t { closed, open, wrong };

// The refusal conditions of a switch order, first match wins.
struct SwitchGuards {
    bool localMode = false;        // result 1, and status bit 3
    bool blockingCurrent = false;  // result 2
    bool mechanicalBlock = false;  // result 3
    bool systemError = false;      // result 6
    bool rs485Control = false;     // result 7
    bool tripped = false;          // result 8 for a close order unless auto_reset; status bit 4
    // Answered to every switch order instead, and the order is not carried out:
    // results this model does not come to by itself (4, 0 and 9 and above from
    // other firmware) and a refusal that crosses a change of mode on the line.
    std::optional<uint8_t> forcedResult = std::nullopt;
};

// The boot loader's side of a firmware update.
//
// A restart (0x68) brings the unit up in its loader when an EnterBOOT has asked
// for it since the last restart or page write, or when the loader is running and
// nobody has spoken to it yet: the program repeats its restart over the radio,
// and the copies that reach the fresh loader must not send it back out. Any
// other restart starts the firmware. A loader that hears none of its own commands
// for `patience` starts the firmware its flash holds by itself.
struct LoaderState {
    bool bootRequested = false;  // an EnterBOOT came since the last restart or page write
    bool inLoader = false;       // the unit runs its loader
    bool spokenTo = false;  // the loader has heard an EnterBOOT or a page write since it started
    TimePoint lastHeard{};  // the last loader command it heard (or its start)
    std::chrono::milliseconds patience{60000};
    // How long the unit hears nothing after a restart order.
    std::chrono::milliseconds restartDeaf{150};
    // A strict loader answers an EnterBOOT only with what that request carried:
    // an empty one gets an empty echo, never the words of an earlier one.
    bool strict = false;
    Bytes lastEnterBoot;  // the last full EnterBOOT payload, echoed to an empty one unless strict
    uint32_t lastPageAddress = 0;
    uint8_t lastPageStatus = 0;
    uint32_t regionBase = 0;  // the region of the last region check
    uint16_t regionBlocks = 0;
};

// A failing flash page: writes to the 128-byte page at `address` are refused
// (status 0), or, with `corrupt`, reported as written while one byte is stored wrong.
struct FailingPage {
    uint32_t address = 0;
    bool corrupt = false;
};

// A page write the loader answers oddly: the write of the page at `address` is
// answered with `status` and `reported` instead of its own status and address.
// The page is stored only when `status` is 1.
struct OddPageAnswer {
    uint32_t address = 0;
    uint8_t status = 1;
    uint32_t reported = 0;
};

struct UnitState {
    uint8_t number = 1;  // the unit number it answers to
    int variant = 4;     // protocol variant, 1 to 4

    std::array<ProtectionSettings, 2> banks{};
    uint8_t active_bank = 1;
    bool bankLocked = false;  // status bit 6: the active bank is fixed by the RS485 orders
    std::optional<SettingsWrite> lastSettingsWritten;

    std::array<uint8_t, 10> unit_name{};  // Windows-1250 bytes, zero padded
    UnitClock clock;
    ServiceSettings service;

    EventRing events;
    CriteriaRing criteria;
    uint8_t lastEventIndex = 0;    // index of the last event request that carried one
    uint8_t lastEntrySlot = 0;     // slot of the last entry request that carried one
    uint8_t recordSlot = 0;        // slot of the record being transferred
    uint8_t recordNextSample = 0;  // first sample of the next block of a transfer

    SwitchPosition switchPosition = SwitchPosition::closed;
    SwitchGuards guards;
    std::array<uint16_t, 6> counters{};  // C1-C6: I>, I>>, Io trips, openings, closings, recloses
    std::deque<uint8_t> pendingErrors;   // error codes for the next status replies, one each

    uint32_t TestWord = 0;    // the outputs last ordered by the test word (bits 0-17, 28-31)
    uint16_t inputs = 0x3F3;  // bits 18-27 of the test word: input n is active when its bit is 0
    uint8_t rs485Orders = 0;  // the last RS485 orders byte
    LinkStatistics stats;
    Dnp3Record dnp3;

    // Held values for a test bench: while set, the unit answers these instead of
    // its live measurements and supply voltages (counts of 5/1024 V).
    std::optional<Measurements> heldMeasurements;
    std::optional<std::array<int16_t, 2>> heldSupplyCounts;
    // The next n oscillograph answers carry status 1 (no samples ready), one each.
    int oscNotReady = 0;
    // A unit of another layout than the one it reports: its answers of this code
    // end after `length` payload bytes.
    struct CutAnswer {
        uint8_t code = 0;
        size_t length = 0;
    };
    std::optional<CutAnswer> cutAnswer;

    FlashMemory flash;
    LoaderState loader;
    std::optional<FailingPage> failingPage;
    std::optional<OddPageAnswer> oddPageAnswer;
    bool corruptEcho = false;  // every EnterBOOT echo comes back with one word changed

    bool silent = false;            // answers nothing at all (a dead unit)
    int answersBeforeSilence = -1;  // answers it still gives before it falls silent; -1: no end
    TimePoint deafUntil{};          // restarting, or holding off after an address conflict
    TimePoint oscCaptureStart{};    // when the oscillograph's present sweep was captured
    TimePoint startedAt{};          // for the live measurements
    uint32_t seed = 1;              // for the jitter of live values
};

}  // namespace wirak::sim
