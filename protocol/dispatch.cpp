#include "protocol/dispatch.h"

#include <array>
#include <mutex>

#include "engine/flags.h"
#include "engine/ui.h"
#include "link/READER.h"
#include "protocol/codes.h"
#include "protocol/status.h"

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
    engineUi().setActiveBank(bank);
    ResponseSeen = 1;
}

std::array<ResponseHandler, 256> builtInHandlers() {
    std::array<ResponseHandler, 256> table{};
    table[kCmdSetClock] = handleClockSet;
    table[kCmdStatus] = handleStatusReply;
    table[kCmdSetActiveBank] = handleActiveBankSet;
    return table;
}

// Guards handlers; written by feature modules at start-up, read by the response threads.
std::mutex handlersMutex;
std::array<ResponseHandler, 256> handlers = builtInHandlers();

ResponseHandler handlerOf(uint8_t code) {
    std::lock_guard lock(handlersMutex);
    return handlers[code];
}

// Runs a code's handler if one is registered; the lock is not held while it runs.
bool runHandler(uint8_t code) {
    ResponseHandler handler = handlerOf(code);
    if (!handler) return false;
    handler();
    return true;
}

}  // namespace

void registerResponseHandler(uint8_t code, ResponseHandler handler) {
    std::lock_guard lock(handlersMutex);
    handlers[code] = std::move(handler);
}

void unregisterResponseHandler(uint8_t code) {
    registerResponseHandler(code, nullptr);
}

void resetResponseHandlers() {
    std::lock_guard lock(handlersMutex);
    handlers = builtInHandlers();
}

void DispatchResponse(uint8_t code) {
    switch (code) {
        case kRespRejected:
            return;
        case kCmdFirmwareCheck:
        case kRespFirmwareStep:
            // The firmware update takes the payload and judges it; the waiting
            // caller is released either way.
            runHandler(code);
            ReplyDone = 1;
            return;
        case kCmdFirmwareRestart:
            if (!ReplyWaitMode)
                ShowMessage("RS232 Komunikat", "Odebrano odpowiedź z kodem RESET_WIR !!!\n");
            ReplyDone = 1;
            return;
        case kCmdReadSettings:
            // A caller waiting for answers itself (search, conflict handling) only
            // needs to know the unit answered; the main panel stays as it is.
            if (ReplyWaitMode) {
                ReplyDone = 1;
                return;
            }
            break;
        default:
            break;
    }
    if (code >= 1 && code <= kLastHandledCode && runHandler(code)) return;
    ReplyDone = 1;
    ShowMessage("RS232 Komunikat", "Odebrano odpowiedź z błędnym kodem !!!\n");
}

}  // namespace wirak
