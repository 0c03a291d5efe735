#pragma once
// The trajectory views as the shell sees them.

#include "contract/feature.h"

namespace wirak {

// The live and the file trajectory view of criteria records; no step of the poll
// cycle. At start-up they install themselves in the criteria register.
const FeatureModule& trajectoryFeature();

}  // namespace wirak
