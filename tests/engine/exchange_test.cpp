// One exchange on the line: keying, retries, the silence and noise rules, Ex
// transmissions and codes, and what the operator is told when the unit is lost.
#include <gtest/gtest.h>

#include <atomic>

#include "engine/codes.h"
#include "engine/engine_fixture.h"
#include "engine/linkquality.h"
#include "engine/operator.h"
#include "engine/timing.h"

using namespace wirak;
using namespace wirak::test;

namespace {

// One keying of the radio: RTS cleared, then set again.
struct Keying {
    uint64_t clearedUs = 0;
    uint64_t setUs = 0;
};

std::vector<Keying> keyings() {
    std::vector<Keying> out;
    bool keyed = false;
    for (const LineChange& c : lineTimeline()) {
        if (!c.rts && !keyed) {
            out.push_back(Keying{c.atUs, 0});
            keyed = true;
        } else if (c.rts && keyed) {
            out.back().setUs = c.atUs;
            keyed = false;
        }
    }
    return out;
}

// Each frame went out inside its own keying: read after RTS was cleared for it
// and before the radio was keyed for the next one.
void expectOneFramePerKeying(const std::vector<SeenFrame>& frames, const std::vector<Keying>& k) {
    ASSERT_EQ(frames.size(), k.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_GE(frames[i].atUs, k[i].clearedUs) << "frame " << i;
        if (i + 1 < k.size()) {
            EXPECT_LT(frames[i].atUs, k[i + 1].clearedUs) << "frame " << i;
        }
    }
}

class Exchange : public EngineOnPty {
  protected:
    // Counts the answers that reach the dispatcher with a code.
    void countDispatches(uint8_t code) {
        registerResponseHandler(code, [this] { ++dispatched; });
    }
    std::atomic<int> dispatched{0};
};

}  // namespace

TEST_F(Exchange, ASilentUnitIsSentTheFrame21TimesAndTheRadioIsBlamed) {
    countDispatches(kCmdStatus);
    ASSERT_EQ(QueueCommand(kCmdStatus, kCommonRepeats, 100), QueueResult::Queued);
    ASSERT_TRUE(runOutSilentWaits([&] { return op.countText(kRadioOffText) > 0; }));
    waitIdle();
    peer->waitQuiet();

    const auto frames = peer->frames();
    ASSERT_EQ(frames.size(), 21u);
    for (const SeenFrame& f : frames) {
        EXPECT_EQ(f.code, kCmdStatus);
        EXPECT_EQ(f.address, kUnit);
        EXPECT_EQ(f.length, 19u);
    }
    expectOneFramePerKeying(frames, keyings());

    // 21 answer waits. The first eleven cost nothing: failures are recorded only
    // from the twelfth on, and the first five land on entries that are already 0.
    const std::vector<int> expected = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
                                       5, 5, 5, 5, 5, 4, 3, 2, 1, 0};
    EXPECT_EQ(op.get(op.quality), expected);
    // Yellow from the first silent wait on; nothing turns it green meanwhile.
    EXPECT_EQ(op.get(op.responding), std::vector<bool>(21, false));

    EXPECT_EQ(dispatched, 0);
    EXPECT_EQ(op.countText(kRadioOffText), 1);
    EXPECT_EQ(op.shown().size(), 1u);
    EXPECT_EQ(op.shown()[0].title, "RS232 Komunikat");
    EXPECT_EQ(LinkSuspended, 1u);
}

TEST_F(Exchange, NoiseCostsATryEveryWaitAndEndsWithTheNoLinkMessage) {
    peer->setScript([](const SeenFrame&, size_t) { return noise(280); });
    ASSERT_EQ(QueueCommand(kCmdStatus, kCommonRepeats, 200), QueueResult::Queued);
    // Each wait runs out once it has heard more than the five bytes of silence.
    ASSERT_TRUE(runOutWaitsUntil([&] { return op.countText(kNoiseText) > 0; },
                                 [](size_t) { return false; }, [] { return read_something > 5; }));
    waitIdle();
    peer->waitQuiet();

    EXPECT_EQ(peer->frameCount(), 10u);
    EXPECT_EQ(op.get(op.quality).back(), 0);
    // Noise is no answer either: yellow after every wait, down to 0.
    EXPECT_EQ(op.get(op.responding), std::vector<bool>(10, false));
    EXPECT_EQ(linkQualitySnapshot().count, 0u);
    EXPECT_EQ(op.countText(kRadioOffText), 0);
    EXPECT_EQ(op.countText(kCrcText), 0);
}

