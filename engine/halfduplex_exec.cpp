// The basic and Ex execution threads: the slot loop and the exchange on the line
// (keying the radio, sending, listening with retries, accepting an answer).

#include <chrono>
#include <cstdio>
#include <cstring>

#include "engine/clock.h"
#include "engine/codes.h"
#include "engine/flags.h"
#include "engine/halfduplex_internal.h"
#include "engine/linkquality.h"
#include "engine/operator.h"
#include "engine/timing.h"
#include "engine/workers.h"
#include "link/ERROR.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "link/RS_Radio.h"
#include "link/WRITER.h"
#include "link/trace_tap.h"
#include "platform/i18n.h"
#include "platform/sleep.h"
#include "platform/support_log.h"

namespace wirak::engine_detail {

namespace {

const KindTexts kBasicTexts{
    N_("Próba dopisania do kolejki rozkazów\npo przerwaniu komunikacji."),
    N_("Wskaźnik w błędnym miejscu.\nZmień używany port szeregowy na NIEwłaściwy,\na następnie "
       "powróć do własciwego."),
    N_("Brak dostepu do kolejki juz na poczatku podstawowego."),
    N_("Brak dostepu do halfduplexu w podstawowym."),
    N_("Liczba powtórzeń większa od 50!"),
    N_("Nie doczekałem się na AllowNextWriteEvent w podstawowym"),
    N_("Nie wykonał się do końca poprzedni rozkaz w wątku podstawowym"),
    N_("Wykonanie polecenia z podstawowego wątku nie zakończyło się w wymaganym czasie,\nCzy "
       "czekać "
       "jeszcze raz?"),
    N_("Powtóne czekanie na wykonanie polecenia z podstawowego wątku nie zakończyło się\nw "
       "wymaganym "
       "czasie,\nWykonanie rozkazu zostało anulowane!"),
    N_("Rozkaz juz jest wykonywany. Watek podstawowy!"),
    N_("Wystąpiło za szybkie przełączenie watku dla podstawowego"),
    N_("rownolegle wykonanie dla podstawoego"),
};

const KindTexts kExTexts{
    N_("Próba dopisania do kolejki rozkazów\npo przerwaniu komunikacji w Ex!"),
    N_("Wskaźnik w błędnym miejscu dla EX.\nZmień używany port szeregowy na NIEwłaściwy,\na "
       "następnie powróć do własciwego."),
    N_("Brak dostepu do kolejki juz na poczatku Ex."),
    N_("Brak dostepu do halfduplexu w Ex."),
    N_("Liczba powtórzeń większa od 50 Ex!"),
    N_("Nie doczekałem się na AllowNextWriteEvent w Ex"),
    N_("Nie wykonał się do końca poprzedni rozkaz w wątku Ex"),
    N_("Wykonanie polecenia z wątku Ex nie zakończyło się w wymaganym czasie,\nCzy czekać jeszcze "
       "raz?"),
    N_("Powtóne czekanie na wykonanie polecenia z wątku Ex nie zakończyło się\nw wymaganym "
       "czasie,\nWykonanie rozkazu zostało anulowane!"),
    N_("Rozkaz juz jest wykonywany. Watek Ex!"),
    N_("Wystąpiło za szybkie przełączenie watku dla Ex"),
    N_("rownolegle wykonanie dla Ex"),
};

constexpr uint32_t kQueueMutexWaitMs = 5000;
constexpr uint32_t kLineLookMs = 100;    // a thread waiting for the line looks this often
constexpr uint32_t kLineGraceMs = 1000;  // the least it waits, whatever the holder says
constexpr uint32_t kWriterRetryPauseMs = 5;
constexpr uint32_t kMaxTries = 50;
constexpr uint32_t kMaxExTransmissions = 16;
constexpr uint32_t kNoQueuePauseMs = 100;  // before looking at a queue whose mutex has gone

constexpr const char* kNoTransmitText =
    N_("Nie można przełączyć radia w stan nadawania. Zrestartuj Windows!");
constexpr const char* kNoReceiveText =
    N_("Nie można przełączyć radia w stan odbioru. Zrestartuj Windows!");
constexpr const char* kWriterQueueText = N_("Spróbuj ponowić polecenie. Brak dostępu do kolejki!");

// When the exchange that holds the line can last no longer by its own timing.
// Written by the execution thread that has just taken the line, read by the
// other one while it waits for it.
std::atomic<std::chrono::steady_clock::duration> lineFreeBy{};

// The line is taken for this slot's exchange: how long it may keep it.
void noteLineTaken(const CommandSlot& s) {
    const uint64_t longest = longestExchangeMs(s.wait, s.tries, s.transmissions, s.transmitTime);
    lineFreeBy =
        (std::chrono::steady_clock::now() + std::chrono::milliseconds(longest)).time_since_epoch();
}

// Counters of one exchange.
struct ExchangeCounters {
    uint32_t badFrames = 0;
    uint32_t silentWaits = 0;
};

// The bytes the writer sends. Its list only points at them, so they must stay
// untouched until the writer has sent them: a slot can be refilled the moment
// its exchange ends, so the frame is copied here when the exchange starts. Each
// kind has two, used by turns, so a buffer is written again only after a later
// frame of its kind has gone through the writer's list. Written by the
// execution thread of the kind (under the half-duplex mutex), read by the writer.
uint8_t lineImages[2][2][kFrameImageSize];
// Which of its two line images each kind uses next; execution thread of the kind.
std::atomic<uint32_t> nextLineImage[2] = {0, 0};

const uint8_t* takeLineImage(ThreadKind kind, const CommandSlot& s) {
    const uint32_t turn = nextLineImage[indexOf(kind)]++ % 2;
    uint8_t* image = lineImages[indexOf(kind)][turn];
    std::memcpy(image, s.frameImage, s.frameLength);
    return image;
}

void decrementTries(CommandSlot& s) {
    if (s.tries > 0) --s.tries;
}

// RTS cleared keys the radio; set, it listens. Only on the open the command was
// queued on.
bool switchToTransmit(const PortBinding& port) {
    return setRts(port, false);
}

void switchToReceive(uint32_t slot, const PortBinding& port) {
    if (setRts(port, true) || port.closed()) return;
    if (PortErrorGate(static_cast<int>(slot))) showErrorBox(kNoReceiveText);
}

// The part of a first transmission after the radio is keyed: fresh counters, the
// receiver reset, the frame at the back of the writer's list.
void sendFirst(CommandSlot& s, const PortBinding& port, const uint8_t* line, ExchangeCounters& c) {
    c.badFrames = 0;
    c.silentWaits = 0;
    WriteAllowed = 1;
    resetReceiver();
    if (!WriterAddNewNodeTimeout(port, WriteRequestKind::Block, s.frameLength, line,
                                 kWriterRetryPauseMs) &&
        !port.closed())
        showErrorBox(kWriterQueueText);
    if (s.transmitTime > kMaxTransmitTimeMs) {
        s.tries = 0;
        showErrorBox(N_("Czas wysylania większy od 2s"));
    }
}

// The first transmission (basic) or the back-to-back transmissions (Ex), each
// followed by the transmit time, with the radio kept keyed.
void transmitFirst(ThreadKind kind, CommandSlot& s, uint32_t slot, const PortBinding& port,
                   const uint8_t* line, ExchangeCounters& c) {
    uint32_t count = kind == ThreadKind::Basic ? 1 : s.transmissions;
    for (uint32_t i = 0; i < count && !port.closed(); ++i) {
        if (kind == ThreadKind::Ex && i == 0 && s.transmissions > kMaxExTransmissions) {
            showErrorBox(N_("Polecenie nie przeznaczone dla wątku Ex!"));
            count = 1;
        }
        bool send = true;
        if (!switchToTransmit(port)) {
            if (port.closed()) break;
            const bool report = PortErrorGate(static_cast<int>(slot));
            if (report) showErrorBox(kNoTransmitText);
            if (kind == ThreadKind::Basic) send = false;
            if (kind == ThreadKind::Ex && !report)
                break;  // the remaining transmissions are skipped
        }
        if (send) sendFirst(s, port, line, c);
        sleepMs(s.transmitTime);
    }
}

// After an unanswered wait while tries remain: the frame again, ahead of anything
// waiting in the writer's list, unless an answer slipped in after the wait.
void retransmit(CommandSlot& s, uint32_t slot, const PortBinding& port, const uint8_t* line) {
    if (!switchToTransmit(port)) {
        if (port.closed()) return;
        if (!PortErrorGate(static_cast<int>(slot))) return;
        showErrorBox(kNoTransmitText);
    }
    WriteAllowed = 1;
    if (ASC1_odebrano_ramke == 1) {
        // An answer arrived just after the wait: listen to it instead of sending.
        switchToReceive(slot, port);
        if (s.tries == 0) s.tries = 1;
        return;
    }
    ASC1_odebrano_ramke = 0;
    resetReceiver();
    if (tracing()) traceEvent(TraceEvent::Retransmission, s.commandCode, static_cast<int>(s.tries));
    if (!WriterAddFirstNodeTimeout(port, WriteRequestKind::Block, s.frameLength, line,
                                   kWriterRetryPauseMs) &&
        !port.closed())
        showErrorBox(kWriterQueueText);
    sleepMs(s.transmitTime);
    switchToReceive(slot, port);
}

// After a wait that ended without an accepted answer: a silent channel costs a
// try only after eleven free waits (none while SilentWaitsCostTries is set);
// bytes without a valid answer (noise) always cost one. Either way the unit did
// not answer, so the quality turns yellow (on the radio a unit that says nothing
// is heard as the squelch's noise); the next accepted answer turns it green again.
void applySilenceAndNoiseRules(CommandSlot& s, ExchangeCounters& c) {
    if (BytesHeard <= kSilenceBytes) {
        if (SilentWaitsCostTries || c.silentWaits > kFreeSilentWaits) {
            decrementTries(s);
            RecordLinkFailure();
        }
        ++c.silentWaits;
    } else {
        decrementTries(s);
        RecordLinkFailure();
    }
    operatorInterface().linkResponding(false);
}

// An Ex answer with a code other than the expected one: it costs a try and the
// thread listens again without sending.
void rejectUnexpectedAnswer(CommandSlot& s, uint8_t code) {
    showErrorBox(code == kCmdStatus ? N_("Odebrano niespodziewany SYS_RAM!")
                                    : N_("Odebrano inna ramke!"));
    setResponseCode(kRespRejected);
    decrementTries(s);
    WriteAllowed = 1;
    ASC1_odebrano_ramke = 0;
}

enum class WaitOutcome { Accepted, ListenAgain, Unanswered };

// The operator has given the failing port up and its close is under way: the
// exchange has nothing more to wait for.
bool portGivenUp() {
    return emergencyCloseRunning != 0;
}

// A good-frame event. The response code is read only while the receiver is frozen
// on the frame (ASC1_odebrano_ramke 1); an event left over from a frame that was
// already consumed costs a try.
WaitOutcome judgeGoodFrame(ThreadKind kind, CommandSlot& s) {
    if (ASC1_odebrano_ramke != 1) {
        decrementTries(s);
        return WaitOutcome::ListenAgain;
    }
    const uint8_t code = responseCode();
    if (code == kRespBadFrame) return WaitOutcome::Unanswered;  // handled like a bad CRC
    if (kind == ThreadKind::Ex && code != s.expectedCode) {
        rejectUnexpectedAnswer(s, code);
        return WaitOutcome::ListenAgain;
    }
    return WaitOutcome::Accepted;
}

// The commands that change something in the unit, for the support log.
bool changesTheUnit(uint8_t code) {
    switch (code) {
        case kCmdWriteSettings:
        case kCmdSetClock:
        case kCmdWriteName:
        case kCmdWriteService:
        case kCmdSetActiveBank:
        case kCmdSwitchOrder:
        case kCmdWriteDnp3:
        case kCmdFirmwareCheck:
        case kCmdFirmwareStep:
        case kCmdFirmwareBlock:
        case kCmdFirmwareRestart:
            return true;
        default:
            return false;
    }
}

const char* outcomeText(ExchangeOutcome outcome) {
    switch (outcome) {
        case ExchangeOutcome::Answered:
            return "answered";
        case ExchangeOutcome::Unanswered:
            return "no answer";
        case ExchangeOutcome::PortClosed:
            return "port closed, not sent";
        case ExchangeOutcome::Abandoned:
            return "given up";
        case ExchangeOutcome::PortGivenUp:
            return "port given up";
    }
    return "?";
}

// Every write to a unit with its answer, in the support log.
void noteWrite(uint8_t code, ExchangeOutcome outcome) {
    if (!changesTheUnit(code)) return;
    char line[96];
    std::snprintf(line, sizeof line, "write to unit %u: command 0x%02X: %s",
                  unsigned(adres_urzadzenia.load()), code, outcomeText(outcome));
    supportNote(line);
}

// The answer loop. It ends as soon as the open the command was queued on is
// closed: a close wakes its wait, and nothing of it reaches the next port.
ExchangeOutcome answerLoop(ThreadKind kind, CommandSlot& s, uint32_t slot, const PortBinding& port,
                           const uint8_t* line, ExchangeCounters& c, HandOverState& handOverState) {
    ExchangeOutcome result = ExchangeOutcome::Unanswered;
    while (s.tries != 0) {
        holdWhilePortQuestionOpen();
        if (port.closed()) return ExchangeOutcome::PortClosed;
        if (portGivenUp()) return ExchangeOutcome::PortGivenUp;
        if (slotAbandoned[slot]) return ExchangeOutcome::Abandoned;
        if (s.tries > kMaxTries) {
            s.tries = 0;
            showErrorBox(textsFor(kind).triesAbove50);
            break;
        }
        read_something = 0;
        // The close comes first: a frame event then stays for the next exchange.
        const int woke = engineClock().waitAny(
            EngineWait::Answer, {&port.closedEvent(), &GoodFrameEvent, &BadFrameEvent}, s.wait);
        BytesHeard = read_something.load();
        if (woke == 0) return ExchangeOutcome::PortClosed;
        const int event = woke < 0 ? -1 : woke - 1;  // 0 good frame, 1 bad frame, -1 time-out
        if (event == -1 && tracing())
            traceEvent(TraceEvent::TimeOut, s.commandCode, static_cast<int>(s.wait),
                       static_cast<int>(BytesHeard.load()));

        WaitOutcome outcome = WaitOutcome::Unanswered;
        if (event == 0) outcome = judgeGoodFrame(kind, s);
        if (outcome == WaitOutcome::Accepted) {
            s.tries = 0;
            setResponseCursor(2);
            if (port.closed()) return ExchangeOutcome::PortClosed;
            if (LinkSuspended) {
                showErrorBox(
                    N_("Hazard czasowy, w międzyczasie nastąpiło przerwanie komunikacji.\nMożliwe "
                       "wystąpienie błędu!"));
            } else {
                // Noted before the hand-over: whoever waits for this answer goes
                // on the moment it is handled, and what it logs next comes after.
                noteWrite(s.commandCode, ExchangeOutcome::Answered);
                handOver(kind, responseCode(), handOverState);
                WriteAllowed = 1;
                result = ExchangeOutcome::Answered;
                RecordLinkSuccess();
                operatorInterface().linkResponding(true);
            }
        } else if (outcome == WaitOutcome::Unanswered) {
            if (event != -1) {
                // A bad frame (or a kRespBadFrame answer): the first nine cost no try.
                ++c.badFrames;
                if (c.badFrames < kFreeBadFrames) ++s.tries;
                ASC1_odebrano_ramke = 0;
            }
            if (slotAbandoned[slot]) return ExchangeOutcome::Abandoned;
            applySilenceAndNoiseRules(s, c);
            if (s.tries != 0) retransmit(s, slot, port, line);
        }
        showLinkQuality();
    }
    if (result != ExchangeOutcome::Answered && port.closed()) return ExchangeOutcome::PortClosed;
    if (result != ExchangeOutcome::Answered && portGivenUp()) return ExchangeOutcome::PortGivenUp;
    return result;
}

// A slot of this thread's kind that is still to be served, looking at up to four
// slots from `from`. Queue mutex held.
int findSlotOfKindLocked(ThreadKind kind, uint32_t from) {
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t slot = (from + i) % 4;
        const CommandSlot& s = commandQueue.slots[slot];
        const bool isEx = s.transmissions != 0;
        if (s.busy && isEx == (kind == ThreadKind::Ex)) return static_cast<int>(slot);
    }
    return -1;
}

bool held(MutexWait w) {
    return w == MutexWait::Acquired || w == MutexWait::Abandoned;
}

// Frees the slot after its exchange, or without one while the link is suspended.
// It is freed whatever the wait for the queue mutex says: a mutex that went with
// its port (closed under a running exchange) must not leave the slot busy for
// the thread to find again and again.
void freeSlot(uint32_t slot) {
    const bool locked = held(waitQueueMutex(kQueueMutexWaitMs));
    freeSlotLocked(slot);
    if (locked) releaseQueueMutex();
}

// The link is suspended, or the open the command was queued on is closed: the
// command is dropped unsent.
void drain(uint32_t slot) {
    const uint8_t code = commandQueue.slots[slot].commandCode;
    freeSlot(slot);
    EndExchange();
    runExchangeEndActions(code, false);
}

// One command: the exchange with the half-duplex mutex held, then the slot freed.
void serveSlot(ThreadKind kind, uint32_t slot, HandOverState& handOverState) {
    const KindTexts& texts = textsFor(kind);
    const PortBinding port = slotPorts[slot];
    if (LinkSuspended || port.closed() || slotAbandoned[slot]) {
        drain(slot);
        return;
    }
    const MutexWait line = waitHalfDuplexMutex();
    if (line == MutexWait::Timeout) {
        // The line stayed taken for longer than any exchange lasts: to the
        // operator the unit did not answer. When the exchange that held it has
        // lost the link meanwhile (on a loaded machine it can end past the time
        // its own timing gives it), that loss has been said once already.
        if (!LinkSuspended) HandleLinkLoss();
        drain(slot);
        return;
    }
    if (!held(line)) {
        ErrorReporter(texts.noHalfDuplex);
        HandleLinkLoss();
        LinkSuspended = 1;
        drain(slot);
        return;
    }
    if (LinkSuspended || port.closed()) {
        // The exchange that had the line lost the link (and said so), or the
        // port went meanwhile: this command is dropped unsent.
        if (!halfDuplexMutex().release()) ErrorReporter(kHalfDuplexReleaseFailed);
        drain(slot);
        return;
    }
    noteLineTaken(commandQueue.slots[slot]);
    ++statExchanges;
    const uint8_t code = commandQueue.slots[slot].commandCode;
    const ExchangeOutcome outcome = runExchange(kind, slot, port, handOverState);
    if (outcome != ExchangeOutcome::Answered) noteWrite(code, outcome);  // answered: noted already
    // An unanswered exchange ends in the loss of link (told below). The link is
    // suspended before the line is given up, so that a command waiting for the
    // line is dropped unsent instead of going out to the silent unit and ending
    // in a second loss.
    if (outcome == ExchangeOutcome::Unanswered && ReplyWaitMode == 0) LinkSuspended = 1;
    if (!halfDuplexMutex().release()) ErrorReporter(kHalfDuplexReleaseFailed);

    freeSlot(slot);
    AllowNextWriteEvent.set();
    runExchangeEndActions(code, outcome == ExchangeOutcome::Answered);
    // A port closed under the exchange was the operator's doing: the link that
    // is opened next is none of this exchange's business.
    if (outcome == ExchangeOutcome::Unanswered) {
        // In reply-wait mode the caller decides; the link is not suspended.
        if (tracing()) traceEvent(TraceEvent::LinkLoss, code, 0, ReplyWaitMode != 0);
        HandleLinkLoss();
    }
    if (outcome == ExchangeOutcome::PortClosed || outcome == ExchangeOutcome::Abandoned)
        EndExchange();
    if (outcome == ExchangeOutcome::PortGivenUp) HandleGivenUpPort();
    if (executionRunning[indexOf(otherKind(kind))]) {
        // Let the other thread have the line for its next exchange.
        sleepMs(100);
        yieldThread();
    }
}

void executionThread(ThreadKind kind, uint32_t slot) {
    HandOverState handOverState;
    MutexWait w = waitQueueMutex(kQueueMutexWaitMs);
    if (!held(w)) {
        ErrorReporter(textsFor(kind).noQueueAtStart);
        HandleLinkLoss();
        LinkSuspended = 1;
    }
    for (;;) {
        if (held(w)) releaseQueueMutex();
        serveSlot(kind, slot, handOverState);

        // The next command of this kind in slot order, starting after this one.
        w = waitQueueMutex(kQueueMutexWaitMs);
        // A queue whose mutex cannot be had at all is not looked at again at once:
        // every round of this loop waits for something.
        if (w == MutexWait::Failed) sleepMs(kNoQueuePauseMs);
        const int next = findSlotOfKindLocked(kind, (slot + 1) % 4);
        if (next >= 0) {
            slot = static_cast<uint32_t>(next);
            continue;
        }
        executionRunning[indexOf(kind)] = false;
        if (!executionRunning[indexOf(otherKind(kind))]) {
            commandQueue.count = 0;
            queueCount = 0;
            commandQueue.nextWrite = 0;
            for (CommandSlot& s : commandQueue.slots) s.busy = false;
        }
        if (held(w)) releaseQueueMutex();
        break;
    }
    // Resolved after the queue mutex is given back, so an enqueue never waits
    // on it for a hung response thread.
    finishHandOvers(handOverState);
    --liveExecutionThreads;
    signalExchangeProgress();  // the line may be idle now
}

}  // namespace

