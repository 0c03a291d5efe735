#pragma once
// What a feature module is to the shell, and what the shell is to a feature.
//
// A feature (settings, the event register, the oscillograph ...) describes itself
// once, in one FeatureModule that its folder exports. The shell walks the
// program's list of them (features.list), in the order of the poll cycle, and
// knows nothing else of a feature. A feature reaches the shell's state (the main
// panel, the poll timer, the unit selection) through ShellContext and never
// includes the shell.

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/halfduplex.h"
#include "protocol/dispatch.h"
#include "runtime/panel_handle.h"
#include "runtime/types.h"

namespace wirak {

// A panel of a feature, registered with the run-time at start-up.
struct FeaturePanel {
    PanelDef (*definition)() = nullptr;  // its controls and the feature's callbacks
    // Loaded (and left hidden) at start-up; the shell stores the handle here. A
    // panel that is not loaded at start-up is loaded by its feature when first
    // opened (its handle is -1 until then).
    bool loadedAtStartup = false;
    std::atomic<int>* handle = nullptr;
};

// A control of the main panel (ui/main_panel.h) that the feature drives. The
// shell attaches the callback and enables the control; a button that no feature
// claims stays dimmed.
struct MainPanelAction {
    int control = 0;
    UiCallback callback{};
};

// A button of the main panel's "Funkcje" frame that the feature declares: its
// control id (mainFunction in ui/main_panel.h, which names its place in the
// frame), its stable name, its caption and what it does. The shell lays out
// every feature's buttons, each at its place.
struct MainPanelButton {
    int control = 0;
    const char* name = "";
    const char* caption = "";
    UiCallback callback{};
};

// A control on any panel of the program, named by the panel's name (PanelDef::name),
// that the feature drives: a panel may hold controls of a feature that does not
// own the panel (the RS485 orders on the service panel). The shell attaches the
// callback (which may be empty, for a control only read) and enables the control
// when it registers the panel; a control that no feature claims keeps the
// panel's definition.
struct PanelAction {
    std::string panel{};
    int control = 0;
    UiCallback callback{};
};

// An option of the program's command line that the feature takes, with a value
// (--trace FILE): the program shows it in its usage and hands the feature the
// value before start-up.
struct CommandLineOption {
    const char* name = "";   // "--trace"
    const char* value = "";  // the value's name in the usage: "FILE"
    const char* help = "";   // what it does, the option's line in the usage
    // Takes the value, on the main thread before start-up; false with the reason,
    // and the program ends with status 2.
    std::function<bool(const std::string& value, std::string* error)> apply{};
    // The option asks for its feature's task (FeatureModule::commandTask): the
    // program runs without a screen and, as the headless program, remembers
    // nothing of the run.
    bool asksForTask = false;
    // The option only shapes that task (shown with it in the usage).
    bool ofTask = false;
};

// A task that a feature's options ask for in place of the operator's session
// (wirak --backup FOLDER): the program runs it without a screen, on the
// user-interface thread once the port shown is open, and ends with the status
// it returns.
struct CommandTask {
    std::function<int()> run{};  // empty: no task was asked for
    int startUnit = -1;          // the unit the main panel shows at start-up; -1: as given
    std::string error{};         // the options do not fit together: the program ends with 2
};

struct FeatureModule {
    const char* name = "";  // for diagnostics and --list-controls

    std::vector<FeaturePanel> panels{};
    // Its buttons in the "Funkcje" frame of the main panel.
    std::vector<MainPanelButton> mainPanelButtons{};
    // Controls of the main panel's other frames that it drives.
    std::vector<MainPanelAction> mainPanelActions{};
    // Controls it drives on other panels (the main panel's go in mainPanelActions).
    std::vector<PanelAction> panelActions{};

    // Response handlers by response code (DispatchResponse). Each says what its
    // answer is to a caller waiting for it itself (WaitedAnswer): the dispatcher
    // knows no more of a code than its handler tells.
    std::vector<std::pair<uint8_t, ResponseHandler>> responseHandlers{};
    // The feature's part of the loss-of-link handling, by step.
    std::vector<std::pair<LinkLossStep, std::function<void()>>> linkLossSteps{};

