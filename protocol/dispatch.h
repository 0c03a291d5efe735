#pragma once
// The single entry of accepted answers: DispatchResponse runs the handler that
// owns the response code. Feature modules register their handlers at start-up;
// a code without a handler is shown to the operator as a wrong code.

#include <cstdint>
#include <functional>

namespace wirak {

// A response handler. Runs on a response thread with the TakeFromResponse cursor
// at the first payload byte; it takes its fields in wire order, updates its
// panels and may queue a follow-up request (served after this exchange).
using ResponseHandler = std::function<void()>;

// Sets the handler of a code (replacing an earlier one). Codes 0x01-0x19 are
// dispatched to their handlers; 0x64 and 0x67 handlers run before the reply-done
// flag is set. The status reply (0x0e), 0x03 and 0x14 have built-in handlers that
// a module may replace. Call at start-up, before a port is opened.
void registerResponseHandler(uint8_t code, ResponseHandler handler);
// Removes a code's handler (tests, and modules that are unloaded).
void unregisterResponseHandler(uint8_t code);

// Back to the built-in handlers alone (a test case that registered its own).
void resetResponseHandlers();

// Called once per accepted answer on a response thread (at most one at a time).
void DispatchResponse(uint8_t code);

}  // namespace wirak
