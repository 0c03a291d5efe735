#include "settings/settings_panel.h"

#include <cstring>
#include <string>

#include "contract/feature.h"
#include "platform/cp1250.h"
#include "runtime/runtime.h"
#include "settings/service_settings.h"
#include "settings/settings_file.h"
#include "settings/settings_record.h"
#include "ui/main_panel.h"

namespace wirak {

namespace {

// A protection field with its main-panel control and its decimals when shown
// and when collected.
struct FieldControl {
    float ProtectionSettings::*field;
    MainPanelControl control;
    int shownDecimals;
    int collectedDecimals;
};

// In the order the values are collected; the residual voltage is taken last.
constexpr FieldControl kFields[] = {
    {&ProtectionSettings::earth_current, kMainEarthCurrent, 1, 1},
    {&ProtectionSettings::earth_delay, kMainEarthDelay, 1, 1},
    {&ProtectionSettings::high_current, kMainHighCurrent, 1, 1},
    {&ProtectionSettings::high_current_delay, kMainHighCurrentDelay, 2, 2},
    {&ProtectionSettings::overcurrent, kMainOvercurrent, 1, 1},
    {&ProtectionSettings::overcurrent_delay, kMainOvercurrentDelay, 2, 2},
    {&ProtectionSettings::asymmetry, kMainAsymmetry, 1, 0},
    {&ProtectionSettings::asymmetry_delay, kMainAsymmetryDelay, 2, 1},
    {&ProtectionSettings::ct_ratio, kMainCtRatio, 2, 1},
    {&ProtectionSettings::switch_state_time, kMainSwitchStateTime, 2, 1},
    {&ProtectionSettings::vt_ratio, kMainVtRatio, 2, 1},
    {&ProtectionSettings::overvoltage, kMainOvervoltage, 2, 1},
};
constexpr FieldControl kResidual = {&ProtectionSettings::residual_voltage, kMainResidualVoltage, 2,
                                    1};

// Every control that a transfer dims, besides the residual voltage and the
// direction. The unit number stays live: a wrong number is corrected at once
// (picking another ends the attempt at the old one).
constexpr MainPanelControl kDimmedWithTransfer[] = {
    kMainEarthCurrent, kMainEarthDelay,       kMainHighCurrent, kMainHighCurrentDelay,
    kMainOvercurrent,  kMainOvercurrentDelay, kMainAsymmetry,   kMainAsymmetryDelay,
    kMainCtRatio,      kMainSwitchStateTime,  kMainVtRatio,     kMainOvervoltage,
    kMainBank,         kMainVariant,          kMainName,        kMainPort,
};

constexpr int kGreen = 0x00FF00;
constexpr int kBlack = 0x000000;
constexpr int kGrey = 0xA0A0A0;

// The direction ring's values: Ro<, Ro> and "???" for any other byte.
constexpr int kRoLess = 0;
constexpr int kRoGreater = 1;
constexpr int kRoUnknown = 2;

int shownDirection(uint8_t direction) {
    return direction == kRoLess || direction == kRoGreater ? direction : kRoUnknown;
}

void showField(const FieldControl& f) {
    runtime().setValue(mainPanel(), f.control, shownValue(protection.*f.field, f.shownDecimals));
}

float collectField(const FieldControl& f) {
    const double value = runtime().getValue(mainPanel(), f.control);
    return static_cast<float>(roundDecimals(value, f.collectedDecimals));
}

}  // namespace

void ShowSettings() {
    Runtime& rt = runtime();
    settings_from_file = 0;
    rt.setValue(mainPanel(), kMainFileLed, 0);
    rt.resetTextBox(mainPanel(), kMainName, cp1250ToUtf8(unit_name));
    for (const FieldControl& f : kFields) showField(f);
    showField(kResidual);
    rt.setText(mainPanel(), kMainVariant, std::to_string(protection.variant));
    rt.setValue(mainPanel(), kMainRoDirection, shownDirection(protection.ro_direction));
    rt.setValue(mainPanel(), kMainBank, protection.bank);
    rt.setValue(mainPanel(), kMainActiveBank, protection.active_bank);
}

void CollectSettings() {
    const std::string name = utf8ToCp1250(runtime().getFirstLine(mainPanel(), kMainName));
    setUnitName(name.c_str());
    for (const FieldControl& f : kFields) protection.*f.field = collectField(f);
    collectServicePanel();
    protection.residual_voltage = collectField(kResidual);
    // "???" sends back what the unit sent; only Ro< or Ro> picked by the operator changes it.
    const int direction = runtime().getInt(mainPanel(), kMainRoDirection);
    if (direction == kRoLess || direction == kRoGreater)
        protection.ro_direction = static_cast<uint8_t>(direction);
    fillSettingsImage();
}

void DimSettingsControls() {
    for (auto control : kDimmedWithTransfer) runtime().setDimmed(mainPanel(), control, true);
    runtime().setDimmed(mainPanel(), kMainResidualVoltage, true);
    runtime().setDimmed(mainPanel(), kMainRoDirection, true);
}

void UndimSettingsControls() {
    for (auto control : kDimmedWithTransfer) runtime().setDimmed(mainPanel(), control, false);
    const bool variant4 = protection.variant == 4;
    runtime().setDimmed(mainPanel(), kMainResidualVoltage, !variant4);
    runtime().setDimmed(mainPanel(), kMainRoDirection, !variant4);
    shell().setPollInterval(variant4 ? 0.1 : 0.333);
}

void confirmShownSettings(bool withName) {
    for (auto control : kMainEditedSettings) runtime().confirmValue(mainPanel(), control);
    if (withName) runtime().confirmValue(mainPanel(), kMainName);
}

int cofnij_nastawy(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    runtime().revertEdits(mainPanel());
    return 0;
}

int nastawienia_prk(int panel, int control, UiEvent event, int, int) {
    if (event != UiEvent::LeftClick && event != UiEvent::LeftDoubleClick) return 0;
    const int colour = runtime().backColour(panel, control);
    int next = colour;
    if (colour == kTransparent)
        next = kGreen;
    else if (colour == kGreen)
        next = kTransparent;
    else if (colour == kBlack)
        next = kGrey;
    else if (colour == kGrey)
        next = kBlack;
    if (next != colour) runtime().setBackColour(panel, control, next);
    return 0;
}

}  // namespace wirak
