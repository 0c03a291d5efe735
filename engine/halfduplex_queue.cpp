// The command queue: admission of a new command (QueueCommand, QueueCommandEx),
// the enqueue into a free slot, and the start of the execution thread of its kind.

#include <cstring>

#include "engine/flags.h"
#include "engine/halfduplex_internal.h"
#include "engine/operator.h"
#include "engine/timing.h"
#include "link/ERROR.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "link/RS_Radio.h"
#include "platform/sleep.h"
#include "platform/i18n.h"

namespace wirak {

std::atomic<uint32_t> hExecuteThread{0};
std::atomic<uint32_t> hExecuteThreadEx{0};
std::atomic<uint32_t> hExecuteThreadCopy{0};
std::atomic<uint32_t> hExecuteThreadExCopy{0};

namespace engine_detail {

CommandQueue commandQueue;
PortBinding slotPorts[4];
std::atomic<bool> slotAbandoned[4] = {false, false, false, false};
std::atomic<uint32_t> queueCount{0};
std::atomic<bool> executionRunning[2] = {false, false};
std::atomic<uint32_t> liveExecutionThreads{0};

namespace {

// Keeps two enqueues apart before the queue mutex is taken; a flag with a
// bounded wait, not a lock. Taken and released by the enqueue.
std::atomic<uint32_t> entryGuard{0};

constexpr uint32_t kQueueAdmits = 3;  // commands queued at once (of four slots)
constexpr uint32_t kQueueMutexWaitMs = 5000;

// How long and how often a caller waits for room in a full queue.
constexpr uint32_t kRoomWaitMs = 300;
constexpr int kRoomLooks = 3;

void takeEntryGuard() {
    for (int i = 0; i < 10 && entryGuard != 0; ++i) {
        sleepMs(10);
        if (i == 9) ErrorReporter(N_("opóźnienie przy dostępie do kolejki"));
    }
    entryGuard = 1;  // taken in any case: the guard only delays, it never refuses
}

void releaseEntryGuard() {
    entryGuard = 0;
}

// The parts of a slot that the caller decides.
struct NewCommand {
    uint32_t wait;
    uint32_t tries;
    uint32_t frameLength;
    uint32_t transmitTime;
    uint8_t commandCode;
    uint8_t expectedCode;
    uint32_t transmissions;
    const uint8_t* frameImage;
};

// Looks at up to four slots from the next-write index for a free one. Queue mutex held.
int findFreeSlotLocked() {
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t slot = (commandQueue.nextWrite + i) % 4;
        if (!commandQueue.slots[slot].busy) return static_cast<int>(slot);
    }
    return -1;
}

void fillSlotLocked(uint32_t slot, ThreadKind kind, const NewCommand& c) {
    CommandSlot& s = commandQueue.slots[slot];
    s.wait = c.wait;
    s.tries = c.tries;
    s.frameLength = c.frameLength;
    s.transmitTime = c.transmitTime;
    s.commandCode = c.commandCode;
    s.expectedCode = c.expectedCode;
    s.transmissions = c.transmissions;
    std::memcpy(s.frameImage, c.frameImage, c.frameLength);
    s.busy = true;
    slotPorts[slot] = bindToOpenPort();
    slotAbandoned[slot] = false;
    if (kind == ThreadKind::Basic)
        commandQueue.lastBasicSlot = slot;
    else
        commandQueue.lastExSlot = slot;
    commandQueue.nextWrite = (slot + 1) % 4;
    queueCount = ++commandQueue.count;
}

// Puts the command into a free slot and makes sure a thread of its kind will
// serve it. Returns false when the queue refused it.
bool enqueue(ThreadKind kind, NewCommand c) {
    const KindTexts& texts = textsFor(kind);
    if (c.wait > kMaxReplyWaitMs) c.wait = 0;
    if (LinkSuspended) {
        ErrorReporter(texts.refusedAfterLinkLoss);
        EndExchange();
        return false;
    }
    takeEntryGuard();

    const MutexWait w = waitQueueMutex(kQueueMutexWaitMs);
    if (w == MutexWait::Abandoned) {
        releaseEntryGuard();  // and go on as if acquired
    } else if (w != MutexWait::Acquired) {
        // The queue cannot be had: the command is dropped as if it had been lost on the line.
        releaseEntryGuard();
        HandleLinkLoss();
        return true;
    }

    if (commandQueue.count >= kQueueAdmits) {
        releaseQueueMutex();
        releaseEntryGuard();
        ErrorReporter(N_("Przepełnienie kolejki!"));
        return false;
    }
    const int slot = findFreeSlotLocked();
    if (slot < 0) {
        releaseEntryGuard();
        releaseQueueMutex();
        return false;
    }
    fillSlotLocked(static_cast<uint32_t>(slot), kind, c);

    // Claim the thread start here, under the mutex: a thread that is ending has
    // either searched the slots before this point (and marked itself not running)
    // or will search after it and find this slot.
    const bool mustStart = !executionRunning[indexOf(kind)];
    const bool otherRuns = executionRunning[indexOf(otherKind(kind))];
    const uint32_t firstSlot =
        kind == ThreadKind::Basic ? commandQueue.lastBasicSlot : commandQueue.lastExSlot;
    if (mustStart) executionRunning[indexOf(kind)] = true;
    releaseQueueMutex();

    if (mustStart) {
        // The first thread on an idle line may write at once.
        if (!otherRuns) WriteAllowed = 1;
        if (!startExecutionThread(kind, firstSlot)) {
            releaseEntryGuard();
            ErrorReporter(kThreadNotCreated);
            // Nobody would ever serve the slot: give it back rather than leave the
            // queue one place shorter until the next port open.
            if (waitQueueMutex(kQueueMutexWaitMs) == MutexWait::Acquired) {
                freeSlotLocked(firstSlot);
                executionRunning[indexOf(kind)] = false;
                releaseQueueMutex();
            }
            return false;
        }
    }
    releaseEntryGuard();
    return true;
}

// Admission common to both kinds. The payload is in the request being built.
QueueResult queueCommon(ThreadKind kind, uint8_t commandCode, uint8_t expectedCode,
                        uint32_t transmissions, uint32_t repeats, uint32_t replyTimeoutMs) {
    if (!PortOpen) {
        discardRequest();
        return QueueResult::NoPortOrFull;
    }

    // The frame is built before waiting for room, so that the request (and its
    // builder lock) is free again at once; a refused command simply drops it.
    uint8_t image[kFrameImageSize];
    const size_t frameLength = assembleRequestFrame(commandCode, image);

    for (int look = 0; look < kRoomLooks && queueCount >= kQueueAdmits; ++look)
        sleepMs(kRoomWaitMs);
    if (queueCount >= kQueueAdmits) {
        ShowMessage(N_("Błąd RS232"),
                    N_("Przepelnienie kolejki rozkazów.\n Maximum 4 rozkazy jednoczesnie\n"));
        return QueueResult::NoPortOrFull;
    }
    // A payload too long for a frame was refused by the assembly and is gone.
    if (frameLength == 0) return QueueResult::NoPortOrFull;

    CrcErrorSnapshot = ASC1_blad_crc32.load();

    const NewCommand c{replyWaitMs(replyTimeoutMs),
                       repeats,
                       static_cast<uint32_t>(frameLength),
                       transmitTimeMs(static_cast<uint32_t>(frameLength)),
                       commandCode,
                       expectedCode,
                       transmissions,
                       image};
    if (enqueue(kind, c)) return QueueResult::Queued;
    if (LinkSuspended) return QueueResult::RefusedLinkSuspended;
    ShowMessage(N_("Błąd RS232"), textsFor(kind).badQueuePointer);
    EndExchange();
    return QueueResult::RefusedLinkUp;
}

}  // namespace

MutexWait waitQueueMutex(uint32_t timeoutMs) {
    const MutexWait w = queueMutex().wait(timeoutMs);
    switch (w) {
        case MutexWait::Acquired:
            break;
        case MutexWait::Timeout:
            ErrorReporter(
                N_("Nie można doczekać się na dostęp do Mutex'a dla kolejki portu RS232.\n Zakończ "
                "program i uruchom go ponownie."));
            break;
        case MutexWait::Abandoned:
            ErrorReporter(
                N_("Jeden z wątków korzystających z Mutex'a dla kolejki portu RS232\n zakończył się "
                "bez jego zwolnienia,\n mozliwe zapętlenie programu."));
            break;
        case MutexWait::Failed:
            ErrorReporter(
                N_("Nieznany blad przy dostępie do Mutex'a dla kolejki portu RS232. Zakończ program i "
                "uruchom go ponownie."));
            break;
    }
    return w;
}

void releaseQueueMutex() {
    if (!queueMutex().release()) ErrorReporter(kQueueMutexReleaseFailed);
}

void freeSlotLocked(uint32_t slot) {
    CommandSlot& s = commandQueue.slots[slot];
    if (!s.busy) return;
    s.busy = false;
    s.transmissions = 0;
    slotPorts[slot] = PortBinding{};
    if (commandQueue.count > 0) --commandQueue.count;
    queueCount = commandQueue.count;
    signalExchangeProgress();
}

}  // namespace engine_detail

