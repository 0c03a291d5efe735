#pragma once
// The command engine: the four-slot command queue, the basic and Ex execution
// threads that run one exchange at a time on the half-duplex line, the response
// threads that hand accepted answers to DispatchResponse, and the supervision of
// the link (retries, link quality, loss of link, failing port).
//
// A request's road: the caller appends the payload with AppendToRequest and calls
// QueueCommand or QueueCommandEx; the frame is built into a free slot and the
// execution thread of its kind is started if none runs. That thread takes the
// half-duplex mutex, keys the radio (RTS cleared) for the frame's transmit time,
// listens with retries and hands an accepted answer to a response thread, which
// it watches for 6 s. An exchange without an answer ends in HandleLinkLoss.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace wirak {

// One of the four queue slots.
struct CommandSlot {
    uint32_t wait = 0;           // ms to wait for each answer: reply time-out + 100 (0 above 10000)
    uint32_t tries = 0;          // answer waits still allowed; 0: no answer awaited
    uint32_t frameLength = 0;    // bytes in frameImage (19 + payload)
    uint32_t transmitTime = 0;   // ms the radio stays keyed for the frame
    uint8_t commandCode = 0;     // the request's command code
    uint8_t expectedCode = 0;    // Ex: the only response code accepted
    uint32_t transmissions = 0;  // Ex: back-to-back transmissions; 0 marks a basic command
    uint8_t frameImage[256] = {};
    bool busy = false;  // holds a command that is not finished
};

// The queue, guarded by the queue mutex (queueMutex()). Whether each execution
// thread runs, and the entry guard, are kept beside it in atomics.
struct CommandQueue {
    CommandSlot slots[4];
    uint32_t nextWrite = 0;      // 0-3
    uint32_t count = 0;          // busy slots (mirrored in commandQueueCount())
    uint32_t lastBasicSlot = 0;  // slot filled last by QueueCommand
    uint32_t lastExSlot = 0;     // slot filled last by QueueCommandEx
};

// The response thread of the basic / the Ex execution thread: its id while it
// runs, 0 when none. Written by the execution thread that starts it and by the
// response thread when it ends.
extern std::atomic<uint32_t> hExecuteThread;
extern std::atomic<uint32_t> hExecuteThreadEx;
// The same ids as the creators store them once the thread has been created.
extern std::atomic<uint32_t> hExecuteThreadCopy;
extern std::atomic<uint32_t> hExecuteThreadExCopy;

// What QueueCommand and QueueCommandEx did with a command. The numbers are the
// system's own (0 to 3).
enum class QueueResult : int {
    Queued = 0,                // in a slot; its execution thread will serve it
    NoPortOrFull = 1,          // no port open (no message), or the queue stayed full
    RefusedLinkUp = 2,         // the queue refused it while the link was up (with a box)
    RefusedLinkSuspended = 3,  // the queue refused it while the link was suspended
};

// Queues a command whose frame is sent once and which accepts any valid answer.
// The payload is already in the request (AppendToRequest); a refused command
// drops it. Any thread but an execution thread.
[[nodiscard]] QueueResult QueueCommand(uint8_t commandCode, uint32_t repeats,
                                       uint32_t replyTimeoutMs);

// Queues a command sent `transmissions` times back to back that accepts only an
// answer with expectedCode. Returns as QueueCommand.
[[nodiscard]] QueueResult QueueCommandEx(uint8_t commandCode, uint8_t expectedCode,
                                         uint32_t transmissions, uint32_t repeats,
                                         uint32_t replyTimeoutMs);

// Busy slots now (the poll cycle and the port and unit selection wait for 0).
uint32_t commandQueueCount();
// Whether either execution thread runs.
bool executionThreadsRunning();
// Waits until no command is queued and neither execution thread runs, looking
// every 10 ms, at most timeoutMs (kNoTimeLimit: as long as it takes). A caller
// about to suspend the link calls it first, so that an answer already on the
// line is taken rather than refused as a timing hazard. User-interface thread
// (no poll tick runs meanwhile). Returns whether the engine is idle.
inline constexpr uint32_t kNoTimeLimit = 0xFFFFFFFFu;
bool waitForExchangesToEnd(uint32_t timeoutMs);
// Waits while an emergency close (the operator's Cancel at the port-error
// question) is still closing the port, at most timeoutMs: it may wait up to 30 s
// for the execution threads and then closes whatever port is open, so a port
// opened meanwhile would be closed under the operator. Returns whether none runs.
// User-interface thread.
bool waitForEmergencyClose(uint32_t timeoutMs);
// Gives up every command queued or under way: each ends unanswered at its next
// look (an answer wait under way runs out first; an answer heard in it is still
// taken), without a loss of link and without sending anything more. The shell
// calls it when the operator picks another unit while the one shown is still
// being identified, so that the attempt at the old number ends at once. Any
// thread but an execution thread.
void abandonExchangesUnderWay();
// Empties the queue (write index 0, every slot free and cleared) unless an
// execution thread still runs. The link calls it at every open (initEngine
// installs it).
void resetCommandQueue();

