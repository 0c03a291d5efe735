// The firmware update waits for each answer itself: the wait goes on the moment
// the answer has been handled, not at its next look at the flag (every 10 ms),
// which would cost a page a good part of a look.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/flags.h"
#include "firmware/FlashReProg_wait.h"

using namespace wirak;

TEST(FirmwareAnswerWait, GoesOnWhenTheAnswerIsHandledNotAtItsNextLook) {
    // A response thread that hands over each answer 1 ms after the wait has
    // taken the last one: waiting by looks, every round would cost a whole look.
    constexpr int kRounds = 100;
    ReplyDone = 0;
    std::atomic<bool> stop{false};
    std::thread responses([&] {
        for (int i = 0; i < kRounds && !stop; ++i) {
            while (ReplyDone != 0 && !stop) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            markReplyDone();
        }
    });
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) flash::awaitReply();
    const auto took = std::chrono::steady_clock::now() - t0;
    stop = true;
    responses.join();
    // By looks at least kRounds x 10 ms; woken, about kRounds x 1 ms.
    EXPECT_LT(took, std::chrono::milliseconds(kRounds * 10 * 6 / 10));
    EXPECT_EQ(ReplyDone, 0u) << "each answer is taken";
}
