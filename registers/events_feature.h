#pragma once
// The event register feature as the shell sees it.

#include "contract/feature.h"

namespace wirak {

// The event panel with its coloured list of the unit's events, the reader that
// fills it from the poll cycle, the event file and the printout.
const FeatureModule& eventsFeature();

}  // namespace wirak
