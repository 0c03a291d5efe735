#pragma once
// The criteria register as the shell sees it.

#include "contract/feature.h"

namespace wirak {

// The criteria panel (entries, record transfer, plots, saving and printing) and
// the criteria file panel; the last two steps of the poll cycle.
const FeatureModule& criteriaFeature();

}  // namespace wirak
