#pragma once
// Moving the protection settings, the clock, the name and the active bank between
// the main panel and the unit: the main panel's callbacks and the handlers of
// the unit's answers 1, 2, 8 and 0x14 (the
// dispatcher itself notes answer 3, which carries nothing).

#include "app/runtime/ui_types.h"

namespace wirak {

// Main-panel callbacks (user-interface thread; commit, and value changed for the ring).
int odczyt_nst(int panel, int control, UiEvent event, int data1, int data2);
int zapis_nst(int panel, int control, UiEvent event, int data1, int data2);
int zapis_daty(int panel, int control, UiEvent event, int data1, int data2);
int zapis_nazwy(int panel, int control, UiEvent event, int data1, int data2);
int ustaw_act_bank(int panel, int control, UiEvent event, int data1, int data2);

// Registers the answer handlers with the dispatcher and the module's part of the
// loss-of-link handling. Start-up, before a port opens.
void registerSettingsHandlers();

}  // namespace wirak
