#pragma once
// The protection settings on the main panel: showing a record, collecting the
// operator's values back into it, dimming while a transfer runs.

#include "runtime/types.h"

namespace wirak {

// Shows the protection record and the name on the main panel; the record no
// longer counts as one from a file. Any thread (response threads show answers).
void ShowSettings();

// Takes the name and the protection values from the main panel, and the service
// values from the service panel, into the records, rounded to their collected
// resolutions, and fills the settings file's image from them. User-interface thread.
void CollectSettings();

// Dims the protection controls and the port and unit selection while a transfer
// runs; the active-bank ring stays enabled.
void DimSettingsControls();
// Re-enables them (the residual voltage and the direction only for variant 4)
// and sets the poll interval the variant needs.
void UndimSettingsControls();

// The protection values (and with `withName` the name) shown now are what the
// unit holds or the file gave: they are no longer edited. Any thread.
void confirmShownSettings(bool withName);

// "Cofnij zmiany": the settings and the name back to what the unit or the file
// gave, without a word to the unit.
int cofnij_nastawy(int panel, int control, UiEvent event, int data1, int data2);

// Marks a setting the operator has checked: a click turns a transparent field
// green and back, a black one grey and back.
int nastawienia_prk(int panel, int control, UiEvent event, int data1, int data2);

}  // namespace wirak
