// The device search waits for its answers itself (reply-wait mode): each wait
// goes on the moment the engine has handled the answer or freed the line, not
// at its next look, so no number loses the rest of a look's step.

#include <chrono>

#include "engine/codes.h"
#include "engine/engine_fixture.h"
#include "search/reply_wait.h"

using namespace wirak;
using namespace wirak::test;

namespace {

// Far longer than any exchange here: a wait that only looked every step would
// take at least one whole step.
constexpr uint32_t kLookMs = 5000;
constexpr auto kWellWithinALook = std::chrono::milliseconds(kLookMs / 2);

class SearchWaits : public EngineOnPty {
  protected:
    void SetUp() override {
        EngineOnPty::SetUp();
        // An answer that ends the waiting caller's wait, as the search's own do.
        registerResponseHandler(kRespFirmwareStep,
                                ResponseHandler([] {}, needs(0), {}, WaitedAnswer::EndsWait));
        peer->setScript([](const SeenFrame&, size_t) {
            return std::vector<Reply>{{answerFrame(kRespFirmwareStep, Bytes{1, 0, 0, 0, 0})}};
        });
        ReplyWaitMode = 1;
    }

    void queueExchange() {
        ReplyDone = 0;
        ReplyFailed = 0;
        ASSERT_EQ(QueueCommandEx(kCmdFirmwareStep, kRespFirmwareStep, 1, 1, 410),
                  QueueResult::Queued);
    }

    template <class Wait>
    std::chrono::steady_clock::duration timed(Wait wait) {
        const auto t0 = std::chrono::steady_clock::now();
        wait();
        return std::chrono::steady_clock::now() - t0;
    }
};

}  // namespace

TEST_F(SearchWaits, EachWaitGoesOnWhenTheEngineIsDoneNotAtItsNextLook) {
    struct Case {
        const char* name;
        void (*wait)(uint32_t);
    };
    const Case cases[] = {{"reply done", waitForReplyDone},
                          {"exchange end", waitForExchangeEnd},
                          {"empty queue", waitForEmptyQueue},
                          {"idle line", waitForIdleLine}};
    for (const Case& c : cases) {
        queueExchange();
        EXPECT_LT(timed([&] { c.wait(kLookMs); }), kWellWithinALook) << c.name;
        waitIdle();
        EXPECT_EQ(ReplyFailed, 0u) << c.name;
        EXPECT_EQ(ReplyDone, 1u) << c.name << ": the answer came and was handled";
    }
}
