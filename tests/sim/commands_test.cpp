// Every command of the unit, answered with the payload layout of its variant,
// checked over the pty by the frame-format client.

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "sim/codes.h"
#include "sim/history.h"
#include "sim_fixture.h"

using namespace wirak;
using namespace wirak::simtest;
using sim::UnitState;

namespace {

constexpr uint8_t kUnit = 5;

// The 58-byte settings write: eight floats, bank, then the seven further fields.
Bytes settingsWrite(uint8_t bank, float firstValue, uint8_t roDirection = 1) {
    Bytes p;
    for (int i = 0; i < 8; ++i) putF32(p, firstValue + static_cast<float>(i));
    p.push_back(bank);
    for (float v : {50.0f, 0.07f, 110.0f, 3.5f, 120.0f, 25.0f}) putF32(p, v);
    p.push_back(roDirection);
    return p;
}

Bytes serviceWrite(uint8_t unitNumber, uint8_t eventsClear, uint8_t criteriaClear) {
    Bytes p;
    for (int i = 0; i < 8; ++i) putF32(p, 1.5f + static_cast<float>(i));
    p.push_back(3);           // reclose_cycles
    p.push_back(unitNumber);  // unit_number
    putU16(p, 0xFE01);        // InputFlags, bits 9-15 included
    for (uint8_t b : {uint8_t(20), uint8_t(1), uint8_t(0), uint8_t(1)}) p.push_back(b);
    p.push_back(0);              // clear_request_a
    p.push_back(eventsClear);    // events_clear
    p.push_back(criteriaClear);  // criteria_clear
    for (uint8_t b : {uint8_t(1), uint8_t(1), uint8_t(0), uint8_t(0), uint8_t(1)}) p.push_back(b);
    return p;
}

class Commands : public ::testing::TestWithParam<int> {
  protected:
    Commands() : sl(oneUnit(kUnit, GetParam())) {}
    int variant() const { return GetParam(); }
    std::optional<Answer> ask(uint8_t code, const Bytes& payload = {}) {
        return sl.line().exchange(kUnit, code, payload);
    }
    SimLine sl;
};

}  // namespace

TEST_P(Commands, EveryCommandIsAnsweredWithTheLengthOfItsVariant) {
    const int v = variant();
    auto byVariant = [v](size_t v1, size_t v2, size_t v3, size_t v4) {
        return v == 1 ? v1 : v == 2 ? v2 : v == 3 ? v3 : v4;
    };
    struct Case {
        uint8_t code;
        Bytes payload;
        uint8_t answerCode;
        size_t length;
    } cases[] = {
        {0x01, {1}, 0x01, byVariant(53, 65, 70, 70)},
        {0x02, settingsWrite(1, 10), 0x02, byVariant(43, 55, 60, 60)},
        {0x03, {0x09, 0x03, 0x07, 0x14, 0x05, 0x59}, 0x03, 0},
        {0x06, {0}, 0x06, 9},
        {0x07, {0}, 0x07, byVariant(14, 14, 16, 16)},
        {0x08, Bytes(10, 'A'), 0x08, 10},
        {0x09, {0}, 0x09, byVariant(44, 48, 48, 60)},
        {0x0a, serviceWrite(kUnit, 0, 0), 0x0a, byVariant(44, 46, 46, 46)},
        {0x0b, {}, 0x0b, byVariant(44, 46, 46, 46)},
        {0x0c, {0, 0}, 0x0c, byVariant(12, 12, 160, 160)},
        {0x0d, {0}, 0x0d, byVariant(9, 9, 129, 129)},
        {0x0e, {}, 0x0e, 3},
        {0x0f, {}, 0x0f, 10},
        {0x13, {}, 0x13, 4},
        {0x14, {1}, 0x14, 1},
        {0x15, {0, 0}, 0x15, 1},
        {0x16, {0}, 0x0e, 3},
        {0x17, {1, 2, 3, 4}, 0x17, 4},
        {0x18, {}, 0x18, 12},
        {0x19, {10, 0, 1, 0, 0xd0, 7, 0x88, 0x13, 3, 0, 7, 60}, 0x19, 12},
        {0x64, Bytes(192, 0x5A), 0x64, 192},
        {0x65, Bytes(132, 0), 0x67, 5},
        {0x66, Bytes(132, 0), 0x67, 5},
        {0x67, {}, 0x67, 5},
        {0x69, {0, 0, 0xC0, 0, 0, 8}, 0x67, 5},
        {0x04, {}, 0xC9, 0},
        {0x1a, {}, 0xC9, 0},
        {0xff, {}, 0xC9, 0},
        {0x02, Bytes(57, 0), 0xC9, 0},  // a settings write one byte short
        {0x68, {}, 0x68, 0},            // last: the unit restarts after it
    };
    for (const Case& c : cases) {
        auto a = ask(c.code, c.payload);
        ASSERT_TRUE(a) << "code " << int(c.code);
        EXPECT_EQ(a->address, kUnit);
        EXPECT_EQ(a->code, c.answerCode) << "code " << int(c.code);
        EXPECT_EQ(a->payload.size(), c.length) << "code " << int(c.code);
    }
}

