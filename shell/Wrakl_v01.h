#pragma once
// The application shell: start-up, the main panel's own callbacks (port and unit
// selection, the poll cycle, the exit), and the features it walks (shell/features.h).

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "runtime/panel_handle.h"
#include "runtime/types.h"
#include "ui/main_panel.h"

namespace wirak {

// What the command line sets: the values the port and unit controls show at start-up.
struct StartOptions {
    int port = 1;
    int unit = 0;
    // A task run in place of the operator's session once the port is open (a
    // feature's CommandTask); its status is the program's.
    std::function<int()> task{};
};

// The main panel's handle (-1 while it is not loaded). Written once at start-up
// on the user-interface thread; read by every thread that shows something on it.
extern SharedPanelHandle<MainPanelControl> panelHandle;

// The program's entry on the user-interface thread: loads the panels, opens the
// port shown, runs the user interface until orderlyExit and closes the port.
// Returns 0 (or the status of the start options' task), or -1 when a panel cannot be loaded.
int Wrakl_v01_main(const StartOptions& options);

// Connects the engine's boxes and indicators, the link's reporter and boxes and
// the dispatcher to the run-time, installs the shell's context for the features,
// and hands every feature's handlers and steps to the engine and the dispatcher
// (once per process). Called by Wrakl_v01_main; tests that drive pieces alone
// call it too.
void installShellInterfaces();

// The main panel with the shell's callbacks and every feature's controls attached.
PanelDef programMainPanelDefinition(const StartOptions& options);

// Gives the controls of `def` that features claim (FeatureModule::mainPanelActions
// for the main panel, panelActions for any panel by its name) their callbacks and
// enables them.
void attachClaimedControls(PanelDef& def);

// Registers the main panel and every feature's panels with the run-time, without
// loading them (start-up, and --list-controls).
void registerProgramPanels(const StartOptions& options);

// Main-panel callbacks.
int wolaj_nr_portu(int panel, int control, UiEvent event, int data1, int data2);
int num_slk_siec(int panel, int control, UiEvent event, int data1, int data2);
int Powtarzanie(int panel, int control, UiEvent event, int data1, int data2);
int exit_prog(int panel, int control, UiEvent event, int data1, int data2);

// The orderly exit that exit_prog runs, also the run-time's exit handler: poll
// timer off, the queue let drain, the port closed (its settings put back), the
// user interface told to quit; Wrakl_v01_main then waits for the engine's
// threads. User-interface thread.
void orderlyExit();

// Enables or disables the main panel's poll timer; its interval in seconds.
void setPollTimer(bool enabled);
void setPollInterval(double seconds);

}  // namespace wirak
