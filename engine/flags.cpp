#include "engine/flags.h"

#include "platform/event.h"

namespace wirak {

std::atomic<uint32_t> PortOpen{0};
std::atomic<uint32_t> MessageBoxOpen{0};
std::atomic<uint8_t> FreshConnection{0};
std::atomic<uint32_t> ReplyWaitMode{0};
std::atomic<uint32_t> ReplyDone{0};
std::atomic<uint32_t> ReplyFailed{0};
std::atomic<uint32_t> ResponseSeen{0};
std::atomic<uint32_t> DispatcherBusy{0};
std::atomic<uint32_t> LastDispatcher{0};
std::atomic<uint8_t> LastCommandCode{0};
std::atomic<uint32_t> CrcErrorSnapshot{0};
std::atomic<uint32_t> BytesHeard{0};
std::atomic<uint32_t> SilentWaitsCostTries{0};

namespace {

// Auto-reset: one waiter at a time (the user-interface thread), and a signal
// that came for a reply-done already cleared costs that waiter one more look.
Event& replyDoneSignal() {
    static Event signal(EventReset::Auto);
    return signal;
}

}  // namespace

void markReplyDone() {
    ReplyDone = 1;
    replyDoneSignal().set();
}

void waitForReplyDoneSignal(uint32_t timeoutMs) {
    replyDoneSignal().wait(timeoutMs);
}

}  // namespace wirak