TEST_F(Exchange, CrcErrorsAreForgivenNineTimesAndThenEndTheLinkWithTheirOwnMessage) {
    countDispatches(kCmdStatus);
    // Channel noise ahead of each bad frame: the bad-frame event comes before the
    // synchroniser has counted the frame's own bytes, so what decides between the
    // silence and the noise rule must already have been heard.
    peer->setScript([](const SeenFrame&, size_t) {
        return std::vector<Reply>{{Bytes(8, 0x00), 40},
                                  {badCrcFrame(kCmdStatus, Bytes{0, 0, 0}), 60}};
    });
    const uint32_t crcBefore = ASC1_blad_crc32;
    ASSERT_EQ(QueueCommand(kCmdStatus, 2, 200), QueueResult::Queued);
    ASSERT_TRUE(op.waitForText(kCrcText));
    waitIdle();
    peer->waitQuiet();

    // Nine bad frames cost nothing, the tenth and eleventh take the two tries.
    EXPECT_EQ(peer->frameCount(), 11u);
    EXPECT_EQ(ASC1_blad_crc32 - crcBefore, 11u);
    EXPECT_EQ(dispatched, 0);
}

TEST_F(Exchange, AnAnswerOfCodeC9IsTreatedLikeABadCrcAndNeverDispatched) {
    countDispatches(kCmdStatus);
    peer->setScript([](const SeenFrame&, size_t) {
        return std::vector<Reply>{{answerFrame(kRespBadFrame), 60}};
    });
    const uint32_t crcBefore = ASC1_blad_crc32;
    ASSERT_EQ(QueueCommand(kCmdStatus, 1, 200), QueueResult::Queued);
    ASSERT_TRUE(op.waitForText(kNoiseText));  // heard, but no CRC error counted
    waitIdle();
    peer->waitQuiet();

    EXPECT_EQ(peer->frameCount(), 10u);
    EXPECT_EQ(ASC1_blad_crc32, crcBefore);
    EXPECT_EQ(dispatched, 0);
    EXPECT_EQ(op.countText("Odebrano odpowiedź z błędnym kodem !!!\n"), 0);
}

TEST_F(Exchange, TheRadioIsKeyedForTheTransmitTimeAndTheAnswerReachesTheDispatcher) {
    peer->setScript([](const SeenFrame&, size_t) {
        return std::vector<Reply>{{answerFrame(kCmdStatus, Bytes{0, 0, 0x28})}};
    });
    ASSERT_EQ(QueueCommand(kCmdStatus, kCommonRepeats, 300), QueueResult::Queued);
    ASSERT_TRUE(op.waitFor([&] { return op.get(op.activeBank).has_value(); }));
    waitIdle();

    const auto frames = peer->frames();
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].length, 19u);
    EXPECT_EQ(transmitTimeMs(19), 24u);
    const auto k = keyings();
    expectOneFramePerKeying(frames, k);
    ASSERT_EQ(k.size(), 1u);
    EXPECT_GE(k[0].setUs - k[0].clearedUs, 24'000u);

    EXPECT_EQ(op.get(op.activity), true);
    EXPECT_EQ(op.get(op.activeBank), 2);
    EXPECT_EQ(op.get(op.quality), std::vector<int>{6});
    EXPECT_TRUE(op.shown().empty());
    EXPECT_EQ(LinkSuspended, 0u);
}

TEST_F(Exchange, ExPutsAllItsTransmissionsOnTheLineBeforeListeningOnce) {
    peer->setScript([](const SeenFrame&, size_t index) {
        if (index < 2) return std::vector<Reply>{};
        return std::vector<Reply>{{answerFrame(kRespSearch)}};
    });
    ASSERT_EQ(QueueCommandEx(kCmdSearch, kRespSearch, 3, 1, 40), QueueResult::Queued);
    // Nobody owns answer 0x11: the dispatcher reports it as a wrong code.
    ASSERT_TRUE(op.waitForText("Odebrano odpowiedź z błędnym kodem !!!\n"));
    waitIdle();
    peer->waitQuiet();

    const auto frames = peer->frames();
    ASSERT_EQ(frames.size(), 3u);
    const auto k = keyings();
    ASSERT_EQ(k.size(), 1u);
    for (const SeenFrame& f : frames) EXPECT_GE(f.atUs, k[0].clearedUs);
    EXPECT_GE(k[0].setUs - k[0].clearedUs, 3 * uint64_t{transmitTimeMs(19)} * 1000);
    EXPECT_EQ(LinkSuspended, 0u);
}

struct WrongCodeCase {
    const char* name;
    uint8_t wrongCode;
    uint32_t repeats;
    bool rightAnswerFollows;
    const char* box;
};

