// DispatchResponse and the status reply, fed with answers placed in the receive
// buffer as the execution thread leaves them (cursor at the first payload byte).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/codes.h"
#include "engine/flags.h"
#include "engine/recording_operator.h"
#include "link/READER.h"
#include "protocol/dispatch.h"
#include "protocol/status.h"
#include "shell/features.h"
#include "support/hex.h"

using namespace wirak;
using namespace wirak::test;

namespace {

const char* const kWrongCode = "Odebrano odpowiedź z błędnym kodem !!!\n";
const char* const kResetText = "Odebrano odpowiedź z kodem RESET_WIR !!!\n";

class Dispatch : public ::testing::Test {
  protected:
    // Each case starts from the state of a fresh process and takes back the
    // handlers and actions it registered (they hold on to the case's locals).
    void SetUp() override {
        setOperatorInterface(&op);
        ReplyDone = 0;
        ReplyWaitMode = 0;
        ResponseSeen = 0;
    }
    void TearDown() override {
        resetResponseHandlers();
        clearStatusActions();
        setOperatorInterface(nullptr);
    }

    // An accepted answer: code and payload in the buffer, cursor at the payload.
    void answer(uint8_t code, const Bytes& payload = {}) {
        ASC1_receive_bufor[0] = static_cast<uint8_t>(payload.size() + 1);
        ASC1_receive_bufor[1] = code;
        if (!payload.empty()) std::memcpy(ASC1_receive_bufor + 2, payload.data(), payload.size());
        setResponseCursor(2);
        DispatchResponse(code);
    }

    RecordingOperator op;
};

// The handler the program's features declare for a code (none when no feature
// owns it): what a caller waiting for the answer gets is part of it.
ResponseHandler programHandler(uint8_t code) {
    for (const FeatureModule* f : programFeatures())
        for (const auto& [c, h] : f->responseHandlers)
            if (c == code) return h;
    return {};
}

// A counting handler in place of a feature's, treated as the feature declares it.
ResponseHandler standIn(uint8_t code, std::function<void()> handle, size_t need = 0,
                        std::function<void()> whenShort = {}) {
    return ResponseHandler(std::move(handle), needs(need), std::move(whenShort),
                           programHandler(code).waited);
}

}  // namespace

TEST_F(Dispatch, StatusFlags0x28ShowLocalControlBankTwoAndLeaveThePositionAlone) {
    answer(kCmdStatus, hex("00 5A 28"));
    EXPECT_EQ(op.get(op.activity), true);
    EXPECT_EQ(op.get(op.switchState), std::nullopt);
    EXPECT_EQ(op.get(op.controlMode), ControlMode::Local);
    EXPECT_EQ(op.get(op.trip), TripState::NotTripped);
    EXPECT_EQ(op.get(op.activeBank), 2);
    EXPECT_EQ(op.get(op.activeBankLocked), false);
    EXPECT_TRUE(op.shown().empty());
    EXPECT_EQ(ResponseSeen, 0u);
    EXPECT_EQ(unitSecondByte, 0x5A);
}

TEST_F(Dispatch, StatusFlagsDriveEveryIndicatorBitByBit) {
    struct Case {
        uint8_t flags;
        SwitchState position;
        ControlMode mode;
        TripState trip;
        int bank;
        bool locked;
    };
    constexpr auto kRemote = ControlMode::Remote;
    const Case cases[] = {
        {0x07, SwitchState::Faulty, kRemote, TripState::NotTripped, 1,
         false},  // bit 2 wins over bits 0 and 1
        {0x03, SwitchState::Closed, kRemote, TripState::NotTripped, 1,
         false},  // bit 0 wins over bit 1
        {0x02, SwitchState::Open, kRemote, TripState::NotTripped, 1, false},  //
        {0x51, SwitchState::Closed, kRemote, TripState::Tripped, 1,
         true},  // bit 4 and the locked bank
    };
    for (const Case& c : cases) {
        answer(kCmdStatus, Bytes{0, 0, c.flags});
        EXPECT_EQ(op.get(op.switchState), c.position) << int(c.flags);
        EXPECT_EQ(op.get(op.controlMode), c.mode) << int(c.flags);
        EXPECT_EQ(op.get(op.trip), c.trip) << int(c.flags);
        EXPECT_EQ(op.get(op.activeBank), c.bank) << int(c.flags);
        EXPECT_EQ(op.get(op.activeBankLocked), c.locked) << int(c.flags);
    }
}