TEST_P(Commands, SettingsAnswerCarriesBankVariantAndNameAfterTheRecord) {
    const size_t record = variant() == 1 ? 43 : variant() == 2 ? 55 : 60;
    for (uint8_t bank : {1, 2}) {
        auto a = ask(0x01, {bank});
        ASSERT_TRUE(a);
        EXPECT_EQ(a->payload[32], variant());
        EXPECT_EQ(a->payload[33], bank);
        EXPECT_EQ(a->payload[34], 1);  // active bank
        EXPECT_FLOAT_EQ(f32At(a->payload, 0), sim::defaultBank(bank).earth_current);
        EXPECT_FLOAT_EQ(f32At(a->payload, 35), 40.0f);  // ct_ratio
        EXPECT_EQ(std::string(a->payload.begin() + static_cast<long>(record),
                              a->payload.begin() + static_cast<long>(record) + 7),
                  "Slup 12");
    }
    // Without a bank (as the search asks) the active bank is read.
    sl.sim.withUnit(0, [](UnitState& u) { u.active_bank = 2; });
    auto a = ask(0x01);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->payload[33], 2);
}

TEST_P(Commands, ASettingsWriteIsStoredClampedAndAnsweredWithWhatTheUnitHolds) {
    Bytes p = settingsWrite(2, 10.0f, 7);
    float negative = -5.0f;
    std::memcpy(p.data() + 4, &negative, 4);  // overcurrent below its range
    auto a = ask(0x02, p);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->payload[33], 2);
    EXPECT_FLOAT_EQ(f32At(a->payload, 0), 10.0f);
    EXPECT_FLOAT_EQ(f32At(a->payload, 4), 1.0f);  // clamped to the lowest overcurrent
    EXPECT_FLOAT_EQ(f32At(a->payload, 35), 50.0f);

    auto written = sl.sim.lastSettingsWritten(0);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->bank, 2);
    EXPECT_FLOAT_EQ(written->settings.overcurrent, -5.0f);  // as received
    EXPECT_FLOAT_EQ(written->settings.residual_voltage, 25.0f);

    auto bank2 = sl.sim.withUnit(0, [](UnitState& u) { return u.banks[1]; });
    auto bank1 = sl.sim.withUnit(0, [](UnitState& u) { return u.banks[0]; });
    EXPECT_FLOAT_EQ(bank2.earth_current, 10.0f);
    EXPECT_FLOAT_EQ(bank1.earth_current, sim::defaultBank(1).earth_current);
    // Fields the variant does not have are not taken.
    EXPECT_FLOAT_EQ(bank2.vt_ratio, variant() >= 2 ? 120.0f : sim::defaultBank(2).vt_ratio);
    EXPECT_FLOAT_EQ(bank2.residual_voltage,
                    variant() >= 3 ? 25.0f : sim::defaultBank(2).residual_voltage);
    EXPECT_EQ(bank2.ro_direction, sim::defaultBank(2).ro_direction);  // 7 is refused

    // A bank that does not exist: nothing changes, error 102 in the next status.
    a = ask(0x02, settingsWrite(3, 99.0f));
    ASSERT_TRUE(a);
    EXPECT_FLOAT_EQ(f32At(a->payload, 0), sim::defaultBank(1).earth_current);
    a = ask(0x0e);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->payload[0], 102);
}

