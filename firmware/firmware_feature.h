#pragma once
// The firmware feature as the shell sees it.

#include "contract/feature.h"

namespace wirak {

// The firmware update from an Intel HEX file and the two flash checks, started
// from the main panel.
const FeatureModule& firmwareFeature();

}  // namespace wirak
