#pragma once
// "Kopia zapasowa..." on the main panel (the current unit) and on the search
// panel (the units found): a folder dialog, then the backup behind a progress
// dialog that names the unit (i of N, number and name) and the step; "Przerwij"
// stops it after the step under way, keeping what was saved. The report is
// shown at the end. User-interface thread.

#include "runtime/types.h"

namespace wirak {

int kopia_zapasowa(int panel, int control, UiEvent event, int data1, int data2);  // main panel
int kopia_zapasowa_szukaj(int panel, int control, UiEvent event, int data1,
                          int data2);  // search panel

}  // namespace wirak
