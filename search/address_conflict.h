#pragma once
// Address-conflict removal. Two units with one number answer together and
// garble each other; the radio search notices it and keeps the number. From the
// search panel the operator opens the conflict dialog, checks the number and
// starts the removal: command 0x10 to the number (never answered; the units but
// one hold off for a while), five seconds, and the identification. If a single
// unit answers, the operator is told to give it another number within 30 s and
// the program connects to it; otherwise the conflict remains.

#include <string>
#include <string_view>

#include "runtime/types.h"

namespace wirak {

// How the number field's text is judged: a digit, then up to two more digits.
struct ConflictEntryCheck {
    bool refused = false;
    std::string corrected;  // what the field shows after a refusal
    std::string message;    // the refusal's text (title "Błąd")
};
ConflictEntryCheck checkConflictEntry(std::string_view text);

// The search panel's conflict button, and the dialog's callbacks.
int Konflikt_ADR(int panel, int control, UiEvent event, int data1, int data2);
// On losing the focus; returns 1 when the entry was refused.
int nr_konf(int panel, int control, UiEvent event, int data1, int data2);
int usun_konflikt(int panel, int control, UiEvent event, int data1, int data2);
int Zamknij_konf(int panel, int control, UiEvent event, int data1, int data2);

}  // namespace wirak