// Sets the response-seen flag; in reply-wait mode also reply-failed and
// reply-done, so that a caller waiting for an answer stops with a failure.
void EndExchange();

// Loss-of-link handling: suspends the link, switches every reader off, puts the
// main panel into its no-link state and tells the operator what was heard. In
// reply-wait mode only the CRC-count message and the reply flags. Execution and
// response threads, and the enqueue.
void HandleLinkLoss();

// Who tells the operator of the CRC errors of an exchange that ended without an
// answer in reply-wait mode. By default a message with the count and the unit
// number for every such exchange; a caller that waits itself and reports each
// unit number once (the device search) installs its own for its run, and null
// puts the message back. Called on an execution thread before reply-done is set.
using ReplyWaitCrcReporter = void (*)(uint32_t errors);
void setReplyWaitCrcReporter(ReplyWaitCrcReporter reporter);
// The text of that message for `errors` CRC errors at unit number `address`.
std::string replyWaitCrcText(uint32_t errors, int address);

// What the program knew of the unit's state goes: the switch position, the
// control mode and the trip are reported unknown (the main panel shows no link
// on them) and the MainPanel step disarms the
// switch-order toggles. Whatever they showed belonged to a unit that is no longer
// the one spoken to (a loss of link, another unit number or port); the next
// status reply shows the unit now current. An order pressed meanwhile is refused
// as one without a link. Any thread.
void forgetUnitStatus();

// The steps of HandleLinkLoss that belong to feature modules, in the order they run.
enum class LinkLossStep : uint8_t {
    RecordUnitNumber,  // copy the unit-number control into the service record
    Undim,             // undim settings and service controls, hide progress displays
    StopReaders,  // polling-stopped flags to 1, counters and pending flags to 0, run toggles off
    MainPanel,    // the switch control's toggles undimmed and cleared
};
// Adds an action to a step. Feature modules register at start-up, before a port opens.
void registerLinkLossStep(LinkLossStep step, std::function<void()> action);

// Forgets every step and action registered with registerLinkLossStep and
// registerExchangeEndAction (a test case that registered its own: they would
// outlive it).
void clearEngineRegistrations();

// An action run when a command's exchange has ended: answered, unanswered, or
// drained unsent while the link was suspended. It runs on the execution thread
// after the answer's handler has returned and the slot is free, before the
// loss-of-link handling of an unanswered exchange. Feature modules use it to
// forget a request that will never be answered as they expected. Register at
// start-up, before a port opens.
using ExchangeEndAction = std::function<void(uint8_t commandCode, bool answered)>;
void registerExchangeEndAction(ExchangeEndAction action);

// Where accepted answers go: the protocol's DispatchResponse, installed by the
// shell at start-up (tests install it or a dispatcher of their own). It runs on
// a response thread with the TakeFromResponse cursor at the first payload byte.
// Without one an accepted answer is dropped.
using ResponseDispatcher = void (*)(uint8_t responseCode);
void setResponseDispatcher(ResponseDispatcher dispatcher);

// The port-error gate, called before every I/O failure message: the first failure
// after an open is reported, every further one asks the operator whether to go on;
// Cancel suspends the link and closes the port in the background. slot is the
// slot being executed by the calling execution thread, or -1. Returns true to
// report, false to suppress.
bool PortErrorGate(int slot);

// Installs the port-error gate and the queue reset in the link. Called by the
// shell at start-up after setOperatorInterface, before a port is opened.
void initEngine();

// Waits (at most timeoutMs) for the execution threads, the emergency close and the
// response threads to end, and joins them. The shell calls it at exit after the
// port is closed; tests call it before their process ends. Returns whether all ended.
bool shutdownEngine(uint32_t timeoutMs);

// Counters kept for diagnostics, the benchmark and tests.
struct EngineStats {
    uint32_t exchanges;            // exchanges run (not drained)
    uint32_t watchdogExpiries;     // 6 s waits for a response thread that ran out
    uint32_t abandonedResponses;   // response threads given up (their answers dropped)
    uint32_t liveResponseThreads;  // response threads that have not returned yet
    uint32_t emergencyCloses;      // emergency-close threads that finished
    uint32_t waitingThreads;       // execution and response threads waiting for work
    uint32_t threadsStarted;       // execution and response threads started (never put back to 0)
};
EngineStats engineStats();
// Puts the counters back to 0 (a test or benchmark run that starts afresh).
void resetEngineStats();

}  // namespace wirak
