#pragma once
// The device search: the search panel, the radio search (a short probe to every
// number, judged by the bytes heard in its reply window, then the unit's
// identification) and the RS485 search (the identification asked of every
// number). Either runs inside its button's callback on the user-interface
// thread, behind a modal progress dialog with an abort button, with the readers
// stopped, the poll timer off and the engine in reply-wait mode; it ends after
// number 255, on abort, when the line gives up (silence, overload, the port
// gone) or at the eighth unit found, and every end puts the unit number and the
// readers back as they were.

#include "runtime/types.h"

namespace wirak {

// The main-panel button that opens the search panel.
int wysz_okno(int panel, int control, UiEvent event, int data1, int data2);
// The search panel's buttons.
int Szukaj_ADR(int panel, int control, UiEvent event, int data1, int data2);
int wysz_RS485(int panel, int control, UiEvent event, int data1, int data2);
int Kelm_nr1(int panel, int control, UiEvent event, int data1, int data2);
int Kelm_nr2(int panel, int control, UiEvent event, int data1, int data2);
int Kelm_nr3(int panel, int control, UiEvent event, int data1, int data2);
int Kelm_nr4(int panel, int control, UiEvent event, int data1, int data2);
int Kelm_nr5(int panel, int control, UiEvent event, int data1, int data2);
int Kelm_nr6(int panel, int control, UiEvent event, int data1, int data2);
int Kelm_nr7(int panel, int control, UiEvent event, int data1, int data2);
int Kelm_nr8(int panel, int control, UiEvent event, int data1, int data2);
// Connects to the unit whose button is on (else to the one from before) and
// closes the panel.
int Zamknij_ADR(int panel, int control, UiEvent event, int data1, int data2);

// Puts the search's program-wide state to its start-up values.
void resetSearchToStartup();

}  // namespace wirak
