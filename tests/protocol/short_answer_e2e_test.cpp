// Answers shorter than their layout, from a scripted unit behind a pty: the
// program reads an answer only as far as it goes. A short answer shows nothing,
// queues no follow-up, and the link trace names it with its length and what it
// would have needed (length-byte units, as the RX lines count).

#include <cstring>
#include <fstream>
#include <map>

#include "device/measurements.h"
#include "engine/pty_peer.h"
#include "link/READER.h"
#include "link/trace_tap.h"
#include "search/search_state.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/hex.h"
#include "trace/link_trace.h"
#include "trace/trace_feature.h"
#include "ui/measurement_panel.h"
#include "ui/search_panel.h"

using namespace wirak;
using namespace wirak::test;

namespace {

void putFloat(Bytes& b, float v) {
    uint8_t raw[4];
    std::memcpy(raw, &v, 4);
    b.insert(b.end(), raw, raw + 4);
}

// A variant-4 settings answer: the 60-byte record with I> as given, then the name.
Bytes settingsPayload(float overcurrent, const std::string& name) {
    Bytes p;
    for (float v : {1.0f, overcurrent, 300.0f, 20.0f, 1.0f, 0.1f, 0.5f, 2.0f}) putFloat(p, v);
    p.push_back(4);  // variant
    p.push_back(1);  // bank
    p.push_back(1);  // active bank
    for (float v : {100.0f, 0.2f, 120.0f, 0.0f, 150.0f, 30.0f}) putFloat(p, v);
    p.push_back(0);  // direction
    std::string padded = name;
    padded.resize(10, '\0');
    p.insert(p.end(), padded.begin(), padded.end());
    return p;
}

Bytes truncated(Bytes b, size_t n) {
    b.resize(n);
    return b;
}

class ShortAnswers : public ShellOnSim {
  protected:
    void TearDown() override {
        operatorHand.setAutoAnswerMessages(true);
        while (operatorHand.hasWaitingPopup()) operatorHand.answer({});
        for (int dialog : runtime().progressDialogs()) runtime().operatorAbortProgress(dialog);
        until([] { return runtime().progressDialogs().empty() && ReplyWaitMode == 0; });
        ShellOnSim::TearDown();
        peer.reset();
        linkTrace().closeFile();
        setTracing(false);
        std::remove(file.c_str());
    }

    // The program on port 5 with the trace file, its unit answering as `answers`
    // says: by unit and code, a payload (answered every time) or none (silence).
    void start(int unit) {
        peer = std::make_unique<PtyPeer>(5);
        peer->setScript([this](const SeenFrame& f, size_t) -> std::vector<Reply> {
            std::lock_guard lock(mutex);
            const auto it = answers.find({f.address, f.code});
            if (it == answers.end()) return {};
            return {{unitFrame(f.address, f.code, it->second), 30}};
        });
        std::string error;
        ASSERT_TRUE(startTraceFile(file, &error)) << error;
        startProgram(5, unit);
    }
    void answer(uint8_t unit, uint8_t code, Bytes payload) {
        std::lock_guard lock(mutex);
        answers[{unit, code}] = std::move(payload);
    }

    size_t requests(uint8_t code) {
        size_t n = 0;
        for (const SeenFrame& f : peer->frames()) n += f.code == code;
        return n;
    }
    bool traced(const std::string& part) {
        std::ifstream in(file);
        for (std::string s; std::getline(in, s);)
            if (s.find(part) != std::string::npos) return true;
        return false;
    }
    // Exchanges queued before now have ended: the poll has asked for the status
    // three times more.
    void pollGoesOn() {
        const size_t polls = requests(0x0E);
        ASSERT_TRUE(until([&] { return requests(0x0E) >= polls + 3; }));
    }
    bool act(long long event) { return event > 0 && runtime().waitForEvent(event, kLong); }

    std::unique_ptr<PtyPeer> peer;
    std::mutex mutex;  // guards answers; written by the test, read by the peer thread
    std::map<std::pair<uint8_t, uint8_t>, Bytes> answers;
    std::string file = "/tmp/wirak-short-" + std::to_string(::getpid()) + ".txt";
};

}  // namespace

