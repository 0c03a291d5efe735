#pragma once
// Switch control on the main panel: the open and close toggles, which dim each
// other, and "Wykonaj", which orders the unit to open or close its load-break
// switch (command 0x15). The order goes out only while the main panel shows the
// unit in remote control; in local mode or without a link it is refused here
// and nothing is sent. The unit answers with a result code whose text is shown.

#include <cstdint>
#include <string>

#include "runtime/types.h"

namespace wirak {

// Values of the main panel's control-mode indicator (3, no link, in ui/main_panel.h).
inline constexpr int kControlModeLocal = 1;
inline constexpr int kControlModeRemote = 2;

inline constexpr const char* kUnitMessageTitle = "komunikat - Wirak -";
// The program's own refusals, also used by the RS485 orders.
inline constexpr const char* kSwitchRefusedLocal =
    "Sterowanie Rozłącznikiem Zabronione\n            Praca w trybie Lokalnym";
inline constexpr const char* kSwitchRefusedNoLink =
    "Sterowanie Rozłącznikiem Zabronione\n             Brak Komunikacji";

// Callbacks of the two toggles and of "Wykonaj".
int otwarcie_rozlacznika(int panel, int control, UiEvent event, int data1, int data2);
int zamkniecie_rozlacznika(int panel, int control, UiEvent event, int data1, int data2);
int wykonaj_operacje_rozlacznikiem(int panel, int control, UiEvent event, int data1, int data2);

// The operator's text for the unit's result code.
std::string switchResultText(uint8_t result);

// Answer 0x15: the toggles back to idle, the result shown. Response thread.
void handleSwitchResult();

// Both toggles off and undimmed: after a refusal, the answer and a loss of link.
void resetSwitchToggles();

}  // namespace wirak
