#pragma once
// The single entry of accepted answers: DispatchResponse runs the handler that
// owns the response code. Feature modules register their handlers at start-up;
// a code without a handler is shown to the operator as a wrong code.
//
// An answer is read only as far as it goes: every handler says how many payload
// bytes it takes, and an answer shorter than that never reaches it. Such an
// answer shows nothing and queues no follow-up; the link trace names it
// ("EV short answer code 0x09 len 9 need 61", in length-byte units: code and
// payload, as the trace's RX lines count them).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace wirak {

// The payload bytes a handler takes of the answer now being dispatched. It may
// look at the answer itself where its layout depends on it
// (responsePayloadByte), and at what the program knows of the unit (its
// variant). Runs on the response thread just before the handler.
using PayloadNeed = std::function<size_t()>;

// A need that does not depend on the answer.
PayloadNeed needs(size_t bytes);

// A response handler. `handle` runs on a response thread with the
// TakeFromResponse cursor at the first payload byte; it takes its fields in
// wire order, updates its panels and may queue a follow-up request (served
// after this exchange). It runs only when the answer holds `need` payload bytes;
// of a shorter answer `whenShort` runs instead (if given): it gives back what
// the request took from the operator (dimmed controls), and shows nothing.
struct ResponseHandler {
    ResponseHandler() = default;
    ResponseHandler(std::function<void()> handle, PayloadNeed need,
                    std::function<void()> whenShort = {})
        : handle(std::move(handle)), need(std::move(need)), whenShort(std::move(whenShort)) {}
    explicit operator bool() const { return static_cast<bool>(handle); }

    std::function<void()> handle;
    PayloadNeed need;
    std::function<void()> whenShort;
};

// In reply-wait mode: the awaited answer came but was shorter than its layout,
// so reply-failed was set with reply-done although a unit did answer. Set by the
// dispatcher, cleared by the waiting caller (the device search tells such a
// number from one that does not answer cleanly).
extern std::atomic<uint32_t> ReplyShort;

// Sets the handler of a code (replacing an earlier one). Codes 0x01-0x19 are
// dispatched to their handlers; 0x64 and 0x67 handlers run before the reply-done
// flag is set. The status reply (0x0e), 0x03 and 0x14 have built-in handlers that
// a module may replace. Call at start-up, before a port is opened.
void registerResponseHandler(uint8_t code, ResponseHandler handler);
// The same for a handler that takes nothing of the payload.
void registerResponseHandler(uint8_t code, std::function<void()> handle);
// Removes a code's handler (tests, and modules that are unloaded).
void unregisterResponseHandler(uint8_t code);

// Back to the built-in handlers alone (a test case that registered its own).
void resetResponseHandlers();

// Called once per accepted answer on a response thread (at most one at a time).
void DispatchResponse(uint8_t code);

}  // namespace wirak
