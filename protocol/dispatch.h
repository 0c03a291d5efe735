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
#include <utility>

namespace wirak {

// The payload bytes a handler takes of the answer now being dispatched. It may
// look at the answer itself where its layout depends on it
// (responsePayloadByte), and at what the program knows of the unit (its
// variant). Runs on the response thread just before the handler.
using PayloadNeed = std::function<size_t()>;

// A need that does not depend on the answer.
PayloadNeed needs(size_t bytes);

// What an answer is to a caller that waits for it itself (reply-wait mode: the
// device search, the firmware update), as the feature that owns the code
// declares it with its handler.
enum class WaitedAnswer : uint8_t {
    // The handler runs as at any time; whatever the caller waits for is the
    // handler's business.
    Handled,
    // The answer closes the exchange its caller waits for: the handler runs (of
    // a short answer `whenShort`, and a waiting caller takes it as not answered),
    // then reply-done is set, in reply-wait mode or not.
    EndsWait,
    // A waiting caller only needs to know that the unit answered: in reply-wait
    // mode the handler does not run, reply-done is set at once (a short answer
    // taken as not answered), and the panels stay as they are. Outside
    // reply-wait mode the handler runs as at any time.
    ReadByWaiter,
};

// A response handler. `handle` runs on a response thread with the
// TakeFromResponse cursor at the first payload byte; it takes its fields in
// wire order, updates its panels and may queue a follow-up request (served
// after this exchange). It runs only when the answer holds `need` payload bytes;
// of a shorter answer `whenShort` runs instead (if given): it gives back what
// the request took from the operator (dimmed controls), and shows nothing.
// `waited` says what the answer is to a caller waiting for it.
struct ResponseHandler {
    ResponseHandler() = default;
    ResponseHandler(std::function<void()> handle, PayloadNeed need,
                    std::function<void()> whenShort = {},
                    WaitedAnswer waited = WaitedAnswer::Handled)
        : handle(std::move(handle)),
          need(std::move(need)),
          whenShort(std::move(whenShort)),
          waited(waited) {}
    explicit operator bool() const { return static_cast<bool>(handle); }

    std::function<void()> handle;
    PayloadNeed need;
    std::function<void()> whenShort;
    WaitedAnswer waited = WaitedAnswer::Handled;
};

// In reply-wait mode: the awaited answer came but was shorter than its layout,
// so reply-failed was set with reply-done although a unit did answer. Set by the
// dispatcher, cleared by the waiting caller (the device search tells such a
// number from one that does not answer cleanly).
extern std::atomic<uint32_t> ReplyShort;

// Sets the handler of a code (replacing an earlier one); an answer with a code
// that has none is shown to the operator as a wrong code. The status reply, the
// set-clock and the active-bank answers have built-in handlers that a module may
// replace. Call at start-up, before a port is opened.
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
