#pragma once
// "O programie": the program's version, its licence, and where it keeps the
// support log and the preferences, for the operator who calls support.

#include <string>

#include "contract/feature.h"
#include "ui/main_panel.h"

namespace wirak {

// Its button in the main panel's "Funkcje" frame.
inline constexpr int kMainAbout = mainFunction(18);

const FeatureModule& aboutFeature();

// The box's text.
std::string aboutText();

// The button's callback (user-interface thread).
int o_programie(int panel, int control, UiEvent event, int data1, int data2);

}  // namespace wirak