TEST_P(Commands, NameClockAndActiveBank) {
    Bytes name = {'N', 'o', 'w', 'y', 0xB9, 0, 'x', 'x', 'x', 'x'};  // 0xB9 is a in Windows-1250
    auto a = ask(0x08, name);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->payload, name);

    a = ask(0x03, {0x09, 0x03, 0x07, 0x14, 0x05, 0x59});
    ASSERT_TRUE(a);
    sim::DateTime t = sl.sim.clock(0);
    EXPECT_EQ(t.year, 2007);
    EXPECT_EQ(t.month, 3);
    EXPECT_EQ(t.day, 9);
    EXPECT_EQ(t.hour, 14);
    EXPECT_GE(t.minute * 60 + t.second, 5 * 60 + 59);
    // The clock runs on: a later second comes.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sl.sim.clock(0) == t && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(sl.sim.clock(0), t);
    // A date that is not one leaves the clock alone.
    ask(0x03, {0x31, 0x02, 0x07, 0x14, 0x05, 0x59});
    EXPECT_EQ(sl.sim.clock(0).month, 3);

    a = ask(0x14, {2});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->payload, Bytes{2});
    a = ask(0x0e);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->payload[2] & 0x20, 0x20);
    a = ask(0x14, {3});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->payload, Bytes{2});
    a = ask(0x0e);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->payload[0], 113);
}

TEST_P(Commands, StatusReportsEachErrorOnceAndTheStateInItsFlags) {
    sl.sim.queueStatusError(0, 235);
    sl.sim.queueStatusError(0, 107);
    sl.sim.withUnit(0, [](UnitState& u) {
        u.guards.localMode = true;
        u.switchPosition = sim::SwitchPosition::open;
    });
    std::vector<uint8_t> errors;
    for (int i = 0; i < 3; ++i) {
        auto a = ask(0x0e);
        ASSERT_TRUE(a);
        errors.push_back(a->payload[0]);
        EXPECT_EQ(a->payload[2], 0x02 | 0x08);  // open, local
    }
    EXPECT_EQ(errors, (std::vector<uint8_t>{235, 107, 0}));
}

TEST_P(Commands, SwitchOrdersAreCarriedOutOrRefusedWithTheirCodes) {
    auto order = [&](uint8_t open, uint8_t close) {
        auto a = ask(0x15, {open, close});
        return a ? int(a->payload.at(0)) : -1;
    };
    EXPECT_EQ(order(1, 0), 0);
    EXPECT_EQ(sl.sim.withUnit(0, [](UnitState& u) { return u.switchPosition; }),
              sim::SwitchPosition::open);
    EXPECT_EQ(order(0, 1), 0);
    EXPECT_EQ(sl.sim.withUnit(0, [](UnitState& u) { return u.switchPosition; }),
              sim::SwitchPosition::closed);

    struct Case {
        void (*set)(UnitState&);
        int result;
    } cases[] = {
        {[](UnitState& u) { u.guards.localMode = true; }, 1},
        {[](UnitState& u) { u.guards.blockingCurrent = true; }, 2},
        {[](UnitState& u) { u.guards.mechanicalBlock = true; }, 3},
        {[](UnitState& u) { u.switchPosition = sim::SwitchPosition::wrong; }, 5},
        {[](UnitState& u) { u.guards.systemError = true; }, 6},
        {[](UnitState& u) { u.guards.rs485Control = true; }, 7},
        {[](UnitState& u) { u.guards.tripped = true; }, 8},
    };
    for (const Case& c : cases) {
        sl.sim.withUnit(0, [&](UnitState& u) {
            u.guards = {};
            u.switchPosition = sim::SwitchPosition::open;
            c.set(u);
        });
        EXPECT_EQ(order(0, 1), c.result);
    }
    // An open order acknowledges the trip; the close then goes through.
    sl.sim.withUnit(0, [](UnitState& u) { u.guards = {.tripped = true}; });
    EXPECT_EQ(order(1, 0), 0);
    EXPECT_EQ(order(0, 1), 0);

    // A forced result is answered and nothing is carried out.
    sl.sim.withUnit(0, [](UnitState& u) { u.guards = {.forcedResult = 4}; });
    EXPECT_EQ(order(1, 0), 4);
    EXPECT_EQ(sl.sim.withUnit(0, [](UnitState& u) { return u.switchPosition; }),
              sim::SwitchPosition::closed);
}

