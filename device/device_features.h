#pragma once
// The measurement, control and test features as the shell sees them.

#include "ui/main_panel.h"

namespace wirak {

struct FeatureModule;  // contract/feature.h

// Their buttons in the main panel's "Funkcje" frame.
inline constexpr MainPanelControl kMainMeasurements = mainFunction(3);
inline constexpr MainPanelControl kMainTest = mainFunction(5);
inline constexpr MainPanelControl kMainLinkStatistics = mainFunction(6);
inline constexpr MainPanelControl kMainSupplyVoltages = mainFunction(7);

// The measurement panel: its reader with its polling-stopped flag and poll step.
const FeatureModule& measurementsFeature();
// The input/output test panel: its test word with its flag and poll step.
const FeatureModule& testWordFeature();
// The one-shot orders and questions, none of which polls: switch control, link
// statistics and supply voltages on the main panel, the RS485 orders on the
// service panel.
const FeatureModule& unitControlFeature();

}  // namespace wirak
