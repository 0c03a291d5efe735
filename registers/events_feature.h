#pragma once
// The event register feature as the shell sees it.

#include "ui/main_panel.h"

namespace wirak {

struct FeatureModule;  // contract/feature.h

// Its button in the main panel's "Funkcje" frame.
inline constexpr MainPanelControl kMainEvents = mainFunction(1);

// The event panel with its coloured list of the unit's events, the reader that
// fills it from the poll cycle, the event file and the printout.
const FeatureModule& eventsFeature();

}  // namespace wirak
