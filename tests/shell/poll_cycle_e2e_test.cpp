// The poll cycle against a simulated unit: on each tick, after the status
// request, every reader that runs asks for its data in the order of the
// program's list of features (features.list).

#include <algorithm>
#include <vector>

#include "engine/codes.h"
#include "tests/shell/ticked_shell_fixture.h"

using namespace wirak;
using namespace wirak::test;

namespace {

using PollCycleOnSim = TickedShellOnSim;

TEST_F(PollCycleOnSim, EveryReaderAsksInTheOrderOfTheFeatureList) {
    connect(4);
    for (const char* button : {"Wrakl_v01.oscillograph", "Wrakl_v01.measurements", "Wrakl_v01.test",
                               "Test.onOff", "Wrakl_v01.events"})
        ASSERT_TRUE(operate(operatorHand.press(button))) << button;
    // A first tick with every reader on; the next one is looked at.
    ASSERT_TRUE(tick());
    sim->clearReceivedFrames();
    ASSERT_TRUE(tick());

    // The requests of the tick by their first appearance on the line.
    const std::vector<uint8_t> polled = {kCmdStatus, kCmdReadOscillograph, kCmdReadMeasurements,
                                         kCmdTestWord, kCmdReadEvent};
    std::vector<uint8_t> seen;
    for (const sim::ReceivedFrame& f : sim->receivedFrames())
        if (f.outcome == sim::ReceiveOutcome::frame &&
            std::find(polled.begin(), polled.end(), f.code) != polled.end() &&
            std::find(seen.begin(), seen.end(), f.code) == seen.end())
            seen.push_back(f.code);
    EXPECT_EQ(seen, polled);
}

}  // namespace
