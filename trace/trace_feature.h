#pragma once
// The link trace as the shell sees it: the panel opened from the main panel, and
// the trace file of the command line (--trace FILE, an option the feature declares).

#include <string>

#include "contract/feature.h"
#include "runtime/panel_handle.h"
#include "ui/main_panel.h"
#include "ui/trace_panel.h"

namespace wirak {

// Its button in the main panel's "Funkcje" frame.
inline constexpr MainPanelControl kMainTrace = mainFunction(16);

const FeatureModule& traceFeature();

// Writes the link trace to `path` (appended) from now on, for the whole run.
// False with the system's error text. Before start-up, on the main thread.
bool startTraceFile(const std::string& path, std::string* error);

// The trace panel's handle (-1 while it is not loaded).
extern SharedPanelHandle<TracePanelControl> tracePanel;

// Panel callbacks (user-interface thread).
int wyswietl_slad(int panel, int control, UiEvent event, int data1, int data2);
int pauza_sladu(int panel, int control, UiEvent event, int data1, int data2);
int filtr_sladu(int panel, int control, UiEvent event, int data1, int data2);
int wyczysc_slad(int panel, int control, UiEvent event, int data1, int data2);
int zapisz_slad(int panel, int control, UiEvent event, int data1, int data2);
int zamknij_slad(int panel, int control, UiEvent event, int data1, int data2);
int odswiez_slad(int panel, int control, UiEvent event, int data1, int data2);

}  // namespace wirak
