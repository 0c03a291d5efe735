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
// older than its wait costs that waiter one more look.
Event& progressSignal() {
    static Event signal(EventReset::Auto);
    return signal;
}

}  // namespace

void markReplyDone() {
    ReplyDone = 1;
    progressSignal().set();
}

void signalExchangeProgress() {
    progressSignal().set();
}

void waitForExchangeProgress(uint32_t timeoutMs) {
    progressSignal().wait(timeoutMs);
}

}  // namespace wirak