using namespace engine_detail;

QueueResult QueueCommand(uint8_t commandCode, uint32_t repeats, uint32_t replyTimeoutMs) {
    return queueCommon(ThreadKind::Basic, commandCode, 0, 0, repeats, replyTimeoutMs);
}

QueueResult QueueCommandEx(uint8_t commandCode, uint8_t expectedCode, uint32_t transmissions,
                           uint32_t repeats, uint32_t replyTimeoutMs) {
    // A slot with no transmissions is a basic one: an Ex command is sent at least once.
    if (transmissions == 0) transmissions = 1;
    return queueCommon(ThreadKind::Ex, commandCode, expectedCode, transmissions, repeats,
                       replyTimeoutMs);
}

uint32_t commandQueueCount() {
    return queueCount;
}

bool executionThreadsRunning() {
    return executionRunning[0] || executionRunning[1];
}

void abandonExchangesUnderWay() {
    if (waitQueueMutex(kQueueMutexWaitMs) != MutexWait::Acquired) return;
    for (uint32_t slot = 0; slot < 4; ++slot)
        if (commandQueue.slots[slot].busy) slotAbandoned[slot] = true;
    releaseQueueMutex();
}

void resetCommandQueue() {
    // At an open nothing should be left of the last port; a thread still draining
    // its slots keeps them until it is done.
    if (waitQueueMutex(5000) != MutexWait::Acquired) return;
    if (!executionThreadsRunning()) {
        for (CommandSlot& s : commandQueue.slots) s = CommandSlot{};
        for (PortBinding& b : slotPorts) b = PortBinding{};
        commandQueue.nextWrite = 0;
        commandQueue.count = 0;
        queueCount = 0;
    }
    releaseQueueMutex();
}

}  // namespace wirak
