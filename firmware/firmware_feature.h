#pragma once
// The firmware feature as the shell sees it.

#include "contract/feature.h"
#include "ui/main_panel.h"

namespace wirak {

// Its buttons in the main panel's "Funkcje" frame.
inline constexpr MainPanelControl kMainFirmware = mainFunction(13);
inline constexpr MainPanelControl kMainVerifyFlash = mainFunction(14);
inline constexpr MainPanelControl kMainQuickVerifyFlash = mainFunction(15);

// The firmware update from an Intel HEX file and the two flash checks, started
// from the main panel.
const FeatureModule& firmwareFeature();

}  // namespace wirak
