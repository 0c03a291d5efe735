#pragma once
// Program-wide flags of the command engine and of the shell that the engine
// needs. Threads share them without a lock; each is one word in an atomic.

#include <atomic>
#include <cstdint>

namespace wirak {

// The repeat count nearly every caller passes to QueueCommand and QueueCommandEx.
inline constexpr uint32_t kCommonRepeats = 10;

// ---- the shell's flags, defined here because the engine reads them ----
// A port is open and the engine may be used; written by the shell's port selection
// and cleared by the emergency close.
extern std::atomic<uint32_t> PortOpen;
// Number of the program's boxes shown at this moment (non-zero: a box is open);
// written by ShowMessage, AskRetry and the engine's own boxes (engine/operator.h).
extern std::atomic<uint32_t> MessageBoxOpen;
// Set by the shell when the unit number changes; the first status reply then
// empties the event and criteria lists and clears it (response thread).
extern std::atomic<uint8_t> FreshConnection;

// ---- callers that wait for answers themselves ----
// Reply-wait mode: set and cleared by the device search and the firmware update.
extern std::atomic<uint32_t> ReplyWaitMode;
// The awaited answer or the end of the exchange has come; set by the dispatcher,
// EndExchange and HandleLinkLoss, cleared by the waiting caller.
extern std::atomic<uint32_t> ReplyDone;
// The exchange ended without an accepted answer; set by EndExchange and
// HandleLinkLoss, cleared by the waiting caller.
extern std::atomic<uint32_t> ReplyFailed;

// Sets reply-done and wakes the caller waiting for the exchange, so that it
// goes on the moment the answer is handled instead of at its next look at the
// flag. Whoever ends such a wait sets it this way (reply-failed, when due,
// before it).
void markReplyDone();
// Wakes that caller when the engine has freed a slot or an execution thread
// has ended: a caller waiting for the queue to empty or the line to go idle.
void signalExchangeProgress();
// Sleeps until markReplyDone or signalExchangeProgress is called or timeoutMs
// pass; a call since the last wait ends the next one at once. The caller then
// looks again at what it waits for: a signal may be older than its wait.
void waitForExchangeProgress(uint32_t timeoutMs);

// Every silent answer wait costs a try, none is free: the free ones let a radio
// channel's arbitration settle, and on a bus a unit that says nothing in its
// reply time will not answer later. Set by the RS485 search for its run.
extern std::atomic<uint32_t> SilentWaitsCostTries;

// An answer, or the end of an exchange, has been handled since the poll cycle last
// looked; set by the dispatcher, EndExchange and HandleLinkLoss, cleared by the poll cycle.
extern std::atomic<uint32_t> ResponseSeen;

// ---- dispatch ----
// A DispatchResponse call runs; set and cleared by the response threads, cleared
// by an execution thread that abandons a hung one.
extern std::atomic<uint32_t> DispatcherBusy;
// 0 after a basic response thread, 1 after an Ex one; written by the response threads.
extern std::atomic<uint32_t> LastDispatcher;

// The code of the command a caller is about to queue; written by every caller
// just before QueueCommand/QueueCommandEx, read by the port and unit selection.
extern std::atomic<uint8_t> LastCommandCode;

// ASC1_blad_crc32 when the last command was queued; written by QueueCommand(Ex),
// read by HandleLinkLoss.
extern std::atomic<uint32_t> CrcErrorSnapshot;
// read_something at the end of the last answer wait; written by the execution
// threads, read by HandleLinkLoss and the device search.
extern std::atomic<uint32_t> BytesHeard;

}  // namespace wirak
