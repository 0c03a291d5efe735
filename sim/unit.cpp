#include "sim/unit.h"

#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/codes.h"
#include "sim/live.h"

namespace wirak::sim {

namespace {

// A written value outside the unit's range is clamped to it; one that is not a
// number at all leaves the old value.
float clampOr(float value, float lo, float hi, float old) {
    if (std::isnan(value)) return old;
    return std::clamp(value, lo, hi);
}

ProtectionSettings readProtectionWrite(PayloadReader& r) {
    ProtectionSettings s;
    s.earth_current = r.f32();
    s.overcurrent = r.f32();
    s.high_current = r.f32();
    s.asymmetry = r.f32();
    s.earth_delay = r.f32();
    s.high_current_delay = r.f32();
    s.overcurrent_delay = r.f32();
    s.asymmetry_delay = r.f32();
    return s;
}

}  // namespace

Unit::Unit(const UnitSpec& setup, TimePoint now, uint32_t seed) : gen_(seed) {
    UnitState& u = state_;
    u.number = setup.number;
    u.variant = std::clamp(setup.variant, 1, 4);
    u.banks = {defaultBank(1), defaultBank(2)};
    std::memcpy(u.unit_name.data(), setup.name.data(), std::min<size_t>(setup.name.size(), 10));
    u.clock.set(hostLocalTime(), now);
    u.service = defaultService(setup.number);
    u.dnp3 = defaultDnp3(setup.number);
    u.startedAt = now;
    u.oscCaptureStart = now;
    u.seed = seed;
    u.answersBeforeSilence = setup.silentAfter;
    fillDefaultHistory(u, now, gen_);
}

void Unit::heard(ReceiveOutcome outcome) {
    if (outcome == ReceiveOutcome::badCrc) ++state_.stats.CrcErrors;
    if (outcome == ReceiveOutcome::gap) ++state_.stats.FrameGaps;
}

Reply Unit::handle(const Request& req, TimePoint now) {
    Reply r = answerTo(req, now);
    const auto& cut = state_.cutAnswer;
    if (cut && r.kind == Reply::Kind::frame && r.code == cut->code &&
        r.payload.size() > cut->length)
        r.payload.resize(cut->length);
    return r;
}

Reply Unit::answerTo(const Request& req, TimePoint now) {
    const auto p = req.payload();
    LoaderState& l = state_.loader;
    if (l.inLoader && now - l.lastHeard >= l.patience) startFirmware(now);
    if (l.inLoader) {
        // The loader answers only its own commands and the status request; only
        // its own commands keep it waiting for the programmer.
        const bool loaderCommand = req.code >= code::kEnterBoot && req.code <= code::kRegionCheck;
        if (loaderCommand) l.lastHeard = now;
        if (!loaderCommand && req.code != code::kStatus) return {};
    }
    switch (req.code) {
        case code::kReadSettings:
            return readSettings(p);
        case code::kWriteSettings:
            return writeSettings(p);
        case code::kSetClock:
            return setClock(p, now);
        case code::kReadEvent:
            return readEvent(p);
        case code::kReadEntry:
            return readEntry(p);
        case code::kWriteName:
            return writeName(p);
        case code::kReadMeasurements:
            return readMeasurements(p, now);
        case code::kWriteService:
            return writeService(p);
        case code::kReadService:
            return readService(false, false, code::kReadService);
        case code::kReadRecord:
            return readRecord(p);
        case code::kReadOscillograph:
            return readOscillograph(p, now);
        case code::kStatus:
            return status();
        case code::kLinkStatistics:
            return linkStatistics();
        case code::kAddressConflict:
            return {};  // the line decides who holds off
        case code::kSearchProbe:
            return searchProbe();
        case code::kSupplyVoltages:
            return supplyVoltages(now);
        case code::kSetActiveBank:
            return setActiveBank(p);
        case code::kSwitchOrder:
            return switchOrder(p, now);
        case code::kRs485Orders:
            return rs485Orders(p, now);
        case code::kTestWord:
            return testWord(p);
        case code::kReadDnp3:
            return dnp3(p, false);
        case code::kWriteDnp3:
            return dnp3(p, true);
        case code::kEnterBoot:
            return enterBoot(p);
        case code::kPageWrite:
            return pageWrite(p);
        case code::kPageCompare:
            return pageCompare(p);
        case code::kPageStatus:
            return pageStatus();
        case code::kRestart:
            return restart(now);
        case code::kRegionCheck:
            return regionCheck(p);
        default:
            return refuse();
    }
}

namespace {

void appendProtection(Bytes& out, const ProtectionSettings& s, int variant, uint8_t bank,
                      uint8_t activeBank) {
    PayloadWriter w(out);
    for (float v : {s.earth_current, s.overcurrent, s.high_current, s.asymmetry, s.earth_delay,
                    s.high_current_delay, s.overcurrent_delay, s.asymmetry_delay})
        w.f32(v);
    w.u8(static_cast<uint8_t>(variant));
    w.u8(bank);
    w.u8(activeBank);
    w.f32(s.ct_ratio);
    w.f32(s.switch_state_time);
    if (variant >= 2) {
        w.f32(s.overvoltage);
        w.f32(s.extra_value);
        w.f32(s.vt_ratio);
    }
    if (variant >= 3) {
        w.f32(s.residual_voltage);
        w.u8(s.ro_direction);
    }
}

}  // namespace

// Command 1: the record of the bank asked for, then the name. A request without
// a bank (the device search sends none) and a bank other than 1 or 2 get the
// active bank.
Reply Unit::readSettings(std::span<const uint8_t> p) {
    uint8_t b = !p.empty() && (p[0] == 1 || p[0] == 2) ? p[0] : state_.active_bank;
    Bytes out;
    appendProtection(out, bank(b), state_.variant, b, state_.active_bank);
    out.insert(out.end(), state_.unit_name.begin(), state_.unit_name.end());
    return answer(code::kReadSettings, std::move(out));
}

// Command 2: 58 bytes whatever the variant. Fields the variant does not have are
// not stored; values outside the unit's ranges are clamped, so the answer shows
// what the unit now holds. A bank other than 1 or 2 is refused with error 102.
Reply Unit::writeSettings(std::span<const uint8_t> p) {
    if (p.size() < 58) return refuse();
    PayloadReader r(p);
    SettingsWrite w;
    w.settings = readProtectionWrite(r);
    w.bank = r.u8();
    w.settings.ct_ratio = r.f32();
    w.settings.switch_state_time = r.f32();
    w.settings.overvoltage = r.f32();
    w.settings.extra_value = r.f32();
    w.settings.vt_ratio = r.f32();
    w.settings.residual_voltage = r.f32();
    w.settings.ro_direction = r.u8();
    state_.lastSettingsWritten = w;

    if (w.bank != 1 && w.bank != 2) {
        state_.pendingErrors.push_back(102);
        Bytes out;
        appendProtection(out, bank(state_.active_bank), state_.variant, state_.active_bank,
                         state_.active_bank);
        return answer(code::kWriteSettings, std::move(out));
    }
    ProtectionSettings& s = bank(w.bank);
    const ProtectionSettings& in = w.settings;
    s.earth_current = clampOr(in.earth_current, 0.1f, 100.0f, s.earth_current);
    s.overcurrent = clampOr(in.overcurrent, 1.0f, 2000.0f, s.overcurrent);
    s.high_current = clampOr(in.high_current, 1.0f, 5000.0f, s.high_current);
    s.asymmetry = clampOr(in.asymmetry, 1.0f, 100.0f, s.asymmetry);
    s.earth_delay = clampOr(in.earth_delay, 0.0f, 60.0f, s.earth_delay);
    s.high_current_delay = clampOr(in.high_current_delay, 0.0f, 60.0f, s.high_current_delay);
    s.overcurrent_delay = clampOr(in.overcurrent_delay, 0.0f, 60.0f, s.overcurrent_delay);
    s.asymmetry_delay = clampOr(in.asymmetry_delay, 0.0f, 60.0f, s.asymmetry_delay);
    s.ct_ratio = clampOr(in.ct_ratio, 1.0f, 10000.0f, s.ct_ratio);
    s.switch_state_time = clampOr(in.switch_state_time, 0.0f, 10.0f, s.switch_state_time);
    if (state_.variant >= 2) {
        s.overvoltage = clampOr(in.overvoltage, 0.0f, 1000.0f, s.overvoltage);
        s.extra_value = in.extra_value;
        s.vt_ratio = clampOr(in.vt_ratio, 1.0f, 10000.0f, s.vt_ratio);
    }
    if (state_.variant >= 3) {
        s.residual_voltage = clampOr(in.residual_voltage, 0.0f, 1000.0f, s.residual_voltage);
        if (in.ro_direction <= 1) s.ro_direction = in.ro_direction;
    }
    Bytes out;
    appendProtection(out, s, state_.variant, w.bank, state_.active_bank);
    return answer(code::kWriteSettings, std::move(out));
}

// Command 3: six BCD bytes. A date that is not one keeps the clock; the unit
// answers either way.
Reply Unit::setClock(std::span<const uint8_t> p, TimePoint now) {
    if (p.size() < 6) return refuse();
    DateTimeBcd bcd;
    std::copy_n(p.begin(), 6, bcd.begin());
    if (auto t = fromBcd(bcd)) {
        state_.clock.set(*t, now);
        addEvent(25, now);
    }
    return answer(code::kSetClock, {});
}

// Command 6: one record of the ring. A request without an index repeats the last index.
Reply Unit::readEvent(std::span<const uint8_t> p) {
    if (!p.empty()) state_.lastEventIndex = p[0];
    const EventRing& ring = state_.events;
    const EventRecord& rec = ring.records[state_.lastEventIndex];
    Bytes out{ring.EventCount, static_cast<uint8_t>(ring.EventWrapped ? 1 : 0)};
    out.insert(out.end(), rec.time.begin(), rec.time.end());
    out.push_back(rec.code);
    return answer(code::kReadEvent, std::move(out));
}

// Command 7: one criteria entry. A request without a slot repeats the last slot.
Reply Unit::readEntry(std::span<const uint8_t> p) {
    if (!p.empty()) {
        if (p[0] >= kCriteriaSlots) return refuse();
        state_.lastEntrySlot = p[0];
    }
    const CriteriaRing& ring = state_.criteria;
    const CriteriaEntry& e = ring.entries[state_.lastEntrySlot];
    Bytes out;
    out.reserve(16);
    PayloadWriter w(out);
    w.u8(ring.CriteriaCount);
    w.u8(ring.CriteriaWrapped ? 1 : 0);
    w.bytes(e.time);
    w.u16(e.levelA);
    w.u16(e.levelB);
    w.u16(e.levelIo);
    if (state_.variant >= 3) w.i16(e.levelX);
    return answer(code::kReadEntry, std::move(out));
}

// Command 8: ten name bytes; the answer carries the name as stored.
Reply Unit::writeName(std::span<const uint8_t> p) {
    if (p.size() < 10) return refuse();
    std::copy_n(p.begin(), 10, state_.unit_name.begin());
    return answer(code::kWriteName, Bytes(state_.unit_name.begin(), state_.unit_name.end()));
}

Reply Unit::readMeasurements(std::span<const uint8_t> p, TimePoint now) {
    const Measurements m = state_.heldMeasurements ? *state_.heldMeasurements
                                                   : measure(state_, now, p.empty() ? 0 : p[0]);
    Bytes out;
    PayloadWriter w(out);
    for (size_t i = 0; i < 8; ++i) {
        if (i == 4 && state_.variant < 2) continue;  // V5 exists from variant 2
        w.f32(m.V[i]);
    }
    w.u32(m.UnitStatusWord);
    for (uint16_t c : m.C) w.u16(c);
    if (state_.variant == 4) {
        w.i32(m.X1);
        w.i32(m.X2);
        w.u32(m.X3);
    }
    return answer(code::kReadMeasurements, std::move(out));
}

// Command 10: 48 bytes in the write layout. Clear requests (0xAA) empty the
// registers and are confirmed with 0xBB in this answer; clear_request_a clears the
// link statistics and clear_request_d the operation counters. A new unit_number
// takes effect at once: the answer already comes from the new number.
Reply Unit::writeService(std::span<const uint8_t> p) {
    if (p.size() < 48) return refuse();
    PayloadReader r(p);
    ServiceSettings& v = state_.service;
    float* floats[] = {&v.block_current, &v.battery_voltage, &v.pulse_time,         &v.dropout_tio,
                       &v.dropout_ti1,   &v.dropout_ti2,     &v.reclose_reset_time, &v.dropout_ts};
    for (float* f : floats) *f = clampOr(r.f32(), 0.0f, 10000.0f, *f);
    v.reclose_cycles = std::min<uint8_t>(r.u8(), 5);
    v.unit_number = r.u8();
    v.InputFlags = r.u16();
    v.harmonic2_factor = r.u8();
    v.aux_flag_1 = r.u8();
    v.aux_flag_2 = r.u8();
    v.ro_enable = r.u8();
    bool clearA = r.u8() == 0xAA;
    bool clearEvents = r.u8() == 0xAA;
    bool clearCriteria = r.u8() == 0xAA;
    v.service_option = r.u8();
    v.high_current_enable = r.u8();
    bool clearD = r.u8() == 0xAA;
    uint8_t overvoltageEnable = r.u8();
    uint8_t autoReset = r.u8();
    if (state_.variant >= 2) {
        v.overvoltage_enable = overvoltageEnable;
        v.auto_reset = autoReset;
    }
    if (clearA) state_.stats = LinkStatistics{};
    if (clearEvents) state_.events.clear();
    if (clearCriteria) state_.criteria.clear();
    if (clearD) state_.counters = {};
    state_.number = v.unit_number;
    return readService(clearEvents, clearCriteria, code::kWriteService);
}

Reply Unit::readService(bool eventsCleared, bool criteriaCleared, uint8_t responseCode) {
    const ServiceSettings& v = state_.service;
    Bytes out;
    PayloadWriter w(out);
    for (float f : {v.block_current, v.battery_voltage, v.pulse_time, v.dropout_tio, v.dropout_ti1,
                    v.dropout_ti2, v.reclose_reset_time, v.dropout_ts})
        w.f32(f);
    w.u8(v.reclose_cycles);
    w.u8(v.unit_number);
    w.u16(v.InputFlags);
    w.u8(v.harmonic2_factor);
    w.u8(v.aux_flag_1);
    w.u8(v.aux_flag_2);
    w.u8(v.ro_enable);
    w.u8(eventsCleared ? 0xBB : 0);
    w.u8(criteriaCleared ? 0xBB : 0);
    w.u8(v.service_option);
    w.u8(v.high_current_enable);
    if (state_.variant >= 2) {
        w.u8(v.overvoltage_enable);
        w.u8(v.auto_reset);
    }
    return answer(responseCode, std::move(out));
}

// Command 12: a block of record samples: ten samples of eight words for variants
// 3 and 4 (variant 3 sends its plane words as 0), one sample of six words below.
// A request without slot and index continues the transfer with the next block;
// samples past the end of the record are sent as zeros.
Reply Unit::readRecord(std::span<const uint8_t> p) {
    const int perBlock = state_.variant >= 3 ? 10 : 1;
    if (!p.empty()) {
        if (p[0] >= kCriteriaSlots) return refuse();
        state_.recordSlot = p[0];
        state_.recordNextSample = p.size() >= 2 ? p[1] : 0;
    }
    const CriteriaEntry& e = state_.criteria.entries[state_.recordSlot];
    Bytes out;
    PayloadWriter w(out);
    for (int i = 0; i < perBlock; ++i) {
        int n = state_.recordNextSample + i;
        RecordSample s = n < kRecordSamples ? e.samples[static_cast<size_t>(n)] : RecordSample{};
        if (state_.variant == 3) s.w[6] = s.w[7] = 0;
        for (int k = 0; k < (state_.variant >= 3 ? 8 : 6); ++k) w.u16(s.w[static_cast<size_t>(k)]);
    }
    state_.recordNextSample =
        static_cast<uint8_t>(std::min(state_.recordNextSample + perBlock, 255));
    return answer(code::kReadRecord, std::move(out));
}

// Command 13: the oscillograph. Index 0 and indices from 160 capture a new sweep
// and answer its first block; other indices up to 176 answer from the present
// sweep. A request without an index or with an index past 176 gets status 1, and
// so does each request while the unit has no samples ready (oscNotReady).
Reply Unit::readOscillograph(std::span<const uint8_t> p, TimePoint now) {
    if (p.empty() || p[0] > 176) return answer(code::kReadOscillograph, {1});
    if (state_.oscNotReady > 0) {
        --state_.oscNotReady;
        return answer(code::kReadOscillograph, {1});
    }
    int index = p[0];
    if (index == 0 || index >= 160) {
        state_.oscCaptureStart = now;
        index = 0;
    }
    Bytes out{0};
    PayloadWriter w(out);
    if (state_.variant >= 3) {
        std::array<std::array<int16_t, 4>, 16> block{};
        for (int i = 0; i < 16; ++i)
            block[static_cast<size_t>(i)] =
                oscillographSample(state_, state_.oscCaptureStart, index + i);
        for (size_t ch = 0; ch < 4; ++ch)
            for (const auto& sample : block) w.i16(sample[ch]);
    } else {
        for (int16_t v : oscillographSample(state_, state_.oscCaptureStart, index)) w.i16(v);
    }
    return answer(code::kReadOscillograph, std::move(out));
}

// Command 0x0e: error code (each pending error is reported once), the low byte of
// the event ring's write position, and the status flags:
//   bit 0 switch closed, 1 switch open, 2 switch state wrong, 3 local control,
//   4 line tripped by the protection, 5 bank 2 active, 6 bank fixed by RS485 orders.
Reply Unit::status() {
    uint8_t error = 0;
    if (!state_.pendingErrors.empty()) {
        error = state_.pendingErrors.front();
        state_.pendingErrors.pop_front();
    }
    uint8_t flags = 0;
    switch (state_.switchPosition) {
        case SwitchPosition::closed:
            flags |= 0x01;
            break;
        case SwitchPosition::open:
            flags |= 0x02;
            break;
        case SwitchPosition::wrong:
            flags |= 0x04;
            break;
    }
    if (state_.guards.localMode) flags |= 0x08;
    if (state_.guards.tripped) flags |= 0x10;
    if (state_.active_bank == 2) flags |= 0x20;
    if (state_.bankLocked) flags |= 0x40;
    return answer(code::kStatus, {error, state_.events.EventCount, flags});
}

Reply Unit::linkStatistics() {
    const LinkStatistics& s = state_.stats;
    Bytes out;
    PayloadWriter w(out);
    for (uint16_t v : {s.SilenceErrors, s.CrcErrors, s.FrameGaps, s.SwitchTimeErrors, s.FramesSent})
        w.u16(v);
    return answer(code::kLinkStatistics, std::move(out));
}

// Command 0x12: the unit keys its transmitter and sends its wake-up preamble
// twice, which is not a frame. The search only counts the bytes it hears, and a
// valid frame here would reach the program as an unexpected code.
Reply Unit::searchProbe() {
    Reply r;
    r.kind = Reply::Kind::burst;
    r.address = state_.number;
    r.raw.insert(r.raw.end(), kPreamble.begin(), kPreamble.end());
    r.raw.insert(r.raw.end(), kPreamble.begin(), kPreamble.end());
    return r;
}

Reply Unit::supplyVoltages(TimePoint now) {
    const auto counts =
        state_.heldSupplyCounts ? *state_.heldSupplyCounts : supplyCounts(state_, now);
    Bytes out;
    PayloadWriter w(out);
    w.i16(counts[0]);
    w.i16(counts[1]);
    return answer(code::kSupplyVoltages, std::move(out));
}

// Command 0x14: bank 1 or 2 becomes active unless the RS485 orders hold the bank;
// a refusal is reported as error 113. The answer carries the active bank.
Reply Unit::setActiveBank(std::span<const uint8_t> p) {
    if (p.empty()) return refuse();
    if ((p[0] == 1 || p[0] == 2) && !state_.bankLocked)
        state_.active_bank = p[0];
    else
        state_.pendingErrors.push_back(113);
    return answer(code::kSetActiveBank, {state_.active_bank});
}

uint8_t Unit::operateSwitch(bool open, bool close, bool overRs485, TimePoint now) {
    const SwitchGuards& g = state_.guards;
    if (g.localMode) return 1;
    if (g.blockingCurrent) return 2;
    if (g.mechanicalBlock) return 3;
    if (state_.switchPosition == SwitchPosition::wrong) return 5;
    if (g.systemError) return 6;
    if (g.rs485Control && !overRs485) return 7;
    if (open == close) return 0;  // no order, or both at once: nothing to do
    if (open) {
        // An open order also acknowledges a trip.
        state_.guards.tripped = false;
        if (state_.switchPosition != SwitchPosition::open) {
            state_.switchPosition = SwitchPosition::open;
            ++state_.counters[3];
            addEvent(21, now);
        }
        return 0;
    }
    if (g.tripped && state_.service.auto_reset == 0) return 8;
    state_.guards.tripped = false;
    if (state_.switchPosition != SwitchPosition::closed) {
        state_.switchPosition = SwitchPosition::closed;
        ++state_.counters[4];
        addEvent(22, now);
    }
    return 0;
}

// Command 0x15: open byte, close byte; the answer is the result code.
Reply Unit::switchOrder(std::span<const uint8_t> p, TimePoint now) {
    if (p.size() < 2) return refuse();
    if (state_.guards.forcedResult)
        return answer(code::kSwitchOrder, {*state_.guards.forcedResult});
    return answer(code::kSwitchOrder, {operateSwitch(p[0] != 0, p[1] != 0, false, now)});
}

// Command 0x16: the RS485 orders byte (bit 0 signal mode, 1 trip mode, 2 bank 1,
// 3 bank 2, 4 open, 5 close, 6 a further flag). A bank order makes that bank active
// and holds it there until an orders byte without a bank order. The unit answers
// with its status reply (code 0x0e), so the program sees the orders take effect.
Reply Unit::rs485Orders(std::span<const uint8_t> p, TimePoint now) {
    if (p.empty()) return refuse();
    uint8_t o = p[0];
    state_.rs485Orders = o;
    bool bank1 = o & 0x04, bank2 = o & 0x08;
    if (bank1 != bank2) {
        state_.active_bank = bank1 ? 1 : 2;
        state_.bankLocked = true;
    } else if (!bank1) {
        state_.bankLocked = false;
    }
    if ((o & 0x10) || (o & 0x20)) operateSwitch(o & 0x10, o & 0x20, true, now);
    return status();
}

// Command 0x17: the unit drives the outputs of bits 0-17, keeps bits 28-31 as sent
// and reports its inputs in bits 18-27.
Reply Unit::testWord(std::span<const uint8_t> p) {
    if (p.size() < 4) return refuse();
    PayloadReader r(p);
    constexpr uint32_t kInputMask = 0x3FFu << 18;
    state_.TestWord = r.u32() & ~kInputMask;
    uint32_t word = state_.TestWord | (static_cast<uint32_t>(state_.inputs & 0x3FF) << 18);
    Bytes out;
    PayloadWriter(out).u32(word);
    return answer(code::kTestWord, std::move(out));
}

// Commands 0x18 and 0x19: the DNP3 record. A write is clamped to the ranges in
// Dnp3Record's comments; both answers carry the record as the unit now holds it.
Reply Unit::dnp3(std::span<const uint8_t> p, bool write) {
    Dnp3Record& d = state_.dnp3;
    if (write) {
        if (p.size() < 12) return refuse();
        PayloadReader r(p);
        d.DnpWord1 = std::clamp<uint16_t>(r.u16(), 1, 65519);
        d.DnpWord2 = std::clamp<uint16_t>(r.u16(), 1, 65519);
        d.DnpWord3 = std::clamp<uint16_t>(r.u16(), 100, 60000);
        d.DnpWord4 = std::clamp<uint16_t>(r.u16(), 100, 60000);
        d.DnpByte1 = std::min<uint8_t>(r.u8(), 15);
        d.DnpByte2 = std::min<uint8_t>(r.u8(), 1);
        d.DnpByte3 = std::min<uint8_t>(r.u8(), 7);
        d.DnpByte4 = r.u8();
    }
    Bytes out;
    PayloadWriter w(out);
    w.u16(d.DnpWord1);
    w.u16(d.DnpWord2);
    w.u16(d.DnpWord3);
    w.u16(d.DnpWord4);
    w.u8(d.DnpByte1);
    w.u8(d.DnpByte2);
    w.u8(d.DnpByte3);
    w.u8(d.DnpByte4);
    return answer(write ? code::kWriteDnp3 : code::kReadDnp3, std::move(out));
}

// Command 100 (EnterBOOT): the payload comes back as it was received and asks
// for the loader at the next restart. An empty request is answered with the echo
// of the last full one (the loader still holds it), or with 192 zero bytes; a
// strict loader echoes an empty request empty. With corruptEcho one word of the
// echo comes back changed.
Reply Unit::enterBoot(std::span<const uint8_t> p) {
    LoaderState& l = state_.loader;
    l.bootRequested = true;
    if (l.inLoader) l.spokenTo = true;
    if (!p.empty()) l.lastEnterBoot.assign(p.begin(), p.end());
    Bytes echo = l.strict                  ? Bytes(p.begin(), p.end())
                 : l.lastEnterBoot.empty() ? Bytes(192, 0)
                                           : l.lastEnterBoot;
    if (state_.corruptEcho && echo.size() >= 4) echo[echo.size() / 2] ^= 0x04;
    return answer(code::kEnterBoot, std::move(echo));
}

Reply Unit::pageAnswer(uint8_t status, uint32_t address) const {
    Bytes out{status};
    PayloadWriter(out).u32(address);
    return answer(code::kPageStatus, std::move(out));
}

// Command 0x65: page address and 128 bytes. Written only by the loader, inside the
// flash and outside the loader's own window; status 1 when written, else 0. The
// first page write uses up the boot request: the next restart starts the firmware.
Reply Unit::pageWrite(std::span<const uint8_t> p) {
    if (p.size() < 4 + kFlashPage) return refuse();
    PayloadReader r(p);
    uint32_t address = r.u32();
    auto data = p.subspan(4, kFlashPage);
    if (state_.loader.inLoader) {
        state_.loader.spokenTo = true;
        state_.loader.bootRequested = false;
    }
    const auto& odd = state_.oddPageAnswer;
    if (odd && odd->address == address) {
        if (odd->status == 1 && state_.loader.inLoader) state_.flash.write(address, data);
        return pageAnswer(odd->status, odd->reported);
    }
    uint8_t status = 0;
    bool inWindow = address + kFlashPage > kLoaderWindowStart && address < kLoaderWindowEnd;
    const auto& failing = state_.failingPage;
    bool failingHere = failing && address < failing->address + kFlashPage &&
                       failing->address < address + kFlashPage;
    if (state_.loader.inLoader && !inWindow && FlashMemory::contains(address, kFlashPage)) {
        if (failingHere && !failing->corrupt) {
            status = 0;
        } else {
            state_.flash.write(address, data);
            if (failingHere) state_.flash.damage(address + kFlashPage / 2);
            status = 1;
        }
    }
    state_.loader.lastPageAddress = address;
    state_.loader.lastPageStatus = status;
    return pageAnswer(status, address);
}

// Command 0x66: status 1 when the flash holds exactly the 128 bytes sent.
Reply Unit::pageCompare(std::span<const uint8_t> p) {
    if (p.size() < 4 + kFlashPage) return refuse();
    uint32_t address = PayloadReader(p).u32();
    bool same = state_.flash.equals(address, p.subspan(4, kFlashPage));
    return pageAnswer(same ? 1 : 0, address);
}

// Command 0x67: the status and address of the last page write.
Reply Unit::pageStatus() {
    return pageAnswer(state_.loader.lastPageStatus, state_.loader.lastPageAddress);
}

// Command 0x68: the unit answers, then restarts and hears nothing for a while.
// It comes up in its loader or in the firmware as LoaderState says; the firmware
// started from the loader records event 100 (switched on).
Reply Unit::restart(TimePoint now) {
    LoaderState& l = state_.loader;
    const bool intoLoader = l.bootRequested || (l.inLoader && !l.spokenTo);
    if (intoLoader) {
        l.inLoader = true;
        l.lastHeard = now;
    } else if (l.inLoader) {
        startFirmware(now);
    }
    l.bootRequested = false;
    l.spokenTo = false;
    state_.deafUntil = now + l.restartDeaf;
    return answer(code::kRestart, {});
}

void Unit::startFirmware(TimePoint now) {
    LoaderState& l = state_.loader;
    l.inLoader = false;
    l.bootRequested = false;
    l.spokenTo = false;
    addEvent(100, now);
}

// Command 0x69: with base (4 bytes) and block count (2 bytes) the unit checks that
// region; without a payload it halves its last region and checks the first half,
// keeping the half that holds the fault for the next step: the second half when
// the first is intact, the first half when it is not. The answer carries the
// status and the base of the region checked.
Reply Unit::regionCheck(std::span<const uint8_t> p) {
    LoaderState& l = state_.loader;
    if (!p.empty()) {
        if (p.size() < 6) return refuse();
        PayloadReader r(p);
        l.regionBase = r.u32();
        l.regionBlocks = r.u16();
        bool ok = state_.flash.regionIntact(l.regionBase, l.regionBlocks);
        return pageAnswer(ok ? 1 : 0, l.regionBase);
    }
    uint32_t base = l.regionBase;
    uint16_t half = l.regionBlocks > 1 ? static_cast<uint16_t>(l.regionBlocks / 2) : l.regionBlocks;
    bool ok = state_.flash.regionIntact(base, half);
    if (l.regionBlocks > 1) {
        if (ok) {
            l.regionBase = base + half * kFlashBlock;
            l.regionBlocks = static_cast<uint16_t>(l.regionBlocks - half);
        } else {
            l.regionBlocks = half;
        }
    }
    return pageAnswer(ok ? 1 : 0, base);
}

std::string toWindows1250(const std::string& utf8) {
    iconv_t cd = iconv_open("WINDOWS-1250//TRANSLIT", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
    std::string in = utf8, out(utf8.size() * 2 + 4, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    size_t inLeft = in.size(), outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) break;
        if (outLeft == 0) break;
        // A character without a Windows-1250 form, or a broken sequence: skip one
        // input byte and put '?' in its place.
        ++inPtr;
        --inLeft;
        *outPtr++ = '?';
        --outLeft;
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace wirak::sim
