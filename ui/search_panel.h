#pragma once
// The search panel "Szukaj": the radio and the RS485 search, eight unit buttons
// that show the units found (each "Kelm nr N." and its name, dimmed until
// filled; at most one is on), the address-conflict dialog and the close button,
// which connects to the unit chosen.

#include "runtime/types.h"

namespace wirak {

inline constexpr const char* kSearchPanelName = "Szukaj";

inline constexpr int kSearchUnitButtons = 8;

enum SearchPanelControl : int {
    kSearchFrameUnits = 1,
    kSearchRadio,           // Szukaj_ADR
    kSearchRs485,           // wysz_RS485
    kSearchConflict,        // Konflikt_ADR
    kSearchClose,           // Zamknij_ADR, also the window's close box
    kSearchBackup,          // the backup of the units found (a feature's, dimmed until claimed)
    kSearchFirstUnit = 10,  // the eight unit toggles, Kelm_nr1 to Kelm_nr8
};

struct SearchPanelCallbacks {
    UiCallback Szukaj_ADR;
    UiCallback wysz_RS485;
    UiCallback Kelm_nr[kSearchUnitButtons];
    UiCallback Konflikt_ADR;
    UiCallback Zamknij_ADR;
};

PanelDef searchPanelDefinition(const SearchPanelCallbacks& callbacks);

}  // namespace wirak