TEST_P(Commands, RegistersReadAsRingsWithTheirRecords) {
    auto ev = ask(0x06, {0});
    ASSERT_TRUE(ev);
    const auto events = sl.sim.withUnit(0, [](UnitState& u) { return u.events; });
    EXPECT_GE(events.EventCount, 30);
    EXPECT_EQ(ev->payload[0], events.EventCount);
    EXPECT_EQ(ev->payload[1], 0);
    EXPECT_EQ(ev->payload[8], 100);  // the oldest event: switched on
    // Fill the ring past its end: it wraps and EventCount is the oldest slot.
    sl.sim.withUnit(0, [](UnitState& u) {
        for (int i = 0; i < 256; ++i) u.events.add({1, 1, 1, 1, 1, 1}, 23);
    });
    ev = ask(0x06, {events.EventCount});
    ASSERT_TRUE(ev);
    EXPECT_EQ(ev->payload[0], events.EventCount);
    EXPECT_NE(ev->payload[1], 0);
    EXPECT_EQ(ev->payload[8], 23);

    auto entry = ask(0x07, {2});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->payload[0], 6);  // six entries, not wrapped
    EXPECT_EQ(entry->payload[1], 0);
    const auto bank1 = sim::defaultBank(1);
    EXPECT_NEAR(u16At(entry->payload, 8) * sim::kPhaseScale * bank1.ct_ratio, bank1.overcurrent,
                0.1);
    EXPECT_NEAR(u16At(entry->payload, 12) * sim::kEarthScale * bank1.ct_ratio, bank1.earth_current,
                0.01);
    // Without a slot the entry of the last slot comes again.
    auto again = ask(0x07);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->payload, entry->payload);
    EXPECT_EQ(ask(0x07, {20})->code, 0xC9);
}

TEST_P(Commands, ACriteriaRecordShowsTheFaultDevelopingAndIsReadBlockByBlock) {
    // Slot 3 holds the overcurrent trip of the default history.
    const int perBlock = variant() >= 3 ? 10 : 1;
    const size_t words = variant() >= 3 ? 8 : 6;
    std::vector<Bytes> samples;
    auto a = ask(0x0c, {3, 0});
    for (int block = 0; a && samples.size() < 100; ++block) {
        ASSERT_EQ(a->payload.size(), perBlock * words * 2);
        for (int s = 0; s < perBlock; ++s)
            samples.emplace_back(a->payload.begin() + static_cast<long>(s * words * 2),
                                 a->payload.begin() + static_cast<long>((s + 1) * words * 2));
        a = ask(0x0c);  // no payload: the next block
    }
    ASSERT_EQ(samples.size(), 100u);
    auto entry = ask(0x07, {3});
    uint16_t levelA = u16At(entry->payload, 8);
    int firstOver = -1, firstPickup = -1, firstTrip = -1, firstOpen = -1;
    for (int n = 0; n < 100; ++n) {
        const Bytes& s = samples[static_cast<size_t>(n)];
        uint16_t bits = u16At(s, 4);
        if (firstOver < 0 && u16At(s, 2) > levelA) firstOver = n;
        if (firstPickup < 0 && (bits & sim::signal::kPickupI1)) firstPickup = n;
        if (firstTrip < 0 && (bits & sim::signal::kTrip)) firstTrip = n;
        if (firstOpen < 0 && (bits & sim::signal::kOpen)) firstOpen = n;
    }
    EXPECT_GT(firstOver, 0) << "the current starts below its level";
    EXPECT_EQ(firstPickup, firstOver);
    EXPECT_GT(firstTrip, firstPickup);
    EXPECT_GT(firstOpen, firstTrip);
    EXPECT_EQ(u16At(samples[99], 2), 0) << "no current once the switch is open";
    if (variant() >= 3) {
        // The plane words: a trajectory for variant 4, zeros for variant 3.
        int16_t x0 = i16At(samples[0], 12), xFault = i16At(samples[firstTrip], 12);
        if (variant() == 4) {
            EXPECT_GT(x0, u16At(entry->payload, 14));
            EXPECT_LT(xFault, x0);
        } else {
            EXPECT_EQ(x0, 0);
            EXPECT_EQ(xFault, 0);
        }
    }
}

