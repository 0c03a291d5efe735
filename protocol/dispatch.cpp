#include "protocol/dispatch.h"

#include <array>
#include <mutex>

#include "engine/codes.h"
#include "engine/flags.h"
#include "engine/operator.h"
#include "link/READER.h"
#include "link/trace_tap.h"
#include "protocol/status.h"
#include "platform/i18n.h"

namespace wirak {

namespace {

// The set-clock answer carries nothing: it only tells the poll cycle an answer came.
void handleClockSet() {
    ResponseSeen = 1;
}

// The unit confirms the bank it now uses.
void handleActiveBankSet() {
    uint8_t bank = 0;
    TakeFromResponse(&bank, 1);
    operatorInterface().activeBankConfirmed(bank);
    ResponseSeen = 1;
}

std::array<ResponseHandler, 256> builtInHandlers() {
    std::array<ResponseHandler, 256> table{};
    table[kCmdSetClock] = {handleClockSet, needs(0)};
    table[kCmdStatus] = {handleStatusReply, needs(kStatusReplyLength)};
    table[kCmdSetActiveBank] = {handleActiveBankSet, needs(1)};
    return table;
}

// Guards handlers; written by feature modules at start-up, read by the response threads.
std::mutex handlersMutex;
std::array<ResponseHandler, 256> handlers = builtInHandlers();

ResponseHandler handlerOf(uint8_t code) {
    std::lock_guard lock(handlersMutex);
    return handlers[code];
}

// Whether the answer holds what the handler takes; a short one is traced.
bool answerHolds(uint8_t code, const ResponseHandler& handler) {
    const size_t need = handler.need ? handler.need() : 0;
    const size_t have = responsePayloadLength();
    if (have >= need) return true;
    if (tracing())
        traceEvent(TraceEvent::ShortAnswer, code, static_cast<int>(have + 1),
                   static_cast<int>(need + 1));
    return false;
}

enum class Handled { Whole, Short };

// Runs a code's handler if the answer holds what it takes, else its whenShort;
// the lock is not held while either runs.
Handled runHandler(uint8_t code, const ResponseHandler& handler) {
    if (!answerHolds(code, handler)) {
        if (handler.whenShort) handler.whenShort();
        return Handled::Short;
    }
    handler.handle();
    return Handled::Whole;
}

// A caller waiting for this answer itself cannot use it: it is released as if
// no answer had come, and told that one did. Outside reply-wait mode nobody
// waits, and the flags stay for the next caller to set.
void releaseWaiterWithShortAnswer() {
    if (!ReplyWaitMode) return;
    ReplyShort = 1;
    ReplyFailed = 1;
}

}  // namespace

std::atomic<uint32_t> ReplyShort{0};

PayloadNeed needs(size_t bytes) {
    return [bytes] { return bytes; };
}

void registerResponseHandler(uint8_t code, ResponseHandler handler) {
    std::lock_guard lock(handlersMutex);
    handlers[code] = std::move(handler);
}

void registerResponseHandler(uint8_t code, std::function<void()> handle) {
    registerResponseHandler(code, ResponseHandler(std::move(handle), needs(0)));
}

void unregisterResponseHandler(uint8_t code) {
    registerResponseHandler(code, ResponseHandler{});
}

void resetResponseHandlers() {
    std::lock_guard lock(handlersMutex);
    handlers = builtInHandlers();
}

void DispatchResponse(uint8_t code) {
    if (code == kRespRejected) return;
    const ResponseHandler handler = handlerOf(code);
    if (!handler) {
        markReplyDone();
        ShowMessage(N_("RS232 Komunikat"), N_("Odebrano odpowiedź z błędnym kodem !!!\n"));
        return;
    }
    switch (handler.waited) {
        case WaitedAnswer::Handled:
            runHandler(code, handler);
            return;
        case WaitedAnswer::EndsWait:
            // The waiting caller is released either way, with a failure when
            // there was nothing whole to judge.
            if (runHandler(code, handler) == Handled::Short) releaseWaiterWithShortAnswer();
            markReplyDone();
            return;
        case WaitedAnswer::ReadByWaiter:
            if (!ReplyWaitMode) {
                runHandler(code, handler);
                return;
            }
            // An answer too short for its layout is of no use to the waiting caller.
            if (!answerHolds(code, handler)) releaseWaiterWithShortAnswer();
            markReplyDone();
            return;
    }
}

}  // namespace wirak
