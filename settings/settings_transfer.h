#pragma once
// Moving the protection settings, the clock, the name and the active bank between
// the main panel and the unit: the main panel's callbacks and the handlers of
// the unit's answers 1, 2, 8 and 0x14 (the dispatcher itself notes answer 3,
// which carries nothing).

#include <cstdint>

#include "runtime/types.h"

namespace wirak {

// Main-panel callbacks (user-interface thread; commit, and value changed for the ring).
int odczyt_nst(int panel, int control, UiEvent event, int data1, int data2);
int zapis_nst(int panel, int control, UiEvent event, int data1, int data2);
int zapis_daty(int panel, int control, UiEvent event, int data1, int data2);
int zapis_nazwy(int panel, int control, UiEvent event, int data1, int data2);
int ustaw_act_bank(int panel, int control, UiEvent event, int data1, int data2);

// Answers of the unit (response thread, cursor at the first payload byte).
void handleSettingsRead();     // 1: the record and the name of the bank asked for
void handleSettingsWritten();  // 2: what the unit now holds for the bank written
void handleNameWritten();      // 8: the name as the unit now holds it
void handleActiveBankSet();    // 0x14: the bank the unit now uses

// Queues the read of the protection settings of `bank` that identifies the unit
// shown; a refused read gives the settings back to the operator. User-interface
// thread.
void queueIdentification(uint8_t bank);
// True from queueIdentification until that read's exchange ends (any thread).
bool identificationUnderWay();
// An exchange of `commandCode` has ended: a settings read ends the identification.
// Execution thread.
void identificationEnded(uint8_t commandCode);

// A protection write whose exchange ended without its answer 2 (a wrong code, a
// garbled answer taken for another) will not be confirmed: it no longer blocks the
// next write, and the operator gets the settings back. Execution thread.
void forgetUnconfirmedWrite(uint8_t commandCode, bool answered);
// The loss of link forgets a pending write, which the main panel then calls unconfirmed.
void forgetWriteAtLinkLoss();

}  // namespace wirak
