#pragma once
// The criteria register as the shell sees it.

#include "ui/main_panel.h"

namespace wirak {

struct FeatureModule;  // contract/feature.h

// Its button in the main panel's "Funkcje" frame.
inline constexpr MainPanelControl kMainCriteria = mainFunction(2);

// The criteria panel (entries, record transfer, plots, saving and printing) and
// the criteria file panel; the last two steps of the poll cycle.
const FeatureModule& criteriaFeature();

}  // namespace wirak
