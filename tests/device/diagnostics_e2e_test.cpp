// Link statistics and supply voltages against a simulated unit, and a loss of
// link while every reader of the device panels runs.

#include "device/link_diagnostics.h"
#include "device/measurements.h"
#include "device/test_word.h"
#include "recorders/oscillograph_sweep.h"
#include "tests/shell/ticked_shell_fixture.h"
#include "ui/measurement_panel.h"
#include "ui/oscillograph_panel.h"
#include "ui/test_panel.h"

using namespace wirak;
using namespace wirak::test;

using DiagnosticsOnSim = TickedShellOnSim;

TEST_F(DiagnosticsOnSim, TheUnitsStatisticsAndVoltagesAreShownInTheirMessages) {
    connect(4);
    sim->withUnit(0, [](sim::UnitState& u) {
        u.stats = {.SilenceErrors = 3,
                   .CrcErrors = 65535,
                   .FrameGaps = 7,
                   .SwitchTimeErrors = 0,
                   .FramesSent = 1200};
        u.heldSupplyCounts = {{1024, 512}};
    });
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.linkStatistics")));
    EXPECT_TRUE(
        shown("Statystyka błędów",
              "Wystąpiło:\n65535 błędów CRC\n0 błędow przekroczenia czasu przełączenia\n3 "
              "błędów niedotrzymania ciszy\n7 przerw w transmitowanych ramkach\n\nPrzesłano "
              "prawidłowo "));
    // The unit counts the statistics answer itself among the frames it sent.
    EXPECT_TRUE(shown("Statystyka błędów", " ramek"));

    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.supplyVoltages")));
    EXPECT_TRUE(shown("Stan napięć",
                      "Napięcie zasilania części cyfrowej wynosi: 5.000 V\nNapięcie odniesienia "
                      "dla przetwornika A/C wynosi: 2.500 V"));
    sim->withUnit(0, [](sim::UnitState& u) { u.heldSupplyCounts = {{-512, 1}}; });
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.supplyVoltages")));
    EXPECT_TRUE(shown("Stan napięć", "wynosi: -2.500 V\n"));
    EXPECT_TRUE(shown("Stan napięć", "wynosi: 0.005 V"));
}

TEST(DiagnosticsText, CountersAreUnsignedAndShownInTheirOwnOrder) {
    const LinkStatistics s{.SilenceErrors = 1,
                           .CrcErrors = 2,
                           .FrameGaps = 3,
                           .SwitchTimeErrors = 4,
                           .FramesSent = 65535};
    EXPECT_EQ(linkStatisticsText(s),
              "Wystąpiło:\n2 błędów CRC\n4 błędow przekroczenia czasu przełączenia\n1 błędów "
              "niedotrzymania ciszy\n3 przerw w transmitowanych ramkach\n\nPrzesłano prawidłowo "
              "65535 ramek");
}

TEST_F(DiagnosticsOnSim, ALossOfLinkStopsEveryReaderAndSwitchesTheirTogglesOff) {
    connect(4);
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.oscillograph")));
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.measurements")));
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.test")));
    ASSERT_TRUE(operate(operatorHand.press("Test.onOff")));
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.closeOrder")));
    ASSERT_TRUE(tick());
    ASSERT_EQ(
        OscillographStopped.load() + MeasurementPollingStopped.load() + TestPollingStopped.load(),
        0u);

    sim->setSilent(0, true);
    ASSERT_TRUE(tick());
    ASSERT_TRUE(until([&] { return shown("RS232 Komunikat", "Brak komunikacji radiowej"); }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(OscillographStopped.load(), 1u);
    EXPECT_EQ(MeasurementPollingStopped.load(), 1u);
    EXPECT_EQ(TestPollingStopped.load(), 1u);
    EXPECT_EQ(runtime().getInt(oscillographPanel, kOscRun), 0);
    EXPECT_EQ(runtime().getInt(measurementPanel, kPomContinuous), 0);
    EXPECT_EQ(runtime().getInt(testPanel, kTestOnOff), 0);
    EXPECT_EQ(runtime().getInt(panelHandle, kMainCloseOrder), 0);
    EXPECT_FALSE(dimmed(kMainOpenOrder));
    // The panels stay open.
    EXPECT_TRUE(runtime().isPanelVisible(measurementPanel));
    EXPECT_TRUE(runtime().isPanelVisible(oscillographPanel));
}
