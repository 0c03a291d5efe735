#pragma once
// Waiting for answers in reply-wait mode, as the device search and the conflict
// removal do on the user-interface thread: in that mode every exchange ends
// with the reply-done flag (reply-failed before it when no unit answered), and
// neither the main panel nor the loss-of-link handling sees it. Each wait
// below looks again the moment the engine has something new (an answer
// handled, a slot freed, an execution thread ended), and every stepMs besides.

#include <cstdint>

namespace wirak {

// Until no command is queued.
void waitForEmptyQueue(uint32_t stepMs);

// Until no command is queued and no exchange runs: whatever the engine does at
// the end of the last exchange (the reply flags included) has been done. Before
// reply-wait mode is left, so that no exchange of the caller ends outside it.
void waitForIdleLine(uint32_t stepMs);

// Until the exchange queued last has ended: reply-done is set, or the line has
// gone idle without it (an answer that the engine gave up on), which is taken
// as a failure. Sets reply-failed and
// reply-done in that case; clears neither.
void waitForReplyDone(uint32_t stepMs);

// Until the command queue is empty and reply-done is set (the same fallback).
void waitForExchangeEnd(uint32_t stepMs);

}  // namespace wirak
