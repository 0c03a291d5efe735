// A converter pulled out during each of the long operations that have the line
// to themselves (a firmware update, a flash check, a search): once the operator
// has given the port up, the main panel shows no link at once and a switch order
// is refused with its message, as after a pull while the program only polls.

#include "device/switch_control.h"
#include "engine/halfduplex.h"
#include "search/search_state.h"
#include "tests/firmware/flash_fixture.h"
#include "ui/search_panel.h"

using namespace wirak;
using namespace wirak::test;
using namespace std::chrono_literals;

namespace {

struct LongOperation {
    const char* name;
    sim::LineKind line;
    uint8_t code;  // a request of the operation on the line; once five went, the plug comes out
};

std::ostream& operator<<(std::ostream& out, const LongOperation& c) {
    return out << c.name;
}

class PortClosedDuring : public FlashOnSim, public ::testing::WithParamInterface<LongOperation> {
  protected:
    // The operation started; the event of the operator's press, or 0 for the
    // search, whose end is its dialog gone.
    long long start(const LongOperation& c) {
        const std::vector<uint8_t> image = before(kFlashBase, 60 * 128);
        if (c.code == 0x65)
            return pressWithFile("Wrakl_v01.firmware", hexFile(kFlashBase + 0x10000, image));
        if (c.code == 0x66)
            return pressWithFile("Wrakl_v01.verifyFlash", hexFile(kFlashBase, image));
        EXPECT_TRUE(finished(press("Wrakl_v01.search"), kLong));
        press("Szukaj.radio");
        return 0;
    }
    bool ended(long long event) {
        if (event != 0) return runtime().waitForEvent(event, 0ms);
        return runtime().progressDialogs().empty() && ReplyWaitMode == 0 &&
               runtime().waitUntilIdle(0ms);
    }
    // Answers every box as it comes (OK, and Cancel on the port question) until `done`.
    bool answerBoxesUntil(const std::function<bool()>& done) {
        return until(
            [&] {
                if (operatorHand.hasWaitingPopup()) operatorHand.answer({false, ""});
                return done();
            },
            kVeryLong);
    }
    // What the main panel shows of the link: lamp, quality, control mode, status line.
    std::string linkShown() {
        const std::string source = text(kMainSettingsSource);
        return "lamp " + std::to_string(int(value(kMainCommLed))) + ", quality " +
               std::to_string(int(value(kMainLinkQuality))) + ", mode " +
               std::to_string(int(value(kMainControlMode))) +
               (source.find(", brak łączności od ") != std::string::npos ? ", lost" : "");
    }
    std::string boxes() {
        std::string all;
        for (const auto& p : operatorHand.popups())
            all += "\n" + p.request.title + ": " + p.request.text;
        return all;
    }
    std::string lastText(const std::string& title) {
        std::string found;
        for (const auto& p : operatorHand.popups())
            if (p.request.title == title) found = p.request.text;
        return found;
    }
};

}  // namespace

TEST_P(PortClosedDuring, TheMainPanelShowsNoLinkAtOnceAndASwitchOrderIsRefused) {
    const LongOperation& c = GetParam();
    connect(c.line);
    ASSERT_TRUE(until([&] { return linkShown() == "lamp 1, quality 10, mode 2"; })) << linkShown();
    const uint32_t closesBefore = engineStats().emergencyCloses;

    const size_t requestsBefore = received(c.code);
    const long long event = start(c);
    ASSERT_TRUE(until([&] { return received(c.code) >= requestsBefore + 5; }, kVeryLong))
        << received(c.code) << boxes();
    operatorHand.setAutoAnswerMessages(false);
    sim->unplug();

    // The moment the port is closed, the panel says the link is gone.
    ASSERT_TRUE(answerBoxesUntil([&] { return engineStats().emergencyCloses > closesBefore; }));
    EXPECT_EQ(PortOpen.load(), 0u);
    EXPECT_EQ(linkShown(), "lamp 0, quality 0, mode 3, lost");

    // And so it stays once the operation has ended.
    ASSERT_TRUE(answerBoxesUntil([&] { return ended(event); }));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(linkShown(), "lamp 0, quality 0, mode 3, lost");
    operatorHand.setAutoAnswerMessages(true);
    ASSERT_TRUE(finished(press("Wrakl_v01.openOrder"), kLong));
    ASSERT_TRUE(finished(press("Wrakl_v01.execute"), kLong));
    EXPECT_EQ(lastText("komunikat - Wirak -"), kSwitchRefusedNoLink);
    EXPECT_EQ(received(0x15), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Pull, PortClosedDuring,
    ::testing::Values(LongOperation{"AFirmwareUpdate", sim::LineKind::rs485, 0x65},
                      LongOperation{"AFlashCheck", sim::LineKind::rs485, 0x66},
                      LongOperation{"ARadioSearch", sim::LineKind::radio, 0x12}),
    [](const auto& info) { return std::string(info.param.name); });
