#pragma once
// The device search and the address-conflict removal as the shell sees them.

#include "contract/feature.h"

namespace wirak {

// The search panel (opened from the main panel) and the conflict dialog over it.
const FeatureModule& searchFeature();

}  // namespace wirak