TEST_F(Dispatch, StatusErrorCodesAreExplainedWhenTheProgramKnowsThem) {
    std::vector<int> errorsActedOn;
    registerUnitErrorAction([&](uint8_t code) { errorsActedOn.push_back(code); });

    answer(kCmdStatus, Bytes{235, 0, 0});
    ASSERT_EQ(op.shown().size(), 1u);
    EXPECT_EQ(op.shown()[0].title, "komunikat - Wirak -");
    EXPECT_EQ(op.shown()[0].text, "Błąd odczytu danych \n- ADC - !!!");
    EXPECT_EQ(ResponseSeen, 1u);

    ResponseSeen = 0;
    answer(kCmdStatus, Bytes{101, 0, 0});  // not explained: nothing shown, still seen
    EXPECT_EQ(op.shown().size(), 1u);
    EXPECT_EQ(ResponseSeen, 1u);

    answer(kCmdStatus, Bytes{106, 0, 0});
    EXPECT_EQ(op.shown().back().text, "Bład odczytu / zapisu danych \n    - SERWISOWYCH - !!!");
    EXPECT_EQ(errorsActedOn, (std::vector<int>{235, 106}));  // explained codes only
    EXPECT_EQ(unitErrorCode, 106);
}

TEST_F(Dispatch, TheFirstStatusReplyAfterAUnitChangeEmptiesTheListsOnce) {
    int resets = 0;
    registerFreshConnectionReset([&] { ++resets; });
    FreshConnection = 1;
    answer(kCmdStatus, Bytes{0, 0, 0});
    answer(kCmdStatus, Bytes{0, 0, 0});
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(FreshConnection, 0);
}

TEST_F(Dispatch, CodesWithoutAHandlerAreShownAsWrongAndReleaseAWaitingCaller) {
    // 0x11 answers a search; 0x06 belongs to the event register, not built here;
    // 0x2A and 0 are no codes of the protocol.
    for (uint8_t code : {kRespSearch, kCmdReadEvent, uint8_t{0x2A}, uint8_t{0x00}}) {
        ReplyDone = 0;
        answer(code);
        EXPECT_EQ(ReplyDone, 1u) << int(code);
        EXPECT_EQ(op.shown().back().title, "RS232 Komunikat");
        EXPECT_EQ(op.shown().back().text, kWrongCode);
    }
    EXPECT_EQ(op.countText(kWrongCode), 4);
}

TEST_F(Dispatch, ReplyWaitModeKeepsAnswerOneAwayFromTheMainPanel) {
    int settingsShown = 0;
    registerResponseHandler(kCmdReadSettings, standIn(kCmdReadSettings, [&] { ++settingsShown; }));

    ReplyWaitMode = 1;
    answer(kCmdReadSettings, Bytes(58));
    EXPECT_EQ(settingsShown, 0);
    EXPECT_EQ(ReplyDone, 1u);

    ReplyWaitMode = 0;
    ReplyDone = 0;
    answer(kCmdReadSettings, Bytes(58));
    EXPECT_EQ(settingsShown, 1);
    EXPECT_EQ(ReplyDone, 0u);
    EXPECT_TRUE(op.shown().empty());
}

TEST_F(Dispatch, TheResetAnswerIsShownOnlyOutsideReplyWaitMode) {
    registerResponseHandler(kCmdFirmwareRestart, programHandler(kCmdFirmwareRestart));
    answer(kCmdFirmwareRestart);
    EXPECT_EQ(op.countText(kResetText), 1);
    EXPECT_EQ(ReplyDone, 1u);

    ReplyWaitMode = 1;
    ReplyDone = 0;
    answer(kCmdFirmwareRestart);
    EXPECT_EQ(op.countText(kResetText), 1);
    EXPECT_EQ(ReplyDone, 1u);
}

