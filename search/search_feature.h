#pragma once
// The device search and the address-conflict removal as the shell sees them.

#include "ui/main_panel.h"

namespace wirak {

struct FeatureModule;  // contract/feature.h

// Its button in the main panel's "Funkcje" frame.
inline constexpr MainPanelControl kMainSearch = mainFunction(8);

// The search panel (opened from the main panel) and the conflict dialog over it.
const FeatureModule& searchFeature();

}  // namespace wirak
