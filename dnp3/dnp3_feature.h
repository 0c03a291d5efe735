#pragma once
// The DNP3 parameters as the shell sees them.

#include "contract/feature.h"

namespace wirak {

// The DNP3 panel, opened from the main panel, and the answers 0x18 and 0x19.
const FeatureModule& dnp3Feature();

}  // namespace wirak
