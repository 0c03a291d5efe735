#pragma once
// The measurement, control and test features as the shell sees them.

#include "contract/feature.h"

namespace wirak {

// The measurement panel: its reader with its polling-stopped flag and poll step.
const FeatureModule& measurementsFeature();
// The input/output test panel: its test word with its flag and poll step.
const FeatureModule& testWordFeature();
// The one-shot orders and questions, none of which polls: switch control, link
// statistics and supply voltages on the main panel, the RS485 orders on the
// service panel.
const FeatureModule& unitControlFeature();

}  // namespace wirak
