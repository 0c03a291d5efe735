#pragma once
// The settings feature as the shell sees it.

#include "contract/feature.h"

namespace wirak {

// The protection settings on the main panel, their transfer, the unit's name,
// clock and active bank; the service panel; the settings file and the printout.
const FeatureModule& settingsFeature();

}  // namespace wirak
