// The input/output test panel against a simulated unit: the word built from the
// switches, the lamps from the unit's answer, the repetition by the poll, and
// the test switched off, closed and stopped by a loss of link.

#include "device/test_word.h"
#include "engine/codes.h"
#include "tests/shell/ticked_shell_fixture.h"
#include "ui/test_panel.h"

using namespace wirak;
using namespace wirak::test;

namespace {

constexpr uint32_t kInputs = 0x3F3;  // the simulated unit's inputs, bits 18-27

class TestPanelOnSim : public TickedShellOnSim {
  protected:
    void open() {
        ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.test")));
        ASSERT_GT(testPanel.load(), 0);
    }
    // The words the unit received, in order.
    std::vector<uint32_t> words() {
        std::vector<std::vector<uint8_t>> payloads;
        received(kCmdTestWord, &payloads);
        std::vector<uint32_t> out;
        for (const auto& p : payloads)
            out.push_back(p.size() < 4 ? 0 : p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
        return out;
    }
    int lamp(int control) { return runtime().getInt(testPanel, control); }
};

}  // namespace

TEST(TestWordBits, OutputSwitchesAreSetWhenOffSignalsFollowTheirSwitchAndTheRestIsKept) {
    struct Case {
        uint32_t before;
        int outputs[12];
        int indicators[6];
        uint32_t after;
    } cases[] = {
        // All off: bits 0-11 set, 12-17 clear, 18-31 as they were.
        {0xFFFC0000u, {}, {}, 0xFFFC0FFFu},
        {0x0003F000u, {}, {}, 0x00000FFFu},
        // Output 1 and 12 on, signals 1 and 6 on (only the lowest bit of a switch counts).
        {0, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {1, 0, 2, 0, 0, 3}, 0x000217FEu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buildTestWord(c.before, c.outputs, c.indicators), c.after)
            << std::hex << c.before;
}

TEST_F(TestPanelOnSim, TheWordFromTheSwitchesGoesOutAndTheUnitsAnswerLightsTheLamps) {
    connect(4);
    open();
    EXPECT_TRUE(words().empty());  // opening sends nothing
    ASSERT_TRUE(operate(operatorHand.press("Test.onOff")));
    ASSERT_EQ(words().size(), 1u);
    EXPECT_EQ(words().back(), 0x00000FFFu);  // every switch off, nothing received yet
    // The unit reports its inputs: a lamp is lit for each input bit that is 0.
    for (int i = 0; i < kTestInputs; ++i)
        EXPECT_EQ(lamp(kTestFirstInputLamp + i), (kInputs >> i & 1) ? 0 : 1) << i;
    EXPECT_EQ(lamp(kTestFirstInputLamp + 2), 1);  // bit 20 clear: the third input
    for (int i = 0; i < kTestOutputs; ++i) EXPECT_EQ(lamp(kTestFirstOutputLamp + i), 0) << i;

    // Output 3 and signal 2 on: bit 2 clears, bit 13 sets, the inputs go back as received.
    ASSERT_TRUE(operate(operatorHand.press("Test.output3")));
    ASSERT_TRUE(operate(operatorHand.press("Test.signal2")));
    const uint32_t expected = (0xFFFu & ~(1u << 2)) | (1u << 13) | kInputs << 18;
    EXPECT_EQ(words().back(), expected);
    EXPECT_EQ(lamp(kTestFirstOutputLamp + 2), 1);
    EXPECT_EQ(lamp(kTestFirstOutputLamp + 3), 0);
    EXPECT_EQ(lamp(kTestFirstSignalLamp + 1), 1);
    EXPECT_EQ(lamp(kTestFirstSignalLamp + 0), 0);

    // Every tick sends the unit's last word back; a changed input shows.
    sim->withUnit(0, [](sim::UnitState& u) { u.inputs = kInputs & ~1u; });
    const size_t sent = words().size();
    ASSERT_TRUE(tick());
    ASSERT_EQ(words().size(), sent + 1);
    EXPECT_EQ(words().back(), expected);
    EXPECT_EQ(lamp(kTestFirstInputLamp), 1);
    ASSERT_TRUE(tick());
    EXPECT_EQ(words().back(), (expected & ~(0x3FFu << 18)) | (kInputs & ~1u) << 18);
}

TEST_F(TestPanelOnSim, SwitchedOffOrClosedTheTestSendsNothingAndIgnoresAnswers) {
    connect(4);
    open();
    ASSERT_TRUE(operate(operatorHand.press("Test.onOff")));
    ASSERT_TRUE(operate(operatorHand.press("Test.onOff")));
    EXPECT_EQ(TestPollingStopped.load(), 1u);
    const size_t sent = words().size();
    ASSERT_TRUE(tick());
    EXPECT_EQ(words().size(), sent);
    // A switch still sends its word, but the answer leaves the lamps alone.
    sim->withUnit(0, [](sim::UnitState& u) { u.inputs = 0x3FF; });
    ASSERT_TRUE(operate(operatorHand.press("Test.output1")));
    EXPECT_EQ(words().size(), sent + 1);
    EXPECT_EQ(lamp(kTestFirstInputLamp + 2), 1);
    EXPECT_EQ(lamp(kTestFirstOutputLamp), 0);

    ASSERT_TRUE(operate(operatorHand.press("Test.onOff")));
    ASSERT_TRUE(operate(operatorHand.closePanel("Test")));
    EXPECT_EQ(testPanel.load(), -1);
    EXPECT_EQ(TestPollingStopped.load(), 1u);
    const size_t closed = words().size();
    ASSERT_TRUE(tick());
    EXPECT_EQ(words().size(), closed);
}
