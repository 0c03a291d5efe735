#pragma once
// What the engine's source files share among themselves; not for other modules.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/halfduplex.h"
#include "link/INIT.h"
#include "platform/event.h"
#include "platform/i18n.h"
#include "platform/named_mutex.h"

namespace wirak::engine_detail {

// The two kinds of execution thread. The value is also the one the response
// threads write into LastDispatcher.
enum class ThreadKind : uint8_t { Basic = 0, Ex = 1 };

inline ThreadKind otherKind(ThreadKind k) {
    return k == ThreadKind::Basic ? ThreadKind::Ex : ThreadKind::Basic;
}
inline int indexOf(ThreadKind k) {
    return static_cast<int>(k);
}

// The texts that differ between the basic and the Ex threads.
struct KindTexts {
    const char* refusedAfterLinkLoss;  // enqueue while the link is suspended
    const char* badQueuePointer;       // QueueCommand(Ex) refused while the link was up
    const char* noQueueAtStart;
    const char* noHalfDuplex;
    const char* triesAbove50;
    const char* noWritePermission;
    const char* previousNotFinished;
    const char* handlerLateQuestion;
    const char* handlerCancelledAfterRetry;
    const char* alreadyDispatching;
    const char* switchedTooFast;
    const char* dispatchedInParallel;
};
const KindTexts& textsFor(ThreadKind kind);

// Texts shared by both kinds.
inline constexpr const char* kQueueMutexReleaseFailed = N_(
    "Nie można zwolnić Mutex'a dla kolejki portu RS232.\n Zakończ program i uruchom go ponownie.");
inline constexpr const char* kHalfDuplexReleaseFailed =
    N_("Nie można zwolnić Mutex'a dla halfduplexu portu RS232.\n Zakończ program i uruchom go "
       "ponownie.");
inline constexpr const char* kThreadNotCreated =
    N_("Nie mo¬na utworzyŠ procesu dla transmisji przez port RS232. Uruchom program jeszcze raz!");

// ---- the queue ----
// The queue itself; its slots, indices and count are guarded by queueMutex().
extern CommandQueue commandQueue;
// The open each slot's command was queued on: its frames go out on that open
// only. Written with the slot under the queue mutex (filled, freed, reset); read
// by the execution thread that serves the slot.
extern PortBinding slotPorts[4];
// Whether each slot's command was given up by abandonExchangesUnderWay; cleared
// when the slot is filled (under the queue mutex), read by the execution thread
// that serves it.
extern std::atomic<bool> slotAbandoned[4];
// commandQueue.count mirrored for readers without the queue mutex; written under it.
extern std::atomic<uint32_t> queueCount;
// Whether each kind's execution thread runs (index by ThreadKind); written under
// the queue mutex by the enqueue that starts a thread and by the thread when it
// ends, read without it by the emergency close and the other thread.
extern std::atomic<bool> executionRunning[2];
// Execution threads whose function has not returned; written by those threads
// and by the enqueue that starts one.
extern std::atomic<uint32_t> liveExecutionThreads;

// Waits for a mutex and reports a time-out, an abandonment or a failure with the
// texts of that mutex. Returns the result of the wait.
MutexWait waitQueueMutex(uint32_t timeoutMs);
// The line (the half-duplex mutex) is waited for as long as the exchange that
// holds it can still be running (longestExchangeMs of its slot, and while a box
// of the program is open, as it may wait for the operator); a time-out is not
// reported, the caller refuses the command as unanswered.
MutexWait waitHalfDuplexMutex();
// Releases the queue mutex, reporting a failure.
void releaseQueueMutex();

// Frees a slot after its exchange (busy cleared, transmissions 0, count - 1).
// Called with the queue mutex held.
void freeSlotLocked(uint32_t slot);

// Starts the execution thread of a kind with its first slot; false when the
// system has no thread for it.
bool startExecutionThread(ThreadKind kind, uint32_t slot);

// ---- the exchange and the hand-over ----
// One accepted answer on its way through a response thread.
struct ResponseRun {
    uint32_t id = 0;  // the value of hExecuteThread(Ex) while it runs
    ThreadKind kind = ThreadKind::Basic;
    uint8_t code = 0;
    Event completion{EventReset::Auto};  // ghExecuteEvent / ghExecuteExEvent of this answer
    // Guards abandoned and finished: the run's own ending and its abandonment by
    // the execution thread exclude each other, so a run that wakes after it was
    // given up never clears flags that belong to a newer exchange.
    std::mutex endMutex;
    bool abandoned = false;
    bool finished = false;
};

// What one execution thread remembers between its hand-overs.
struct HandOverState {
    std::shared_ptr<ResponseRun> run;  // the last answer handed over
    bool leftUnchecked = false;        // its watchdog ran out while a box was open
};

// How an exchange ended.
enum class ExchangeOutcome {
    Answered,     // an answer was accepted and handed over
    Unanswered,   // the tries ran out (or the answer came after the link was suspended)
    PortClosed,   // the open it was queued on was closed under it: nothing more was sent
    Abandoned,    // given up by abandonExchangesUnderWay: no loss of link
    PortGivenUp,  // the operator gave the failing port up: it is being closed
};

// The loss-of-link handling without its message, for an exchange whose port the
// operator gave up in the port-error question: the program goes into its no-link
// state (readers off, controls undimmed, lamps dark), and the operator, who was
// just asked about the port, is not told again that the unit is silent.
void HandleGivenUpPort();

// Runs one exchange for the slot with the half-duplex mutex held, on the open
// the slot's command was queued on.
ExchangeOutcome runExchange(ThreadKind kind, uint32_t slot, const PortBinding& port,
                            HandOverState& handOver);

// Hands an accepted answer to a response thread and watches it (6 s, then
// the operator's questions).
void handOver(ThreadKind kind, uint8_t code, HandOverState& state);
// At the end of an execution thread: resolves a run left unchecked.
void finishHandOvers(HandOverState& state);

// Hands an accepted answer to the installed dispatcher (response thread).
void dispatchAnswer(uint8_t responseCode);

// Runs the registered exchange-end actions (execution thread).
void runExchangeEndActions(uint8_t commandCode, bool answered);

// Waits for permission to put a frame on the line.
void AwaitWritePermission(ThreadKind kind);

// While the operator is being asked about a failing port (the port-error
// question), an exchange neither sends nor spends its waits: that question is the
// only box until it is answered. Returns at once when none is open. Execution threads.
void holdWhilePortQuestionOpen();

// Diagnostics counters (engineStats()), written by the thread that saw the event.
extern std::atomic<uint32_t> statExchanges;
extern std::atomic<uint32_t> statWatchdogExpiries;
extern std::atomic<uint32_t> statAbandonedResponses;
extern std::atomic<uint32_t> liveResponseThreads;
extern std::atomic<uint32_t> statEmergencyCloses;
// An emergency-close thread runs; set by the gate that starts it, cleared by it.
extern std::atomic<uint32_t> emergencyCloseRunning;

}  // namespace wirak::engine_detail
