#include "device/test_word.h"

#include "engine/codes.h"
#include "engine/flags.h"
#include "engine/halfduplex.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "link/RS_Radio.h"
#include "runtime/runtime.h"
#include "ui/test_panel.h"

namespace wirak {

std::atomic<uint32_t> TestWord{0};
std::atomic<uint32_t> TestPollingStopped{1};
std::atomic<uint32_t> TestWordReady{0};
SharedPanelHandle<TestPanelControl> testPanel{-1};

namespace {

constexpr uint32_t kReplyTimeoutMs = 300;

bool bit(uint32_t word, int n) {
    return ((word >> n) & 1u) != 0;
}

void setBit(uint32_t& word, int n, bool on) {
    if (on)
        word |= 1u << n;
    else
        word &= ~(1u << n);
}

// A word that is never answered (refused by the queue) must not stop the
// repetition: the next tick sends it again.
void queueTestWord(uint32_t word) {
    appendValue(word);
    LastCommandCode = kCmdTestWord;
    if (QueueCommand(LastCommandCode, kCommonRepeats, kReplyTimeoutMs) != QueueResult::Queued)
        TestWordReady = 1;
}

// setup_test: the word from the panel's 18 switches, sent.
void sendTestWordFromPanel(int panel) {
    TestWordReady = 0;
    int outputs[kTestOutputs];
    int indicators[kTestSignals];
    for (int i = 0; i < kTestOutputs; ++i)
        outputs[i] = runtime().getInt(panel, kTestFirstOutputSwitch + i);
    for (int i = 0; i < kTestSignals; ++i)
        indicators[i] = runtime().getInt(panel, kTestFirstSignalSwitch + i);
    const uint32_t word = buildTestWord(TestWord, outputs, indicators);
    TestWord = word;
    queueTestWord(word);
}

void showTestWord(int panel, uint32_t word) {
    for (int i = 0; i < kTestInputs; ++i)
        runtime().setValue(panel, kTestFirstInputLamp + i,
                           bit(word, kTestFirstInputBit + i) ? 0 : 1);
    for (int i = 0; i < kTestOutputs; ++i)
        runtime().setValue(panel, kTestFirstOutputLamp + i, bit(word, i) ? 0 : 1);
    for (int i = 0; i < kTestSignals; ++i)
        runtime().setValue(panel, kTestFirstSignalLamp + i,
                           bit(word, kTestFirstSignalBit + i) ? 1 : 0);
}

}  // namespace

uint32_t buildTestWord(uint32_t word, const int (&outputs)[12], const int (&indicators)[6]) {
    for (int i = 0; i < kTestOutputs; ++i) setBit(word, i, outputs[i] == 0);
    for (int i = 0; i < kTestSignals; ++i)
        setBit(word, kTestFirstSignalBit + i, (indicators[i] & 1) != 0);
    return word;
}

void pollTestWord() {
    if (TestPollingStopped != 0 || TestWordReady != 1) return;
    TestWordReady = 0;
    queueTestWord(TestWord);
}

void handleTestWordAnswer() {
    if (TestPollingStopped != 0) return;
    uint32_t word = 0;
    TakeFromResponse(&word, sizeof word);
    TestWord = word;
    const auto panel = testPanel.load();
    if (panel > 0) showTestWord(panel, word);
    TestWordReady = 1;
}

void testWordAnswerShort() {
    if (TestPollingStopped == 0) TestWordReady = 1;
}

int test_wirak(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    if (testPanel > 0) {
        runtime().showPanel(testPanel);
        return 0;
    }
    const int panel = runtime().loadPanel(kTestPanelName);
    if (panel < 0) return -1;
    testPanel = panel;
    runtime().showPanel(panel);
    return 0;
}

int Test_wewy(int panel, int control, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    if (runtime().getInt(panel, control) == 0) {
        TestPollingStopped = 1;
        return 0;
    }
    TestPollingStopped = 0;
    LinkSuspended = 0;
    sendTestWordFromPanel(panel);
    return 0;
}

int setup_test(int panel, int, UiEvent event, int, int) {
    if (event != UiEvent::ValueChanged) return 0;
    sendTestWordFromPanel(panel);
    return 0;
}

int exit_test(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    const auto panel = testPanel.exchange(-1);
    if (panel > 0) runtime().discardPanel(panel);
    TestPollingStopped = 1;
    return 0;
}

void stopTestOnLinkLoss() {
    TestPollingStopped = 1;
    const auto panel = testPanel.load();
    if (panel > 0) runtime().setValue(panel, kTestOnOff, 0);
}

void resetTestToStartup() {
    TestPollingStopped = 1;
    TestWordReady = 0;
    TestWord = 0;
}

}  // namespace wirak
