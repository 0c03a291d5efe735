#pragma once
// The settings feature as the shell sees it.

#include "ui/main_panel.h"

namespace wirak {

struct FeatureModule;  // contract/feature.h

// Its buttons in the main panel's "Funkcje" frame.
inline constexpr MainPanelControl kMainService = mainFunction(0);
inline constexpr MainPanelControl kMainSaveFile = mainFunction(10);
inline constexpr MainPanelControl kMainLoadFile = mainFunction(11);
inline constexpr MainPanelControl kMainPrint = mainFunction(12);
inline constexpr MainPanelControl kMainCompareSettings = mainFunction(17);

// The protection settings on the main panel, their transfer, the unit's name,
// clock and active bank; the service panel; the settings file and the printout.
const FeatureModule& settingsFeature();

}  // namespace wirak
