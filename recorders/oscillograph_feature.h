#pragma once
// The oscillograph as the shell sees it.

#include "contract/feature.h"

namespace wirak {

// The live four-channel oscillograph: its panel, the main panel's button, the
// answer 13, its step of the poll cycle and its polling-stopped flag.
const FeatureModule& oscillographFeature();

}  // namespace wirak
