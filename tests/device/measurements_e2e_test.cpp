// The measurement panel against a simulated unit: the payload of each variant
// with its visibility rules, the status lamps with their group-enable bits, and
// the continuous-reading switch.

#include <cmath>

#include "device/measurements.h"
#include "engine/codes.h"
#include "link/INIT.h"
#include "tests/shell/ticked_shell_fixture.h"
#include "ui/measurement_panel.h"

using namespace wirak;
using namespace wirak::test;

namespace {

class MeasurementsOnSim : public TickedShellOnSim {
  protected:
    void hold(const sim::Measurements& m) {
        sim->withUnit(0, [&](sim::UnitState& u) { u.heldMeasurements = m; });
    }
    void open() {
        ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.measurements")));
        ASSERT_GT(measurementPanel.load(), 0);
    }
    double shown(int control) { return runtime().getValue(measurementPanel, control); }
    bool visible(int control) { return runtime().isVisible(measurementPanel, control); }
    int lamp(int index) { return runtime().getInt(measurementPanel, kPomFirstLamp + index); }
    // The lamp of a bit (the first of a pair).
    int lampOfBit(int bit) {
        for (int i = 0; i < kStatusLampCount; ++i)
            if (kStatusLamps[i].bit == bit) return lamp(i);
        return -1;
    }
};

sim::Measurements sample() {
    sim::Measurements m;
    m.V = {51.5f, 49.25f, 55.75f, 0.5f, 15.25f, 50.0f, 13.5f, 24.75f};
    m.C = {1, 2, 3, 40, 41, 65535};
    m.X1 = -80000;  // -10.0
    m.X2 = 160000;  // 20.0
    m.X3 = 0xFFFFFFFFu;
    return m;
}

}  // namespace

class MeasurementVariants : public MeasurementsOnSim, public ::testing::WithParamInterface<int> {};

