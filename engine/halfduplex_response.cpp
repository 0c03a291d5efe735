// Hand-over of an accepted answer to a response thread, the 6 s watchdog with
// the operator's questions, and the response thread that runs DispatchResponse.
//
// A response thread cannot be killed; one that hangs is abandoned instead: its
// answer is dropped, the flags it would clear are cleared for it, and when it
// wakes later it finds itself abandoned and leaves every flag alone.

#include <cerrno>

#include "engine/clock.h"
#include "engine/flags.h"
#include "engine/halfduplex_internal.h"
#include "engine/operator.h"
#include "engine/timing.h"
#include "engine/workers.h"
#include "link/ERROR.h"
#include "link/READER.h"
#include "platform/i18n.h"
#include "platform/sleep.h"
#include "platform/threads.h"

namespace wirak::engine_detail {

std::atomic<uint32_t> statExchanges{0};
std::atomic<uint32_t> statWatchdogExpiries{0};
std::atomic<uint32_t> statAbandonedResponses{0};
std::atomic<uint32_t> liveResponseThreads{0};

namespace {

constexpr uint32_t kWatchdogMs = kResponseWatchdogMs;

// The watchdog's wait for a run to end, on the engine's clock.
bool runEnds(ResponseRun& run, uint32_t timeoutMs) {
    return engineClock().waitAny(EngineWait::Handler, {&run.completion}, timeoutMs) == 0;
}

// Ids for response threads; 0 means "none". Written by the execution threads.
std::atomic<uint32_t> nextRunId{1};

std::atomic<uint32_t>& handleOf(ThreadKind kind) {
    return kind == ThreadKind::Basic ? hExecuteThread : hExecuteThreadEx;
}
std::atomic<uint32_t>& handleCopyOf(ThreadKind kind) {
    return kind == ThreadKind::Basic ? hExecuteThreadCopy : hExecuteThreadExCopy;
}

// Guards lastRun; written by the execution threads when they start a response
// thread, read by the one that has to give up a run still in progress.
std::mutex lastRunMutex;
std::shared_ptr<ResponseRun> lastRun[2];

std::shared_ptr<ResponseRun> lastRunOf(ThreadKind kind) {
    std::lock_guard lock(lastRunMutex);
    return lastRun[indexOf(kind)];
}

// Clears the kind's handle if it still names this run.
void clearHandle(const ResponseRun& run) {
    uint32_t id = run.id;
    handleOf(run.kind).compare_exchange_strong(id, 0);
}

// Gives a run up. Returns true when this call did it (the run had neither ended
// nor been given up before); the caller then clears the flags the run held.
bool abandon(ResponseRun& run) {
    std::lock_guard lock(run.endMutex);
    if (run.finished || run.abandoned) return false;
    run.abandoned = true;
    clearHandle(run);
    ++statAbandonedResponses;
    return true;
}

// The end of a run, unless it was given up meanwhile: its handle cleared, the
// dispatcher free again, the execution thread told.
void endRun(ResponseRun& run, bool answerConsumed) {
    std::lock_guard lock(run.endMutex);
    run.finished = true;
    if (run.abandoned) return;
    if (answerConsumed) ASC1_odebrano_ramke = 0;
    clearHandle(run);
    DispatcherBusy = 0;
    run.completion.set();
}

// Handlers run at a raised priority where the system allows it; an ordinary user
// usually may not, and that is no failure.
void raisePriorityIfAllowed() {
    raiseCurrentThreadPriority();
}

void responseThread(std::shared_ptr<ResponseRun> run) {
    const KindTexts& texts = textsFor(run->kind);
    const uint32_t mine = static_cast<uint32_t>(run->kind);

    // Take turns with the other kind when this kind dispatched last.
    if (LastDispatcher == mine && handleOf(otherKind(run->kind)) != 0)
        for (int i = 0; i < 50 && LastDispatcher == mine; ++i) sleepMs(20);
    LastDispatcher = mine;

    for (int i = 0; i < 100 && DispatcherBusy != 0; ++i) sleepMs(20);
    if (DispatcherBusy != 0) {
        ErrorReporter(texts.alreadyDispatching);
        HandleLinkLoss();
        endRun(*run, false);
        --liveResponseThreads;
        return;
    }
    uint32_t free = 0;
    if (!DispatcherBusy.compare_exchange_strong(free, 1)) {
        ErrorReporter(texts.switchedTooFast);
        DispatcherBusy = 1;
    }

    // The creator publishes the id before it starts the thread, so this finds
    // it at once; the pauses stay for a creator that did not.
    if (handleCopyOf(run->kind) != run->id) {
        sleepMs(40);
        if (handleCopyOf(run->kind) != run->id) sleepMs(300);
    }
    raisePriorityIfAllowed();

    yieldThread();
    dispatchAnswer(run->code);
    {
        std::lock_guard lock(run->endMutex);
        if (!run->abandoned && LastDispatcher != mine) ErrorReporter(texts.dispatchedInParallel);
    }
    endRun(*run, true);
    --liveResponseThreads;
}

// The run was given up by the watchdog: the answer is dropped.
void dropAnswer(ResponseRun& run) {
    if (!abandon(run)) return;
    ASC1_odebrano_ramke = 0;
    DispatcherBusy = 0;
}

// A response thread of this kind from an earlier answer is still running: give it
// a second to end, then give it up.
void awaitPreviousRun(ThreadKind kind) {
    for (uint32_t i = 0; i < kPreviousRunLooks && handleOf(kind) != 0; ++i)
        sleepMs(kPreviousRunLookMs);
    if (handleOf(kind) == 0) return;
    ErrorReporter(textsFor(kind).previousNotFinished);
    if (auto previous = lastRunOf(kind); previous && abandon(*previous)) DispatcherBusy = 0;
}

std::shared_ptr<ResponseRun> startRun(ThreadKind kind, uint8_t code) {
    auto run = std::make_shared<ResponseRun>();
    run->id = nextRunId++;
    if (run->id == 0) run->id = nextRunId++;  // 0 means "no thread"
    run->kind = kind;
    run->code = code;
    {
        std::lock_guard lock(lastRunMutex);
        lastRun[indexOf(kind)] = run;
    }
    handleOf(kind) = run->id;
    // The copy is published before the thread exists, so the thread's check of
    // it always finds its own id and never sleeps waiting for its creator.
    handleCopyOf(kind) = run->id;
    ++liveResponseThreads;
    // An idle response thread of the session takes the answer, or a new one if
    // none waits (the last one may still sit in a handler that hangs).
    if (!responsePool().post([run] { responseThread(run); })) {
        --liveResponseThreads;
        clearHandle(*run);
        uint32_t id = run->id;
        handleCopyOf(kind).compare_exchange_strong(id, 0);
        ErrorReporter(kThreadNotCreated);
        return nullptr;
    }
    return run;
}

// The watchdog ran out and no box is open: ask the operator whether to wait again.
void askAboutLateHandler(ThreadKind kind, ResponseRun& run) {
    const KindTexts& texts = textsFor(kind);
    if (AskRetry(N_("Błąd"), texts.handlerLateQuestion)) {
        if (runEnds(run, kWatchdogMs)) return;
        ++statWatchdogExpiries;
        if (abandon(run)) {
            DispatcherBusy = 0;
            showErrorBox(texts.handlerCancelledAfterRetry);
            ASC1_odebrano_ramke = 0;
            DispatcherBusy = 0;
        }
        return;
    }
    dropAnswer(run);
}

}  // namespace

void handOver(ThreadKind kind, uint8_t code, HandOverState& state) {
    // The last answer was left running while the operator had a box open.
    if (state.leftUnchecked) {
        state.leftUnchecked = false;
        if (state.run && !runEnds(*state.run, kWatchdogMs)) dropAnswer(*state.run);
    }
    state.run.reset();

    if (handleOf(kind) != 0) awaitPreviousRun(kind);

    auto run = startRun(kind, code);
    if (!run) {
        ASC1_odebrano_ramke = 0;  // nobody will consume the answer
        return;
    }
    state.run = run;

    yieldThread();
    if (runEnds(*run, kWatchdogMs)) return;
    ++statWatchdogExpiries;
    if (MessageBoxOpen == 0) {
        askAboutLateHandler(kind, *run);
        return;
    }
    // Another box of the program is open (perhaps the handler's own): no question
    // now; wait for the box and look at the run again at the next hand-over.
    state.leftUnchecked = true;
    while (MessageBoxOpen != 0) sleepMs(60);
}

void finishHandOvers(HandOverState& state) {
    if (!state.leftUnchecked || !state.run) return;
    state.leftUnchecked = false;
    if (!runEnds(*state.run, kWatchdogMs)) {
        if (abandon(*state.run)) DispatcherBusy = 0;
    }
    state.run.reset();
}

}  // namespace wirak::engine_detail