TEST_P(Commands, ServiceWriteClearsRegistersOnceAndMovesTheUnitToItsNewNumber) {
    auto a = ask(0x0a, serviceWrite(kUnit, 0xAA, 0xAA));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->payload[40], 0xBB);
    EXPECT_EQ(a->payload[41], 0xBB);
    EXPECT_EQ(u16At(a->payload, 34), 0xFE01);
    EXPECT_FLOAT_EQ(f32At(a->payload, 0), 1.5f);
    auto ev = ask(0x06, {0});
    ASSERT_TRUE(ev);
    EXPECT_EQ(ev->payload[0], 0);
    EXPECT_EQ(ev->payload[1], 0);
    EXPECT_EQ(ask(0x07, {0})->payload[0], 0);
    a = ask(0x0b);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->payload[40], 0);  // the clear is confirmed once
    EXPECT_EQ(a->payload[41], 0);

    a = ask(0x0a, serviceWrite(7, 0, 0));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->address, 7);
    EXPECT_EQ(a->payload[33], 7);
    EXPECT_FALSE(sl.line().exchange(kUnit, 0x0e, {}, std::chrono::milliseconds(200)));
    EXPECT_TRUE(sl.line().exchange(7, 0x0e));
}

TEST_P(Commands, LiveValuesTestWordDnp3AndSupply) {
    // Measurements move while the program watches.
    auto first = ask(0x09, {0});
    ASSERT_TRUE(first);
    EXPECT_NEAR(f32At(first->payload, 0), 52.0f, 10.0f);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::optional<Answer> later;
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        later = ask(0x09, {0});
    } while (later && later->payload == first->payload &&
             std::chrono::steady_clock::now() < deadline);
    ASSERT_TRUE(later);
    EXPECT_NE(later->payload, first->payload);
    // The secondary values are the primary ones through the transformer.
    auto secondary = ask(0x09, {1});
    EXPECT_NEAR(f32At(secondary->payload, 0), 52.0f / 40.0f, 0.3f);

    // The oscillograph answers a wave, not a constant.
    auto osc = ask(0x0d, {0});
    ASSERT_TRUE(osc);
    EXPECT_EQ(osc->payload[0], 0);
    int16_t lo = 32767, hi = -32768;
    for (size_t i = 1; i + 1 < osc->payload.size(); i += 2) {
        lo = std::min(lo, i16At(osc->payload, i));
        hi = std::max(hi, i16At(osc->payload, i));
    }
    EXPECT_GT(hi - lo, 20);
    EXPECT_EQ(ask(0x0d, {177})->payload, Bytes{1});

    auto test = ask(0x17, {0xFF, 0x0F, 0x03, 0xF0});
    ASSERT_TRUE(test);
    uint32_t word = u32At(test->payload, 0);
    EXPECT_EQ(word & 0x3FFFF, 0x30FFFu);      // outputs as ordered
    EXPECT_EQ(word >> 28, 0xFu);              // kept as sent
    EXPECT_EQ((word >> 18) & 0x3FF, 0x3F3u);  // the unit's inputs

    Bytes dnp = {0xFF, 0xFF, 0, 0, 10, 0, 0x60, 0xEA, 20, 5, 9, 33};
    auto d = ask(0x19, dnp);
    ASSERT_TRUE(d);
    Bytes clamped = {0xEF, 0xFF, 1, 0, 100, 0, 0x60, 0xEA, 15, 1, 7, 33};
    EXPECT_EQ(d->payload, clamped);
    EXPECT_EQ(ask(0x18)->payload, clamped);

    auto supply = ask(0x13);
    ASSERT_TRUE(supply);
    EXPECT_NEAR(i16At(supply->payload, 0) * 5.0 / 1024, 5.0, 0.1);
    EXPECT_NEAR(i16At(supply->payload, 2) * 5.0 / 1024, 2.5, 0.05);
}

