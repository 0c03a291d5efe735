#pragma once
// The address-conflict dialog "Konflikt", shown as a modal popup over the
// search panel: the number to clear (at most three characters), the removal and
// the close button.

#include "runtime/types.h"

namespace wirak {

inline constexpr const char* kConflictPanelName = "Konflikt";

enum ConflictPanelControl : int {
    kConflictNumber = 1,  // nr_konf, on losing the focus
    kConflictRemove,      // usun_konflikt
    kConflictClose,       // Zamknij_konf, also the window's close box
};

struct ConflictPanelCallbacks {
    UiCallback nr_konf;
    UiCallback usun_konflikt;
    UiCallback Zamknij_konf;
};

PanelDef conflictPanelDefinition(const ConflictPanelCallbacks& callbacks);

}  // namespace wirak