TEST_P(MeasurementVariants, TheValuesOfTheUnitsVariantAreShownWithItsIndicators) {
    const int variant = GetParam();
    connect(variant);
    hold(sample());
    open();
    const sim::Measurements m = sample();
    EXPECT_DOUBLE_EQ(shown(kPomV1), m.V[0]);
    EXPECT_DOUBLE_EQ(shown(kPomV4), m.V[3]);
    // A variant-1 unit sends no V5: what follows is V6 on, and V5 keeps its value.
    EXPECT_DOUBLE_EQ(shown(kPomV5), variant == 1 ? 0.0 : m.V[4]);
    EXPECT_DOUBLE_EQ(shown(kPomV6), m.V[5]);
    EXPECT_DOUBLE_EQ(shown(kPomV8), m.V[7]);
    EXPECT_EQ(shown(kPomC4), 40);
    EXPECT_EQ(shown(kPomC6), 65535);  // the counters are unsigned

    const bool x = variant == 4, v7v8 = variant == 1;
    EXPECT_EQ(visible(kPomV7), v7v8);
    EXPECT_EQ(visible(kPomV8), v7v8);
    for (int control : {kPomX1, kPomX2, kPomX3}) EXPECT_EQ(visible(control), x) << control;
    if (x) {
        EXPECT_DOUBLE_EQ(shown(kPomX1), -10.0);
        EXPECT_DOUBLE_EQ(shown(kPomX2), 20.0);
        // All 32 bits set is 4294967295, not -1.
        EXPECT_NEAR(shown(kPomX3), 4294967295.0 / 3220, 0.2);
    } else {
        EXPECT_EQ(measurementRecord.X3, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, MeasurementVariants, ::testing::Values(1, 3, 4),
                         [](const auto& info) { return "variant" + std::to_string(info.param); });

TEST_F(MeasurementsOnSim, HiddenIndicatorsStayHiddenUntilAReplyOfAnotherVariantShowsThem) {
    connect(3);
    hold(sample());
    open();
    EXPECT_FALSE(visible(kPomV7));
    EXPECT_FALSE(visible(kPomX1));
    // The same unit now speaks variant 1; the panel follows with its next reply.
    sim->withUnit(0, [](sim::UnitState& u) { u.variant = 1; });
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.readBank1")));
    EXPECT_FALSE(visible(kPomV7));
    ASSERT_TRUE(tick());
    EXPECT_TRUE(visible(kPomV7));
    EXPECT_TRUE(visible(kPomV8));
    EXPECT_FALSE(visible(kPomX3));
}

TEST_F(MeasurementsOnSim, StatusLampsFollowTheirBitsOnlyWhileTheirGroupIsEnabled) {
    connect(4);
    sim::Measurements m = sample();
    m.UnitStatusWord =
        (1u << 1) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 8) | (1u << 13) | (1u << 27);
    hold(m);
    open();
    EXPECT_EQ(lampOfBit(4), 1);
    EXPECT_EQ(lampOfBit(2), 0);
    EXPECT_EQ(lampOfBit(6), 1);
    EXPECT_EQ(lampOfBit(13), 1);
    EXPECT_EQ(lampOfBit(27), 1);
    // The pairs: bit 8 set lights the second of its pair, bit 11 clear the second,
    // bit 12 clear the first.
    EXPECT_EQ(lamp(5), 0);
    EXPECT_EQ(lamp(6), 1);
    EXPECT_EQ(lamp(9), 0);
    EXPECT_EQ(lamp(10), 1);
    EXPECT_EQ(lamp(11), 1);
    EXPECT_EQ(lamp(12), 0);

    // 16: bit 4 set but its group bit clear, and group 2 off too. Only the
    // always-applied lamps change.
    m.UnitStatusWord = 16;
    hold(m);
    ASSERT_TRUE(tick());
    EXPECT_EQ(lampOfBit(4), 1);
    EXPECT_EQ(lampOfBit(6), 1);
    EXPECT_EQ(lamp(6), 1);
    EXPECT_EQ(lampOfBit(13), 0);
    EXPECT_EQ(lampOfBit(27), 0);

    // Group 1 enabled with bit 4 clear puts that lamp out; bit 3 lights its own.
    m.UnitStatusWord = (1u << 1) | (1u << 3) | (1u << 5) | (1u << 11) | (1u << 12);
    hold(m);
    ASSERT_TRUE(tick());
    EXPECT_EQ(lampOfBit(4), 0);
    EXPECT_EQ(lampOfBit(3), 1);
    EXPECT_EQ(lampOfBit(6), 0);
    EXPECT_EQ(lamp(5), 1);  // bit 8 clear: the first of its pair
    EXPECT_EQ(lamp(9), 1);
    EXPECT_EQ(lamp(12), 1);
    int lit = 0;
    for (int i = 0; i < kStatusLampCount; ++i) lit += lamp(i);
    EXPECT_EQ(kStatusLampCount, 28);
    EXPECT_EQ(lit, 4);
}

TEST_F(MeasurementsOnSim, ContinuousReadingOffShowsNoFurtherValuesAndOnResumesPolling) {
    connect(4);
    hold(sample());
    open();
    // Asked for with every tick while the switch is on, with the option byte.
    operatorHand.setValue("Pomiary.option", 7);
    const size_t before = received(kCmdReadMeasurements);
    ASSERT_TRUE(tick());
    ASSERT_TRUE(tick());
    std::vector<std::vector<uint8_t>> asked;
    EXPECT_EQ(received(kCmdReadMeasurements, &asked), before + 2);
    EXPECT_EQ(asked.back(), std::vector<uint8_t>{7});

    // Off: one last request, its answer not shown, then none.
    sim::Measurements changed = sample();
    changed.V[0] = 99;
    hold(changed);
    ASSERT_TRUE(operate(operatorHand.press("Pomiary.continuous")));
    EXPECT_EQ(received(kCmdReadMeasurements), before + 3);
    EXPECT_DOUBLE_EQ(shown(kPomV1), sample().V[0]);
    ASSERT_TRUE(tick());
    EXPECT_EQ(received(kCmdReadMeasurements), before + 3);

    // On again: the request and the poll come back.
    ASSERT_TRUE(operate(operatorHand.press("Pomiary.continuous")));
    EXPECT_DOUBLE_EQ(shown(kPomV1), 99);
    ASSERT_TRUE(tick());
    EXPECT_EQ(received(kCmdReadMeasurements), before + 5);

    // Opening it again only brings it to the front.
    const int panel = measurementPanel;
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.measurements")));
    EXPECT_EQ(measurementPanel.load(), panel);
    EXPECT_EQ(received(kCmdReadMeasurements), before + 5);

    // Closed: nothing more is asked for.
    ASSERT_TRUE(operate(operatorHand.closePanel("Pomiary")));
    EXPECT_EQ(measurementPanel.load(), -1);
    EXPECT_EQ(MeasurementPollingStopped.load(), 1u);
    ASSERT_TRUE(tick());
    EXPECT_EQ(received(kCmdReadMeasurements), before + 5);
}

// A loss of link leaves the program with the same unit on the same port: the
// measurements that resume the link are read in the layout of the variant the
// unit reported before, with no new identification in between.
TEST_F(MeasurementsOnSim, MeasurementsThatResumeALostLinkAreReadInTheUnitsVariant) {
    connect(4);
    hold(sample());
    open();
    ASSERT_TRUE(visible(kPomX1));
    ASSERT_TRUE(operate(operatorHand.closePanel("Pomiary")));

    sim->setSilent(0, true);
    ASSERT_TRUE(until([&] {
        tick();
        return LinkSuspended.load() != 0;
    }));
    ASSERT_TRUE(settle());
    sim->setSilent(0, false);
    sim::Measurements later = sample();
    later.V[4] = 33.5f;
    later.X1 = 40000;  // 5.0
    hold(later);
    const size_t identifications = received(kCmdReadSettings);
    open();
    ASSERT_TRUE(settle());
    EXPECT_EQ(received(kCmdReadSettings), identifications);
    EXPECT_EQ(LinkSuspended.load(), 0u);
    EXPECT_TRUE(visible(kPomX1));
    EXPECT_DOUBLE_EQ(shown(kPomV5), 33.5);
    EXPECT_DOUBLE_EQ(shown(kPomX1), 5.0);
}