TEST_F(Dispatch, FirmwareAnswersReachTheirHandlerAndAlwaysReleaseTheCaller) {
    uint8_t result = 0;
    registerResponseHandler(kRespFirmwareStep,
                            standIn(kRespFirmwareStep, [&] { TakeFromResponse(&result, 1); }));
    answer(kRespFirmwareStep, hex("07 01 02 03 04"));
    EXPECT_EQ(result, 7);
    EXPECT_EQ(ReplyDone, 1u);

    registerResponseHandler(kCmdFirmwareCheck, programHandler(kCmdFirmwareCheck));
    ReplyDone = 0;
    answer(kCmdFirmwareCheck);  // nothing whole to judge: still no wrong-code message
    EXPECT_EQ(ReplyDone, 1u);
    EXPECT_TRUE(op.shown().empty());
}

TEST_F(Dispatch, BuiltInAnswersAndTheRejectedCode) {
    answer(kCmdSetActiveBank, Bytes{2});
    EXPECT_EQ(op.get(op.activeBank), 2);
    EXPECT_EQ(ResponseSeen, 1u);

    ResponseSeen = 0;
    answer(kCmdSetClock);
    EXPECT_EQ(ResponseSeen, 1u);

    ResponseSeen = 0;
    answer(kRespRejected);
    EXPECT_EQ(ResponseSeen, 0u);
    EXPECT_EQ(ReplyDone, 0u);
    EXPECT_TRUE(op.shown().empty());
}

TEST_F(Dispatch, ARegisteredHandlerReadsItsPayloadInWireOrder) {
    uint16_t first = 0;
    uint8_t second = 0;
    registerResponseHandler(kCmdLinkStatistics, [&] {
        TakeFromResponse(&first, 2);
        TakeFromResponse(&second, 1);
    });
    answer(kCmdLinkStatistics, hex("34 12 56"));
    EXPECT_EQ(first, 0x1234);
    EXPECT_EQ(second, 0x56);
    EXPECT_TRUE(op.shown().empty());
}

TEST_F(Dispatch, AShortAnswerNeverReachesItsHandlerAndAWaitingCallerTakesItAsNotAnswered) {
    int handled = 0, givenBack = 0;
    registerResponseHandler(kRespFirmwareStep,
                            standIn(
                                kRespFirmwareStep, [&] { ++handled; }, 5, [&] { ++givenBack; }));
    registerResponseHandler(kCmdReadSettings,
                            standIn(
                                kCmdReadSettings, [&] { ++handled; }, 70, [&] { ++givenBack; }));
    struct Case {
        uint8_t code;
        bool replyWait;
        size_t payload;
        bool whole;
    };
    const Case cases[] = {
        {kRespFirmwareStep, true, 5, true},  {kRespFirmwareStep, true, 4, false},
        {kCmdReadSettings, false, 70, true}, {kCmdReadSettings, false, 69, false},
        {kCmdReadSettings, true, 69, false}, {kCmdReadSettings, true, 70, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.payload));
        handled = givenBack = 0;
        ReplyWaitMode = c.replyWait ? 1 : 0;
        ReplyDone = ReplyFailed = ReplyShort = 0;
        answer(c.code, Bytes(c.payload, 0));
        // In reply-wait mode the caller reads an answer 1 itself.
        const bool byHandler = !(c.replyWait && c.code == kCmdReadSettings);
        EXPECT_EQ(handled, c.whole && byHandler ? 1 : 0);
        EXPECT_EQ(givenBack, !c.whole && byHandler ? 1 : 0);
        if (c.replyWait) {
            EXPECT_EQ(ReplyDone, 1u);
            EXPECT_EQ(ReplyFailed, c.whole ? 0u : 1u);
            EXPECT_EQ(ReplyShort, c.whole ? 0u : 1u);
        }
        EXPECT_TRUE(op.shown().empty());
    }
}
