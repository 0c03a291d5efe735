#pragma once
// The DNP3 parameters as the shell sees them.

#include "ui/main_panel.h"

namespace wirak {

struct FeatureModule;  // contract/feature.h

// Its button in the main panel's "Funkcje" frame.
inline constexpr MainPanelControl kMainDnp3 = mainFunction(9);

// The DNP3 panel, opened from the main panel, and the answers 0x18 and 0x19.
const FeatureModule& dnp3Feature();

}  // namespace wirak