TEST_F(ShortAnswers, ASettingsAnswerWithoutTheNameShowsNothingAndAsksNoServiceRecord) {
    answer(5, 0x01, settingsPayload(55.0f, "Slup 7"));
    answer(5, 0x0E, {0, 0, 0});
    start(5);
    ASSERT_TRUE(until([&] { return showsUnit("Slup 7"); }));
    EXPECT_DOUBLE_EQ(value(kMainOvercurrent), 55.0);

    // With the service panel open an answer 1 is followed by a service read.
    answer(5, 0x0B, Bytes(46, 0));
    ASSERT_TRUE(act(operatorHand.press("Wrakl_v01.service")));
    ASSERT_TRUE(until([&] { return requests(0x0B) >= 1; }));
    pollGoesOn();
    const size_t serviceReads = requests(0x0B);
    const size_t reads = requests(0x01);

    // The record of another I>, cut off before the name.
    answer(5, 0x01, truncated(settingsPayload(77.0f, "Obcy"), 60));
    ASSERT_TRUE(act(operatorHand.press("Wrakl_v01.readBank1")));
    ASSERT_TRUE(until([&] { return requests(0x01) > reads && !dimmed(kMainOvercurrent); }));
    pollGoesOn();
    EXPECT_DOUBLE_EQ(value(kMainOvercurrent), 55.0) << "nothing of the short record is shown";
    EXPECT_EQ(text(kMainName), "Slup 7");
    EXPECT_EQ(requests(0x0B), serviceReads) << "no service read follows a short answer";
    EXPECT_TRUE(traced("EV short answer code 0x01 len 61 need 71"));
}

TEST_F(ShortAnswers, AMeasurementAnswerShortOfItsVariantsLayoutShowsNoValue) {
    answer(5, 0x01, settingsPayload(55.0f, "Slup 7"));
    answer(5, 0x0E, {0, 0, 0});
    start(5);
    ASSERT_TRUE(until([&] { return showsUnit("Slup 7"); }));

    // A variant-4 unit sends 60 bytes; this one sends the first two values only.
    Bytes two;
    putFloat(two, 230.5f);
    putFloat(two, 231.5f);
    answer(5, 0x09, two);
    ASSERT_TRUE(act(operatorHand.press("Wrakl_v01.measurements")));
    ASSERT_TRUE(until([&] { return requests(0x09) >= 2; })) << "the reader goes on asking";
    pollGoesOn();
    for (int control : kPomV) EXPECT_EQ(runtime().getValue(measurementPanel, control), 0.0);
    EXPECT_EQ(measurementRecord.V1, 0.0f);
    EXPECT_TRUE(traced("EV short answer code 0x09 len 9 need 61"));

    // A whole answer is shown as before.
    Bytes whole = two;
    whole.resize(60, 0);
    answer(5, 0x09, whole);
    ASSERT_TRUE(until([&] { return runtime().getValue(measurementPanel, kPomV1) == 230.5; }));
}

TEST_F(ShortAnswers, AnIdentificationTooShortForANameIsNotListedByTheSearch) {
    // Unit 0 answers without its name, unit 1 whole; the search starts on unit 1.
    answer(0, 0x01, truncated(settingsPayload(55.0f, "Zero"), 60));
    answer(1, 0x01, settingsPayload(55.0f, "Jeden"));
    answer(1, 0x0E, {0, 0, 0});
    start(1);
    ASSERT_TRUE(until([&] { return showsUnit("Jeden"); }));
    ASSERT_TRUE(act(operatorHand.press("Wrakl_v01.search")));
    ASSERT_TRUE(until([] { return searchPanel > 0; }));

    ASSERT_TRUE(operatorHand.press("Szukaj.rs485") > 0);
    ASSERT_TRUE(until([] { return ReplyWaitMode != 0 && adres_urzadzenia > 1; }));
    ASSERT_EQ(operatorHand.abortProgress(), 0);
    ASSERT_TRUE(until([] { return ReplyWaitMode == 0 && runtime().progressDialogs().empty(); }));

    EXPECT_TRUE(traced("EV short answer code 0x01 len 61 need 71"));
    ASSERT_EQ(FoundCount.load(), 1) << "unit 0 gave no name to list";
    EXPECT_EQ(FoundUnits[0].address, 1);
    EXPECT_EQ(runtime().controlSnapshot(searchPanel, kSearchFirstUnit).onText, "Kelm nr 1.\nJeden");
}
