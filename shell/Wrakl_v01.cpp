#include "shell/Wrakl_v01.h"

#include <mutex>
#include <string>
#include <vector>

#include "contract/unit_identity.h"
#include "engine/codes.h"
#include "engine/flags.h"
#include "engine/halfduplex.h"
#include "engine/linkquality.h"
#include "link/ERROR.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "link/RS_Radio.h"
#include "platform/i18n.h"
#include "platform/sleep.h"
#include "protocol/dispatch.h"
#include "protocol/status.h"
#include "runtime/runtime.h"
#include "shell/features.h"
#include "shell/session_notes.h"
#include "shell/shell_operator.h"
#include "ui/main_panel.h"

namespace wirak {

SharedPanelHandle<MainPanelControl> panelHandle{-1};

namespace {

ShellOperator shellOperator;
// The emergency close waits up to 30 s for the execution threads, then closes.
constexpr uint32_t kEmergencyCloseWaitMs = 31000;
bool titleSuffixApplied = false;  // the " (k+1)" suffix has been put on the title once; UI thread
// The port the program last went to, for the port control to show again when the
// operator keeps unwritten changes instead of leaving them. UI thread.
int portInUse = 0;

// What the features reach of the shell.
class MainShell final : public ShellContext {
  public:
    int mainPanel() const override { return panelHandle; }
    void setPollTimer(bool enabled) override { wirak::setPollTimer(enabled); }
    void setPollInterval(double seconds) override { wirak::setPollInterval(seconds); }
    void selectUnit(int unit) override {
        runtime().setValue(panelHandle, kMainUnit, unit);
        num_slk_siec(panelHandle, kMainUnit, UiEvent::Commit, 0, 0);
    }
    std::span<const FeatureModule* const> features() const override { return programFeatures(); }
};
MainShell mainShell;

// Reads the unit and port numbers from their controls.
int portControl() {
    return runtime().getInt(panelHandle, kMainPort);
}
int unitControl() {
    return runtime().getInt(panelHandle, kMainUnit);
}

// Waits while commands are queued or an exchange still runs, looking every
// 10 ms; at most `looks` times (0: no limit). An exchange that is still retrying
// must not go on transmitting on the port that is opened next.
void waitForEmptyQueue(int looks) {
    auto busy = [] { return commandQueueCount() != 0 || executionThreadsRunning(); };
    for (int i = 0; (looks == 0 || i < looks) && busy(); ++i) SleepMs(10);
}

// The main panel's title gets the copy's number when another copy holds instance 0.
void applyInstanceTitle() {
    const int k = instanceNumber();
    if (k == 0) return;
    const std::string title = runtime().panelTitle(panelHandle);
    runtime().setPanelTitle(panelHandle, instanceTitle(title, k, !titleSuffixApplied));
    titleSuffixApplied = true;
}

// Every feature's part of a port that opened, or did not.
void tellPortOpened(bool opened) {
    for (const FeatureModule* f : programFeatures())
        if (f->onPortOpened) f->onPortOpened(opened);
}

// A unit being identified is given up when the operator picks another.
bool identifyingUnit() {
    for (const FeatureModule* f : programFeatures())
        if (f->identifying && f->identifying()) return true;
    return false;
}

void openFailed() {
    tellPortOpened(false);
    LinkSuspended = 1;
    clearLinkQuality();
    operatorInterface().linkActivity(false);
}

void openSucceeded() {
    PortOpen = 1;
    LinkSuspended = 0;
    resetLinkQualityForNewUnit();
    adres_urzadzenia = static_cast<uint8_t>(unitControl());
    noteConnection(portControl(), adres_urzadzenia);
    tellPortOpened(true);
    LinkSuspended = 0;
    setPollTimer(true);
}

// A tick that finds the link suspended (no port, a loss of link) has nothing to
// poll until the operator or a feature resumes the link, so it puts the poll
// timer to sleep; clearing LinkSuspended wakes it again, wherever that happens.
// An explicit setPollTimer overrides a sleep either way.
std::mutex pollSleepMutex;
bool pollAsleep = false;  // guarded by pollSleepMutex

void sleepPollWhileSuspended() {
    std::lock_guard lock(pollSleepMutex);
    // Looked at again under the lock: a resume that cleared the flag since the
    // tick looked has found the timer awake and left it so.
    if (!LinkSuspended) return;
    pollAsleep = true;
    runtime().setTimerEnabled(panelHandle, kMainPollTimer, false);
}

void wakeSleepingPoll() {
    std::lock_guard lock(pollSleepMutex);
    if (!pollAsleep) return;
    pollAsleep = false;
    if (panelHandle >= 0) runtime().setTimerEnabled(panelHandle, kMainPollTimer, true);
}
}  // namespace

void setPollTimer(bool enabled) {
    std::lock_guard lock(pollSleepMutex);
    pollAsleep = false;
    runtime().setTimerEnabled(panelHandle, kMainPollTimer, enabled);
}

void setPollInterval(double seconds) {
    if (runtime().timerInterval(panelHandle, kMainPollTimer) != seconds)
        runtime().setTimerInterval(panelHandle, kMainPollTimer, seconds);
}

namespace {

// Hands each feature's answer handlers and steps to the dispatcher and the
// engine. Once per process: the engine's step lists only grow.
void installFeatures() {
    for (const FeatureModule* f : programFeatures()) {
        for (const auto& [code, handler] : f->responseHandlers)
            registerResponseHandler(code, handler);
        for (const auto& [step, action] : f->linkLossSteps) registerLinkLossStep(step, action);
        if (f->onFreshConnection) registerFreshConnectionReset(f->onFreshConnection);
        if (f->onUnitError) registerUnitErrorAction(f->onUnitError);
        if (f->onExchangeEnd) registerExchangeEndAction(f->onExchangeEnd);
    }
    // The shell's own part: a unit that went silent before its first status
    // reply does not empty the lists of the next one.
    registerLinkLossStep(LinkLossStep::StopReaders, [] { FreshConnection = 0; });
}

// Every feature's reader is off until the operator starts it.
void stopEveryReader() {
    for (const FeatureModule* f : programFeatures())
        if (f->pollingStopped) *f->pollingStopped = 1;
}

// Loads the panels that start-up loads (hidden), and gives the others the handle
// of a panel that is not loaded. False when one cannot be loaded.
bool loadStartupPanels() {
    for (const FeatureModule* f : programFeatures()) {
        for (const FeaturePanel& p : f->panels) {
            if (!p.handle) continue;
            *p.handle = -1;
            if (!p.loadedAtStartup) continue;
            *p.handle = runtime().loadPanel(p.definition().name);
            if (*p.handle < 0) return false;
        }
    }
    return true;
}

}  // namespace

void installShellInterfaces() {
    setOperatorInterface(&shellOperator);
    setShellContext(&mainShell);
    // The link's boxes count as open boxes too, so the engine asks no question over them.
    auto box = [](const std::string& caption, const std::string& text) {
        showSystemBox(caption, text, caption == N_("Błąd") ? BoxIcon::Error : BoxIcon::None);
    };
    setErrorMessageSink(box);
    setLinkBoxSink(box);
    setResponseDispatcher(&DispatchResponse);
    LinkSuspended.setResumeHook(&wakeSleepingPoll);
    initEngine();
    static std::once_flag featuresInstalled;
    std::call_once(featuresInstalled, installFeatures);
}

PanelDef programMainPanelDefinition(const StartOptions& options) {
    const MainPanelCallbacks callbacks{
        .wolaj_nr_portu = wolaj_nr_portu,
        .num_slk_siec = num_slk_siec,
        .Powtarzanie = Powtarzanie,
        .exit_prog = exit_prog,
    };
    // The features' buttons of the "Funkcje" frame, each at the place it names.
    std::vector<FunctionButton> functions;
    for (const FeatureModule* f : programFeatures())
        for (const MainPanelButton& b : f->mainPanelButtons)
            functions.push_back({b.control, b.name, b.caption, b.callback});
    PanelDef def = mainPanelDefinition(callbacks, options.port, options.unit, functions);
    attachClaimedControls(def);
    return def;
}

void attachClaimedControls(PanelDef& def) {
    auto claim = [&def](int control, const UiCallback& callback) {
        for (ControlDef& c : def.controls) {
            if (c.id != control) continue;
            c.callback = callback;
            c.dimmed = false;
        }
    };
    const bool isMainPanel = def.name == kMainPanelName;
    for (const FeatureModule* f : programFeatures()) {
        if (isMainPanel)
            for (const MainPanelAction& a : f->mainPanelActions) claim(a.control, a.callback);
        for (const PanelAction& a : f->panelActions)
            if (a.panel == def.name) claim(a.control, a.callback);
    }
}

void registerProgramPanels(const StartOptions& options) {
    runtime().registerPanel(programMainPanelDefinition(options));
    for (const FeatureModule* f : programFeatures()) {
        for (const FeaturePanel& p : f->panels) {
            PanelDef def = p.definition();
            attachClaimedControls(def);
            runtime().registerPanel(def);
        }
    }
}

int wolaj_nr_portu(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    if (portControl() != portInUse && !dropUnwrittenChanges()) {
        runtime().setValue(panelHandle, kMainPort, portInUse);
        return 0;
    }
    portInUse = portControl();
    setPollTimer(false);
    if (PortOpen) {
        runtime().processPendingEvents();
        waitForEmptyQueue(200);
        LinkSuspended = 1;
        if (CloseCommPort()) PortOpen = 0;
    }
    // Whatever the panel showed of a unit belongs to the port left behind.
    forgetUnitStatus();
    forgetUnitIdentity();
    // A port given up at the port-error question is still being closed in the
    // background; the new one is opened only after that close.
    waitForEmergencyClose(kEmergencyCloseWaitMs);
    const bool opened = OpenCommPort(portControl());
    if (opened) applyInstanceTitle();
    if (opened)
        openSucceeded();
    else
        openFailed();
    return 0;
}

int num_slk_siec(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    if (unitControl() != adres_urzadzenia && !dropUnwrittenChanges()) {
        runtime().setValue(panelHandle, kMainUnit, adres_urzadzenia);
        return 0;
    }
    // A unit still being identified is given up (the operator corrects a wrong
    // number); otherwise an answer already on the line is taken before the link
    // is suspended.
    if (identifyingUnit()) abandonExchangesUnderWay();
    waitForExchangesToEnd(kNoTimeLimit);
    LinkSuspended = 1;  // the engine drains what is queued
    waitForEmptyQueue(0);
    // The old unit's control mode must not pass an order to the new one, nor its
    // variant read the new one's answers.
    forgetUnitStatus();
    forgetUnitIdentity();
    adres_urzadzenia = static_cast<uint8_t>(unitControl());
    if (PortOpen) noteConnection(portControl(), adres_urzadzenia);
    FreshConnection = 1;
    resetLinkQualityForNewUnit();
    LinkSuspended = 0;
    for (const FeatureModule* f : programFeatures())
        if (f->onUnitSelected) f->onUnitSelected();
    setPollTimer(true);
    return 0;
}

int Powtarzanie(int, int, UiEvent event, int, int) {
    if (event != UiEvent::TimerTick) return 0;
    if (ResponseSeen) ResponseSeen = 0;
    if (LinkSuspended) {
        sleepPollWhileSuspended();
        return 0;
    }
    if (commandQueueCount() != 0 || !PortOpen) return 0;
    LastCommandCode = kCmdStatus;
    // A refused status request is simply asked again on a later tick.
    (void)QueueCommand(LastCommandCode, kCommonRepeats, 500);
    for (const FeatureModule* f : programFeatures())
        if (f->pollStep) f->pollStep();
    return 0;
}

// The program's one way out: "Koniec", the window's close box (its close control
// is "Koniec"), the end of headless input and SIGTERM or SIGINT (both through
// Runtime::requestExit).
void orderlyExit() {
    setPollTimer(false);
    SleepMs(100);
    if (commandQueueCount() != 0) SleepMs(200);
    if (!CloseCommPort() && PortOpen)
        ShowMessage(N_("RS232 Komunikat"),
                    N_("Nie można zamknąć portu szeregowego związanego z transmisją radiową\n"));
    else
        PortOpen = 0;
    runtime().quitUserInterface();
}

int exit_prog(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    if (!dropUnwrittenChanges()) return 0;
    orderlyExit();
    return 0;
}

int Wrakl_v01_main(const StartOptions& options) {
    installShellInterfaces();
    titleSuffixApplied = false;  // the main panel loaded below has its title as defined
    registerProgramPanels(options);
    panelHandle = runtime().loadPanel(kMainPanelName);
    if (panelHandle < 0) return -1;
    runtime().showPanel(panelHandle);
    if (!loadStartupPanels()) return -1;
    for (const FeatureModule* f : programFeatures())
        if (f->atStartup) f->atStartup();
    stopEveryReader();
    runtime().setExitHandler(orderlyExit);

    wolaj_nr_portu(panelHandle, kMainPort, UiEvent::Commit, 0, 0);
    int status = 0;
    if (options.task)
        status = options.task();
    else
        runtime().runUserInterface();
    if (PortOpen && CloseCommPort()) PortOpen = 0;
    shutdownEngine(10000);
    return status;
}

}  // namespace wirak
