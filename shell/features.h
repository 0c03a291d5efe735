#pragma once
// The program's features, in one place. Their list is written at configuration
// from features.list at the top of the project (folder, accessor, header).

#include <span>

#include "contract/feature.h"

namespace wirak {

// Every feature of the program, in the order of the poll cycle: after the status
// request, the oscillograph, the measurements, the test word, the events, the
// criteria entries and the criteria record ask for their data in this order.
// Features without a step of the poll cycle may stand anywhere.
std::span<const FeatureModule* const> programFeatures();

}  // namespace wirak
