#pragma once
// "Porównaj nastawy": proving at commissioning that a unit holds the settings on
// the sheet. The settings shown on the main panel (as read from the unit, or as
// loaded) are set against a settings file, or one file against another: one row
// per setting with its label and both values at the resolution the panels show
// them, the rows that differ marked, and a printout of it. Files are read with
// the settings-file reader; nothing is sent to the unit.

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "runtime/panel_handle.h"
#include "runtime/types.h"
#include "ui/settings_compare_panel.h"

namespace wirak {

// One side of a comparison: every setting as text at its resolution, in the
// order of the rows. A value that side does not know (the service record of a
// unit that was never read) is empty.
struct SettingsSheet {
    std::string source;  // "Nastawy wyświetlane (jednostka 5, odczyt 14:32:10)", "plik A.nst"
    std::vector<std::optional<std::string>> values;
};

struct SettingsComparisonRow {
    std::string label;
    std::string left, right;  // "—" for a value not known
    // Both sides known and not alike; a row with an unknown side is not compared.
    bool differs = false;
    bool compared = false;
};

// The labels of the rows, in order.
const std::vector<std::string>& settingsRowLabels();
// Whether row i (in that order) is of the service record, which a settings file
// of either bank holds alike.
bool settingsRowIsService(size_t row);

// A settings file's image (125 slots) as a sheet: a file of a variant-2 unit
// (residual voltage below 5) has no residual voltage, direction or automatic
// reset ("brak").
SettingsSheet sheetFromImage(const float* image, const std::string& source);
// The settings the main panel shows, with the service record when it is known
// (read from the unit or loaded from a file). User-interface thread.
SettingsSheet shownSettingsSheet();

std::vector<SettingsComparisonRow> compareSettings(const SettingsSheet& left,
                                                   const SettingsSheet& right);

// The fixed-pitch text of a comparison, for the printer.
std::string comparisonPrintout(const SettingsSheet& left, const SettingsSheet& right,
                               const std::vector<SettingsComparisonRow>& rows);

// The panel's handle; -1 while it is not loaded.
extern SharedPanelHandle<SettingsComparePanelControl> settingsComparePanel;

// Callbacks (user-interface thread, commit).
int porownaj_nastawy(int panel, int control, UiEvent event, int data1, int data2);  // main panel
int porownaj_z_plikiem(int panel, int control, UiEvent event, int data1, int data2);
int porownaj_pliki(int panel, int control, UiEvent event, int data1, int data2);
int drukuj_porownanie(int panel, int control, UiEvent event, int data1, int data2);
int zamknij_porownanie(int panel, int control, UiEvent event, int data1, int data2);

}  // namespace wirak
