// Supervision of the link: write permission, the end of an exchange, the
// loss-of-link handling, the port-error gate and the emergency close.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/flags.h"
#include "engine/halfduplex_internal.h"
#include "engine/linkquality.h"
#include "engine/operator.h"
#include "engine/timing.h"
#include "engine/workers.h"
#include "link/ERROR.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "platform/i18n.h"
#include "platform/sleep.h"

namespace wirak {

namespace engine_detail {

std::atomic<uint32_t> statEmergencyCloses{0};
std::atomic<uint32_t> emergencyCloseRunning{0};

namespace {

constexpr uint32_t kPortQuestionLookMs = 60;
constexpr uint32_t kIdleLookMs = 10;

// The operator is being asked the port-error question; set and cleared by the
// gate call that asks, read by the other gate calls and the execution threads.
std::atomic<uint32_t> portQuestionOpen{0};
// Set while no port-error question is open; the gate resets it while it asks.
Event portQuestionAnswered(EventReset::Manual, true);

// Guards linkLossSteps; written by feature modules at start-up, read by HandleLinkLoss.
std::mutex linkLossStepsMutex;
std::vector<std::function<void()>> linkLossSteps[4];

// The dispatcher of accepted answers; written at start-up, read by the response threads.
std::atomic<ResponseDispatcher> responseDispatcher{nullptr};

// Guards exchangeEndActions; written at start-up, read by the execution threads.
std::mutex exchangeEndMutex;
std::vector<ExchangeEndAction> exchangeEndActions;

void runLinkLossStep(LinkLossStep step) {
    std::vector<std::function<void()>> actions;
    {
        std::lock_guard lock(linkLossStepsMutex);
        actions = linkLossSteps[static_cast<int>(step)];
    }
    for (auto& action : actions) action();
}

// What the operator is told when a unit stopped answering, chosen by what was
// heard: CRC errors, bytes without an answer (noise), or nothing at all.
void tellOperatorLinkLost(bool crcErrors) {
    if (crcErrors) {
        ShowMessage(N_("RS232 Komunikat"),
                    N_("\nKomunikacja radiowa z - Wirak - \nzostała przerwana z powodu zbyt dużej "
                       "ilości błędów!!!\n"));
    } else if (BytesHeard == 0) {
        char text[256];
        std::snprintf(text, sizeof text, "%s\n%s",
                      N_("\tWyłączone lub uszkodzone radio !\nSprawdz połączenie radia z portem RS232 "
                      "i podłączenie anteny.\n"),
                      N_("\tBrak komunikacji radiowej z - Wirak - !!!"));
        ShowMessage(N_("RS232 Komunikat"), text);
    } else {
        clearLinkQuality();
        ShowMessage(N_("RS232 Komunikat"), N_("Brak komunikacji radiowej z - Wirak - !!!\n"));
    }
}

// In reply-wait mode (typically two units with one number answering a search):
// the CRC errors are counted and the likely cause named.
void tellOperatorCrcErrors(uint32_t errors) {
    ShowMessage(N_("RS232 Komunikat"), replyWaitCrcText(errors, adres_urzadzenia));
}

// The reporter a waiting caller installed instead of the message; written by
// that caller (user-interface thread), read by the execution threads.
std::atomic<ReplyWaitCrcReporter> replyWaitCrcReporter{nullptr};

void emergencyClose() {
    if (PortOpen) {
        LinkSuspended = 1;
        PortOpen = 0;
        sleepMs(60);
        // The thread whose I/O failed, and its partner, finish their exchanges first.
        for (int i = 0; i < 500 && executionThreadsRunning(); ++i) sleepMs(60);
        ASC1_odebrano_ramke = 0;
        if (!BreakDownCommPort()) {
            showSystemBox(
                N_("RS232 Komunikat"),
                N_("Nie można awaryjnie zamknąć portu szeregowego związanego z komunikacją"),
                BoxIcon::None);
        } else {
            sleepMs(100);
            GlobalCleanup();
        }
    }
    ++statEmergencyCloses;
    emergencyCloseRunning = 0;
}

void startEmergencyClose() {
    // One is enough: a second would find the port-open flag already clear.
    if (emergencyCloseRunning.exchange(1) != 0) return;
    try {
        std::thread(emergencyClose).detach();
    } catch (const std::system_error&) {
        emergencyCloseRunning = 0;
        ErrorReporter(
            N_("Nie mo¬na utworzyŠ procesu dla awaryjnego zamknięcia portu RS232. Uruchom program "
               "jeszcze raz!"));
    }
}

// Cancel in the gate for the calling execution thread's own slot: nothing more
// to send or wait for, so its exchange ends at once. The slot stays busy (and of
// its kind) until the exchange frees it, so the queue's bookkeeping holds.
void endSlotExchange(int slot) {
    if (slot < 0 || slot > 3) return;
    CommandSlot& s = commandQueue.slots[slot];
    s.wait = 0;
    s.tries = 0;
    s.frameLength = 0;
    s.transmitTime = 0;
    s.commandCode = 0;
    s.expectedCode = 0;
}

bool gateHook(int /*slot*/) {
    // The link does not know which slot is on the line; only an execution thread does.
    return PortErrorGate(-1);
}

}  // namespace

void dispatchAnswer(uint8_t responseCode) {
    if (ResponseDispatcher dispatch = responseDispatcher.load()) dispatch(responseCode);
}

void runExchangeEndActions(uint8_t commandCode, bool answered) {
    std::vector<ExchangeEndAction> actions;
    {
        std::lock_guard lock(exchangeEndMutex);
        actions = exchangeEndActions;
    }
    for (auto& action : actions) action(commandCode, answered);
}

void holdWhilePortQuestionOpen() {
    while (portQuestionOpen != 0) portQuestionAnswered.wait(kPortQuestionLookMs);
}

void AwaitWritePermission(ThreadKind kind) {
    if (WriteAllowed) return;
    if (AllowNextWriteEvent.wait(kWritePermissionEventMs)) return;
    bool allowed = false;
    for (uint32_t i = 0; i < kWritePermissionLooks && !allowed; ++i) {
        allowed = WriteAllowed != 0;
        if (!allowed) sleepMs(kWritePermissionLookMs);
    }
    if (!allowed) ErrorReporter(textsFor(kind).noWritePermission);
    if (!LinkSuspended) {
        showErrorBox(N_("Zbyt duże wykorzystanie portu szeregowego. Możliwe wystąpienie błędów."));
        WriteAllowed = 1;
    }
}

}  // namespace engine_detail

using namespace engine_detail;

void EndExchange() {
    ResponseSeen = 1;
    if (ReplyWaitMode) {
        ReplyFailed = 1;
        markReplyDone();
    }
}

void registerLinkLossStep(LinkLossStep step, std::function<void()> action) {
    std::lock_guard lock(linkLossStepsMutex);
    linkLossSteps[static_cast<int>(step)].push_back(std::move(action));
}

void setResponseDispatcher(ResponseDispatcher dispatcher) {
    responseDispatcher = dispatcher;
}

void clearEngineRegistrations() {
    {
        std::lock_guard lock(linkLossStepsMutex);
        for (auto& steps : linkLossSteps) steps.clear();
    }
    std::lock_guard lock(exchangeEndMutex);
    exchangeEndActions.clear();
}

void registerExchangeEndAction(ExchangeEndAction action) {
    std::lock_guard lock(exchangeEndMutex);
    exchangeEndActions.push_back(std::move(action));
}

namespace {

// The no-link state of the program: readers off, controls undimmed, the main
// panel's lamps and indicators dark.
void enterNoLinkState() {
    LinkSuspended = 1;
    runLinkLossStep(LinkLossStep::RecordUnitNumber);

    operatorInterface().linkActivity(false);
    runLinkLossStep(LinkLossStep::Undim);
    runLinkLossStep(LinkLossStep::StopReaders);

    forgetUnitStatus();
}

}  // namespace

namespace {

// However a port was closed, the program shows no link at once: a long
// operation that had the line (a firmware update, a flash check, a search) is
// in reply-wait mode, where an unanswered exchange leaves the main panel alone,
// so the close itself must say that the link is gone.
void publishPortClosed() {
    enterNoLinkState();
    clearLinkQuality();
}

}  // namespace

void forgetUnitStatus() {
    runLinkLossStep(LinkLossStep::MainPanel);
    operatorInterface().unitStatus(UnitStatus{});
}

std::string replyWaitCrcText(uint32_t errors, int address) {
    const int n = static_cast<int>(errors);
    char text[256];
    if (n == 1)
        std::snprintf(text, sizeof text,
                      tr("Wystąpił %d błąd sumy kontrolnej.\nByć może numer%djest przypisany "
                         "wiecej jak jednemu WirakL\n"),
                      n, address);
    else
        std::snprintf(text, sizeof text,
                      tr("Wystąpiły %d błądy sumy kontrolnej.\nNajpradopodobniej numer%djest "
                         "przypisany wiecej jak jednemu WirakL\n"),
                      n, address);
    return text;
}

void setReplyWaitCrcReporter(ReplyWaitCrcReporter reporter) {
    replyWaitCrcReporter = reporter;
}

void HandleLinkLoss() {
    const uint32_t crcErrors = ASC1_blad_crc32 - CrcErrorSnapshot;
    if (ReplyWaitMode) {
        // The waiting caller decides what happens next; the link stays up.
        if (crcErrors > 0) {
            if (ReplyWaitCrcReporter report = replyWaitCrcReporter.load())
                report(crcErrors);
            else
                tellOperatorCrcErrors(crcErrors);
        }
        ReplyFailed = 1;
        markReplyDone();
        return;
    }
    enterNoLinkState();
    tellOperatorLinkLost(crcErrors > 0);
    ResponseSeen = 1;
}

namespace engine_detail {

void HandleGivenUpPort() {
    if (ReplyWaitMode) {
        ReplyFailed = 1;
        markReplyDone();
        return;
    }
    enterNoLinkState();
    ResponseSeen = 1;
}

}  // namespace engine_detail

bool PortErrorGate(int slot) {
    if (LinkSuspended && !PortOpen) return false;
    // The first failure after an open is always shown.
    if (PortFailing.exchange(1) == 0) return true;
    // While the operator has the question, it is the only box: the failures of
    // the other threads meanwhile are not shown, nor asked about again.
    if (portQuestionOpen.exchange(1) != 0) return false;
    portQuestionAnswered.reset();
    const bool goOn = AskRetry(
        N_("Bląd obsługi RS232"),
        N_("Jeżeli używasz konwertera RS232 <-> USB,\nsprawdź czy dobrze włożona jest wtyczka USB "
           "konwertera.\n\nCzy chcesz kontynuować komunikację na aktualnie wybranym "
           "portcie\nszeregowym "
           "i otrzymywać następne komunikaty o błędach?\n(Rezygnacja z wyświetlania dalszych "
           "błędów "
           "spwoduje przerwanie komunikacji)"));
    portQuestionOpen = 0;
    portQuestionAnswered.set();
    if (goOn) {
        clearPortFailingOnRetry();
        return true;
    }
    endSlotExchange(slot);
    operatorInterface().pollingStopped();
    LinkSuspended = 1;
    startEmergencyClose();
    return false;
}

void initEngine() {
    setPortErrorGateHook(&gateHook);
    setCommandQueueResetHook(&resetCommandQueue);
    setPortClosedHook(&publishPortClosed);
}

bool waitForExchangesToEnd(uint32_t timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto idle = [] { return commandQueueCount() == 0 && !executionThreadsRunning(); };
    while (!idle()) {
        if (timeoutMs != kNoTimeLimit && std::chrono::steady_clock::now() >= deadline) break;
        sleepMs(kIdleLookMs);
    }
    return idle();
}

bool waitForEmergencyClose(uint32_t timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (emergencyCloseRunning != 0 && std::chrono::steady_clock::now() < deadline)
        sleepMs(kIdleLookMs);
    return emergencyCloseRunning == 0;
}

bool shutdownEngine(uint32_t timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto idle = [] {
        return liveExecutionThreads == 0 && liveResponseThreads == 0 && emergencyCloseRunning == 0;
    };
    while (!idle() && std::chrono::steady_clock::now() < deadline) sleepMs(5);
    if (!idle()) return false;
    // The threads that wait for work end too, so none is left behind.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return retireWorkers(static_cast<uint32_t>(std::max<int64_t>(left.count(), 0)));
}

void resetEngineStats() {
    statExchanges = 0;
    statWatchdogExpiries = 0;
    statAbandonedResponses = 0;
    statEmergencyCloses = 0;
}

EngineStats engineStats() {
    return EngineStats{statExchanges,       statWatchdogExpiries, statAbandonedResponses,
                       liveResponseThreads, statEmergencyCloses,  waitingWorkers(),
                       startedWorkers()};
}

}  // namespace wirak
