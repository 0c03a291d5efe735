#include "search/reply_wait.h"

#include "engine/flags.h"
#include "engine/halfduplex.h"
#include "platform/sleep.h"

namespace wirak {

namespace {

bool lineIdle() {
    return commandQueueCount() == 0 && !executionThreadsRunning();
}

// The reply flags are set before the exchange's thread ends, so the line seen
// idle first and reply-done still clear means it will not come.
template <class Done>
void waitUntil(Done done, uint32_t stepMs) {
    for (;;) {
        const bool idle = lineIdle();
        if (done()) return;
        if (idle) {
            ReplyFailed = 1;
            markReplyDone();
            return;
        }
        waitForExchangeProgress(stepMs);
    }
}

}  // namespace

void waitForEmptyQueue(uint32_t stepMs) {
    while (commandQueueCount() != 0) waitForExchangeProgress(stepMs);
}

void waitForIdleLine(uint32_t stepMs) {
    while (!lineIdle()) waitForExchangeProgress(stepMs);
}

void waitForReplyDone(uint32_t stepMs) {
    waitUntil([] { return ReplyDone != 0; }, stepMs);
}

void waitForExchangeEnd(uint32_t stepMs) {
    waitUntil([] { return commandQueueCount() == 0 && ReplyDone != 0; }, stepMs);
}

}  // namespace wirak