    // Its step of the poll cycle: runs on every tick on which the status request
    // was queued, in the order of the feature list. User-interface thread.
    std::function<void()> pollStep{};
    // The port has been opened (true) or could not be (false): the feature
    // begins, or gives up, identifying the unit the main panel shows.
    // User-interface thread.
    std::function<void(bool opened)> onPortOpened{};
    // The operator picked another unit number: the old unit's exchanges have
    // ended and the queue is empty; the feature begins identifying the new one.
    // User-interface thread.
    std::function<void()> onUnitSelected{};
    // True while the feature's read that identifies the unit is queued or under
    // way: a unit picked meanwhile gives up the exchange rather than waiting for
    // its silence to run out. Any thread.
    std::function<bool()> identifying{};
    // The first status reply after the unit number changed (response thread).
    std::function<void()> onFreshConnection{};
    // A status reply with an error code the program explains, after its message
    // (response thread).
    std::function<void(uint8_t errorCode)> onUnitError{};
    // A command's exchange has ended (execution thread), see registerExchangeEndAction.
    ExchangeEndAction onExchangeEnd{};

    // The reader's polling-stopped flag (1 while it is off); the shell sets it to 1
    // at start-up, and ShellContext::pauseReaders saves it and sets it to 1 while
    // the line is needed for something else. Null without a reader.
    std::atomic<uint32_t>* pollingStopped = nullptr;
    // What the reader needs when a pause gives its flag back as 0 (running), e.g.
    // the oscillograph asks for its next block at once.
    std::function<void()> resume{};
    // A reader whose flag a pause leaves at 1 (the test word: the operator
    // switches the test on again).
    bool staysStoppedAfterPause = false;

    // Runs once at start-up after the panels are loaded, before the port opens
    // (user-interface thread): the feature's records to their start-up values.
    std::function<void()> atStartup{};

    // The options of the program's command line that it takes.
    std::vector<CommandLineOption> commandLineOptions{};
    // The task its options asked for, if any; called once the options are applied.
    std::function<CommandTask()> commandTask{};
};

// Every reader's polling-stopped flag as ShellContext::pauseReaders found it;
// handed back to restoreReaders.
class PausedReaders {
  private:
    friend class ShellContext;
    std::vector<std::pair<const FeatureModule*, uint32_t>> saved_;
};

// The shell's state as features may reach it. Any thread unless said otherwise.
class ShellContext {
  public:
    virtual ~ShellContext() = default;

    // Takes the line from every feature's reader, for a task that needs it alone
    // (a device search): the poll timer off, every polling-stopped flag saved and
    // set to 1. User-interface thread.
    [[nodiscard]] PausedReaders pauseReaders();
    // The flags as pauseReaders found them, except a reader that stays stopped
    // after a pause; a reader that runs again gets what it needs to go on. The
    // poll timer is left off: the caller turns it on when the cycle is to run.
    void restoreReaders(const PausedReaders& paused);

    // The main panel's handle (-1 while it is not loaded).
    virtual int mainPanel() const = 0;
    // The poll timer (Powtarzanie): on or off, and its interval in seconds.
    virtual void setPollTimer(bool enabled) = 0;
    virtual void setPollInterval(double seconds) = 0;
    // Connects to another unit as if the operator had typed its number into the
    // unit control and committed it. User-interface thread.
    virtual void selectUnit(int unit) = 0;
    // The program's features, in the order of the poll cycle.
    virtual std::span<const FeatureModule* const> features() const = 0;
};

// Leaving what the panels show (the exit, another unit or port, a settings file
// loaded) while values are changed and not written to the unit: the operator is
// asked once whether to drop them. True to go on: nothing was edited, or every
// edited value is put back to what the unit or the file gave. False: the
// operator keeps them, and the caller leaves everything as it was.
// User-interface thread.
bool dropUnwrittenChanges();

// Installed by the shell at start-up; tests of a feature install their own.
// Without one, shell() is a context with no main panel that does nothing.
void setShellContext(ShellContext* context);
ShellContext& shell();

// The main panel's ids (ui/main_panel.h, a layer this one does not see).
enum MainPanelControl : int;

// The main panel's handle, typed with its ids; shorthand for shell().mainPanel().
inline PanelHandle<MainPanelControl> mainPanel() {
    return PanelHandle<MainPanelControl>{shell().mainPanel()};
}

}  // namespace wirak