TEST_P(Commands, HeldValuesAndUnreadySamplesAreAnsweredAsSet) {
    sim::Measurements held;
    held.V = {1, 2, 3, 4, 5, 6, 7, 8};
    held.UnitStatusWord = 16;
    held.C = {1, 2, 3, 4, 5, 65535};
    held.X3 = 0xFFFFFFFF;
    sl.sim.withUnit(0, [&](UnitState& u) {
        u.heldMeasurements = held;
        u.heldSupplyCounts = {{1024, -512}};
        u.oscNotReady = 2;
    });
    auto m = ask(0x09, {0});
    ASSERT_TRUE(m);
    const size_t floats = variant() >= 2 ? 8 : 7;
    EXPECT_EQ(f32At(m->payload, 0), 1.0f);
    EXPECT_EQ(f32At(m->payload, (floats - 1) * 4), 8.0f);
    EXPECT_EQ(u32At(m->payload, floats * 4), 16u);
    if (variant() == 4) {
        EXPECT_EQ(u32At(m->payload, 56), 0xFFFFFFFFu);
    }
    auto supply = ask(0x13);
    ASSERT_TRUE(supply);
    EXPECT_EQ(i16At(supply->payload, 0), 1024);
    EXPECT_EQ(i16At(supply->payload, 2), -512);

    EXPECT_EQ(ask(0x0d, {0})->payload, Bytes{1});
    EXPECT_EQ(ask(0x0d, {16})->payload, Bytes{1});
    EXPECT_EQ(ask(0x0d, {0})->payload.at(0), 0);  // samples again
}

TEST_P(Commands, Rs485OrdersTakeEffectAndAreAnsweredWithTheStatus) {
    auto a = ask(0x16, {0x08 | 0x10});  // bank 2, open
    ASSERT_TRUE(a);
    EXPECT_EQ(a->code, 0x0e);
    EXPECT_EQ(a->payload[2] & (0x02 | 0x20 | 0x40), 0x02 | 0x20 | 0x40);
    EXPECT_EQ(ask(0x14, {1})->payload, Bytes{2});  // the bank is held
    a = ask(0x16, {0x20});                         // close, no bank order
    EXPECT_EQ(a->payload[2] & (0x01 | 0x40), 0x01);
}

INSTANTIATE_TEST_SUITE_P(Variants, Commands, ::testing::Values(1, 2, 3, 4),
                         [](const auto& info) { return "variant" + std::to_string(info.param); });

