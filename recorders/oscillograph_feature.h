#pragma once
// The oscillograph as the shell sees it.

#include "ui/main_panel.h"

namespace wirak {

struct FeatureModule;  // contract/feature.h

// Its button in the main panel's "Funkcje" frame.
inline constexpr MainPanelControl kMainOscillograph = mainFunction(4);

// The live four-channel oscillograph: its panel, the main panel's button, the
// answer 13, its step of the poll cycle and its polling-stopped flag.
const FeatureModule& oscillographFeature();

}  // namespace wirak