const KindTexts& textsFor(ThreadKind kind) {
    return kind == ThreadKind::Basic ? kBasicTexts : kExTexts;
}

MutexWait waitHalfDuplexMutex() {
    const auto started = std::chrono::steady_clock::now();
    MutexWait w = MutexWait::Timeout;
    for (;;) {
        w = halfDuplexMutex().wait(kLineLookMs);
        if (w != MutexWait::Timeout) break;
        const auto now = std::chrono::steady_clock::now();
        if (MessageBoxOpen == 0 && now >= started + std::chrono::milliseconds(kLineGraceMs) &&
            now >= std::chrono::steady_clock::time_point(lineFreeBy.load()))
            break;
    }
    switch (w) {
        case MutexWait::Acquired:
        case MutexWait::Timeout:  // the caller refuses the command as an unanswered one
            break;
        case MutexWait::Abandoned:
            ErrorReporter(
                N_("Jeden z wątków korzystających z Mutex'a dla halfduplexu portu RS232\n "
                   "zakończył się bez jego zwolnienia,\n mozliwe zapętlenie programu."));
            break;
        case MutexWait::Failed:
            ErrorReporter(
                N_("Nieznany blad przy dostępie do Mutex'a dla halfduplexu portu RS232. Zakończ "
                   "program i uruchom go ponownie."));
            break;
    }
    return w;
}

ExchangeOutcome runExchange(ThreadKind kind, uint32_t slot, const PortBinding& port,
                            HandOverState& handOverState) {
    CommandSlot& s = commandQueue.slots[slot];
    ExchangeCounters counters;
    const uint8_t* line = takeLineImage(kind, s);
    holdWhilePortQuestionOpen();
    AwaitWritePermission(kind);
    transmitFirst(kind, s, slot, port, line, counters);
    switchToReceive(slot, port);
    return answerLoop(kind, s, slot, port, line, counters, handOverState);
}

bool startExecutionThread(ThreadKind kind, uint32_t slot) {
    ++liveExecutionThreads;
    // A thread of the session's pool that waits for work takes it; the run is
    // the same as on a thread of its own.
    if (executionPool(indexOf(kind)).post([kind, slot] { executionThread(kind, slot); }))
        return true;
    --liveExecutionThreads;
    return false;
}

}  // namespace wirak::engine_detail