// The loader does not depend on the variant.
TEST(SimLoader, PagesAreWrittenOnlyByTheLoaderAndConfirmedWithStatusAndAddress) {
    SimLine sl(oneUnit(kUnit, 4));
    auto& line = sl.line();
    Bytes page;
    putU32(page, 0xC00100);
    for (int i = 0; i < 128; ++i) page.push_back(static_cast<uint8_t>(i * 3));

    auto a = line.exchange(kUnit, 0x65, page);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->payload, (Bytes{0, 0x00, 0x01, 0xC0, 0x00}));  // the firmware writes nothing

    Bytes boot;
    for (int i = 0; i < 48; ++i) putU32(boot, 0x1234ABCD);
    a = line.exchange(kUnit, 0x64, boot);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->payload, boot);
    EXPECT_EQ(line.exchange(kUnit, 0x64)->payload, boot);  // empty: the last echo again
    ASSERT_TRUE(line.exchange(kUnit, 0x68));               // restart into the loader
    // The unit is deaf while it restarts; ask until the loader answers.
    std::optional<Answer> w;
    for (int i = 0; i < 10 && !w; ++i)
        w = line.exchange(kUnit, 0x65, page, std::chrono::milliseconds(1000));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->payload, (Bytes{1, 0x00, 0x01, 0xC0, 0x00}));
    auto flash = sl.sim.flash(0);
    EXPECT_TRUE(std::equal(page.begin() + 4, page.end(), flash.begin() + 0x100));
    EXPECT_EQ(line.exchange(kUnit, 0x67)->payload, (Bytes{1, 0x00, 0x01, 0xC0, 0x00}));
    EXPECT_FALSE(line.exchange(kUnit, 0x0b, {}, std::chrono::milliseconds(200)))
        << "the loader answers only its own commands";
    EXPECT_TRUE(line.exchange(kUnit, 0x0e));

    // The compare finds the page equal, and another one not.
    a = line.exchange(kUnit, 0x66, page);
    EXPECT_EQ(a->payload[0], 1);
    page[10] ^= 1;
    a = line.exchange(kUnit, 0x66, page);
    EXPECT_EQ(a->payload[0], 0);

    // The loader's window is never written.
    Bytes window;
    putU32(window, 0xC04080);
    window.resize(132, 0);
    EXPECT_EQ(line.exchange(kUnit, 0x65, window)->payload[0], 0);

    // A failing page: refused, or confirmed but stored wrong.
    sl.sim.setFailingPage(0, sim::FailingPage{0xC00100, false});
    EXPECT_EQ(line.exchange(kUnit, 0x65, page)->payload[0], 0);
    EXPECT_EQ(line.exchange(kUnit, 0x67)->payload[0], 0);
    sl.sim.setFailingPage(0, sim::FailingPage{0xC00100, true});
    EXPECT_EQ(line.exchange(kUnit, 0x65, page)->payload[0], 1);
    EXPECT_EQ(line.exchange(kUnit, 0x66, page)->payload[0], 0);

    // The next restart leaves the loader; the firmware answers again.
    ASSERT_TRUE(line.exchange(kUnit, 0x68));
    std::optional<Answer> s;
    for (int i = 0; i < 10 && !s; ++i)
        s = line.exchange(kUnit, 0x0b, {}, std::chrono::milliseconds(1000));
    EXPECT_TRUE(s);
}

TEST(SimLoader, RegionCheckNarrowsDownToTheDamagedBlockByHalving) {
    for (uint32_t damaged : {0xC00000u, 0xC0A5C3u, 0xC1FFC0u + 63}) {
        SimLine sl(oneUnit(kUnit, 4));
        auto& line = sl.line();
        Bytes first;
        putU32(first, 0xC00000);
        putU16(first, 0x800);
        EXPECT_EQ(line.exchange(kUnit, 0x69, first)->payload[0], 1) << "intact at first";

        sl.sim.withUnit(0, [&](sim::UnitState& u) { u.flash.damage(damaged); });
        auto a = line.exchange(kUnit, 0x69, first);
        ASSERT_TRUE(a);
        ASSERT_EQ(a->payload[0], 0);
        // The program's halving, step by step with the unit.
        uint32_t base = 0xC00000;
        uint32_t count = 0x800;
        int requests = 1;
        while (count > 1) {
            count /= 2;
            a = line.exchange(kUnit, 0x69);
            ASSERT_TRUE(a);
            ++requests;
            if (a->payload[0] == 1) base += count * 64;
        }
        EXPECT_EQ(requests, 12);
        EXPECT_EQ(base, damaged & ~63u) << std::hex << damaged;
    }
}
