#pragma once
// The settings comparison "Porównanie nastaw": the settings shown on the main
// panel against a settings file, or two settings files, one row per setting
// (label, left value, right value at the resolution the panel shows), the rows
// that differ marked; buttons to choose what is compared, print it and close.

#include "runtime/types.h"

namespace wirak {

inline constexpr const char* kSettingsComparePanelName = "settingsCompare";

enum SettingsComparePanelControl : int {
    kCmpLeft = 1,  // where the left column comes from
    kCmpRight,     // and the right one
    kCmpHeader,    // the column heads, in the list's font
    kCmpRows,      // one row per setting; value 1 differs, 0 alike, -1 not compared
    kCmpSummary,   // how many rows differ
    kCmpWithFile,  // the settings shown against a file
    kCmpTwoFiles,  // two files
    kCmpPrint,
    kCmpClose,
};

struct SettingsComparePanelCallbacks {
    UiCallback porownaj_z_plikiem;
    UiCallback porownaj_pliki;
    UiCallback drukuj_porownanie;
    UiCallback zamknij_porownanie;  // close button and the window's close box
};

PanelDef settingsComparePanelDefinition(const SettingsComparePanelCallbacks& callbacks);

}  // namespace wirak