// Names the case in test output.
void PrintTo(const WrongCodeCase& c, std::ostream* os) {
    *os << c.name;
}

class ExWrongCode : public Exchange, public ::testing::WithParamInterface<WrongCodeCase> {};

TEST_P(ExWrongCode, CostsATryShowsItsBoxAndListensAgainWithoutSending) {
    const WrongCodeCase c = GetParam();
    countDispatches(kCmdReadSettings);
    peer->setScript([c](const SeenFrame&, size_t index) {
        std::vector<Reply> replies{{answerFrame(c.wrongCode, Bytes{1}), 30}};
        if (index > 0 || c.rightAnswerFollows)
            replies.push_back({answerFrame(kCmdReadSettings, Bytes(58)), 200});
        return replies;
    });
    ASSERT_EQ(QueueCommandEx(kCmdReadSettings, kCmdReadSettings, 1, c.repeats, 300),
              QueueResult::Queued);
    ASSERT_TRUE(op.waitForText(c.box));
    if (c.rightAnswerFollows)
        ASSERT_TRUE(op.waitFor([&] { return dispatched == 1; }));
    else
        ASSERT_TRUE(op.waitForText(kNoiseText));  // the wrong answer was heard
    waitIdle();
    peer->waitQuiet();

    EXPECT_EQ(peer->frameCount(), 1u);
    EXPECT_EQ(op.countText(c.box), 1);
    EXPECT_EQ(dispatched, c.rightAnswerFollows ? 1 : 0);
    EXPECT_EQ(LinkSuspended, c.rightAnswerFollows ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExWrongCode,
    ::testing::Values(WrongCodeCase{"OtherFrameThenTheRightOne", kCmdReadCriteria, kCommonRepeats,
                                    true, "Odebrano inna ramke!"},
                      WrongCodeCase{"StatusWhereAnotherAnswerWasAwaited", kCmdStatus,
                                    kCommonRepeats, true, "Odebrano niespodziewany SYS_RAM!"},
                      WrongCodeCase{"TheOnlyTryGoesOnIt", kCmdReadCriteria, 1, false,
                                    "Odebrano inna ramke!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Exchange, ALateAnswerIsHeardInTheNextWait) {
    countDispatches(kCmdStatus);
    peer->setScript([](const SeenFrame&, size_t index) {
        if (index > 0) return std::vector<Reply>{};
        // After the first wait has run out and the frame has gone again.
        return std::vector<Reply>{{answerFrame(kCmdStatus), 480}};
    });
    ASSERT_EQ(QueueCommand(kCmdStatus, kCommonRepeats, 300), QueueResult::Queued);
    const uint64_t firstWait = clock.awaitWait(EngineWait::Answer);
    ASSERT_NE(firstWait, 0u);
    ASSERT_TRUE(peer->waitForFrames(1));
    clock.runOut(firstWait);
    ASSERT_TRUE(op.waitFor([&] { return dispatched == 1; }));
    waitIdle();
    peer->waitQuiet();

    EXPECT_EQ(peer->frameCount(), 2u);
    EXPECT_EQ(dispatched, 1);
    EXPECT_TRUE(op.shown().empty());
    EXPECT_EQ(LinkSuspended, 0u);
}

TEST_F(Exchange, RepeatsZeroSendsOnceAndRunsTheLossOfLinkHandling) {
    std::vector<int> steps;
    std::mutex stepsMutex;  // guards steps; written by the execution thread
    for (LinkLossStep s : {LinkLossStep::RecordUnitNumber, LinkLossStep::Undim,
                           LinkLossStep::StopReaders, LinkLossStep::MainPanel})
        registerLinkLossStep(s, [&, s] {
            std::lock_guard lock(stepsMutex);
            steps.push_back(static_cast<int>(s));
        });
    ASSERT_EQ(QueueCommand(kCmdAddressConflict, 0, 0), QueueResult::Queued);
    ASSERT_TRUE(op.waitForText(kRadioOffText));
    waitIdle();
    peer->waitQuiet();

    EXPECT_EQ(peer->frameCount(), 1u);
    EXPECT_EQ(op.get(op.quality), std::vector<int>{});  // no answer was waited for
    {
        std::lock_guard lock(stepsMutex);
        EXPECT_EQ(steps, (std::vector<int>{0, 1, 2, 3}));
    }
    EXPECT_EQ(op.get(op.activity), false);
    EXPECT_EQ(op.get(op.switchState), SwitchState::Unknown);
    EXPECT_EQ(op.get(op.controlMode), ControlMode::Unknown);
    EXPECT_EQ(op.get(op.trip), TripState::Unknown);
    EXPECT_EQ(LinkSuspended, 1u);
    EXPECT_EQ(ResponseSeen, 1u);
}

TEST_F(Exchange, BasicAndExCommandsTakeTurnsOnTheLine) {
    std::atomic<int> settings{0}, status{0};
    registerResponseHandler(kCmdReadSettings, [&] { ++settings; });
    registerResponseHandler(kCmdStatus, [&] { ++status; });
    peer->setScript([](const SeenFrame& f, size_t) {
        return std::vector<Reply>{{answerFrame(f.code, Bytes{0, 0, 0})}};
    });
    ASSERT_EQ(QueueCommand(kCmdStatus, kCommonRepeats, 300), QueueResult::Queued);
    ASSERT_EQ(QueueCommandEx(kCmdReadSettings, kCmdReadSettings, 1, kCommonRepeats, 300),
              QueueResult::Queued);
    ASSERT_EQ(QueueCommand(kCmdStatus, kCommonRepeats, 300), QueueResult::Queued);
    ASSERT_TRUE(op.waitFor([&] { return settings == 1 && status == 2; }));
    waitIdle();
    peer->waitQuiet();

    const auto frames = peer->frames();
    expectOneFramePerKeying(frames, keyings());
    EXPECT_EQ(frames.size(), 3u);
    EXPECT_EQ(commandQueueCount(), 0u);
    EXPECT_TRUE(op.shown().empty());
}

TEST_F(Exchange, AnAnswerThatArrivesAfterTheLinkWasSuspendedIsNotDispatched) {
    countDispatches(kCmdStatus);
    peer->setScript([](const SeenFrame&, size_t index) {
        if (index == 0) return std::vector<Reply>{};
        return std::vector<Reply>{{answerFrame(kCmdStatus, Bytes{0, 0, 0})}};
    });
    ASSERT_EQ(QueueCommand(kCmdStatus, kCommonRepeats, 300), QueueResult::Queued);
    const uint64_t firstWait = clock.awaitWait(EngineWait::Answer);
    ASSERT_NE(firstWait, 0u);
    ASSERT_TRUE(peer->waitForFrames(1));
    LinkSuspended = 1;  // the operator changed the unit meanwhile
    clock.runOut(firstWait);
    ASSERT_TRUE(op.waitForText(
        "Hazard czasowy, w międzyczasie nastąpiło przerwanie komunikacji.\nMożliwe wystąpienie "
        "błędu!"));
    waitIdle();
    EXPECT_EQ(dispatched, 0);
    EXPECT_EQ(op.shown()[0].title, "Błąd");
    EXPECT_EQ(op.shown()[0].icon, BoxIcon::Error);
}

struct GuardCase {
    const char* name;
    bool ex;
    uint32_t transmissions, repeats;
    size_t frames;    // what goes on the line
    const char* box;  // the Błąd box that explains it
    bool answered;    // whether the unit's answer is still listened for
};

void PrintTo(const GuardCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandGuard : public Exchange, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(CommandGuard, AnOutOfRangeCommandIsExplainedAndCutShort) {
    const GuardCase c = GetParam();
    countDispatches(kCmdStatus);
    peer->setScript([](const SeenFrame&, size_t) {
        return std::vector<Reply>{{answerFrame(kCmdStatus, Bytes{0, 0, 0})}};
    });
    const QueueResult result =
        c.ex ? QueueCommandEx(kCmdStatus, kCmdStatus, c.transmissions, c.repeats, 300)
             : QueueCommand(kCmdStatus, c.repeats, 300);
    ASSERT_EQ(result, QueueResult::Queued);
    ASSERT_TRUE(op.waitForText(c.box));
    waitIdle();
    peer->waitQuiet();

    EXPECT_EQ(peer->frameCount(), c.frames);
    EXPECT_EQ(op.shown().at(0).title, "Błąd");
    EXPECT_EQ(dispatched, c.answered ? 1 : 0);
    EXPECT_EQ(LinkSuspended, c.answered ? 0u : 1u);  // no answer awaited: the link is lost
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandGuard,
    ::testing::Values(GuardCase{"BasicMoreThan50Tries", false, 0, 51, 1,
                                "Liczba powtórzeń większa od 50!", false},
                      GuardCase{"ExMoreThan50Tries", true, 1, 60, 1,
                                "Liczba powtórzeń większa od 50 Ex!", false},
                      GuardCase{"ExMoreThan16Transmissions", true, 17, kCommonRepeats, 1,
                                "Polecenie nie przeznaczone dla wątku Ex!", true}),
    [](const auto& info) { return std::string(info.param.name); });
