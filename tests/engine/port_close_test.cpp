// A port closed while an exchange is still under way: the exchange ends, its
// slot is given back and its thread runs out, whatever is left of the queue.
#include <gtest/gtest.h>

#include <atomic>

#include "engine/codes.h"
#include "engine/engine_fixture.h"
#include "platform/event.h"

using namespace wirak;
using namespace wirak::test;

namespace {

const std::string kQueueMutexGone =
    "Nieznany blad przy dostępie do Mutex'a dla kolejki portu RS232";

class PortClosedUnderAnExchange : public EngineOnPty {
  protected:
    void SetUp() override {
        EngineOnPty::SetUp();
        // Counted, not kept: a thread that spun on a vanished queue would report
        // without end.
        setErrorMessageSink([this](const std::string&, const std::string& text) {
            if (text.find(kQueueMutexGone) != std::string::npos)
                ++queueMutexGone;
            else
                ++otherReports;
        });
    }
    std::atomic<uint64_t> queueMutexGone{0};
    std::atomic<uint64_t> otherReports{0};
};

}  // namespace

TEST_F(PortClosedUnderAnExchange, TheQueueMutexGoingWithThePortStillFreesTheSlotAndEndsTheThread) {
    // The answer's handler is still at work when the operator closes the port,
    // so the queue mutex is closed under the exchange.
    Event release(EventReset::Manual);
    std::atomic<int> handling{0};
    registerResponseHandler(kCmdStatus, [&] {
        ++handling;
        release.wait(60000);
    });
    peer->setScript([](const SeenFrame& f, size_t) {
        return std::vector<Reply>{{answerFrame(f.code, Bytes{0, 0, 0})}};
    });
    ASSERT_EQ(QueueCommand(kCmdStatus, kCommonRepeats, 300), QueueResult::Queued);
    ASSERT_TRUE(op.waitFor([&] { return handling == 1; }));

    ASSERT_TRUE(CloseCommPort());
    PortOpen = 0;
    release.set();

    ASSERT_TRUE(op.waitFor([&] { return !executionThreadsRunning() || queueMutexGone > 1000; }));
    EXPECT_FALSE(executionThreadsRunning());
    EXPECT_EQ(commandQueueCount(), 0u);
    // Each look at the vanished queue is reported once: freeing the slot and
    // looking for the next one.
    EXPECT_LE(queueMutexGone, 2u);
    EXPECT_EQ(otherReports, 0u);
    EXPECT_EQ(peer->frameCount(), 1u);
}
