#include "settings/settings_feature.h"

#include "app/runtime/ui_runtime.h"
#include "settings/settings_panel.h"
#include "settings/settings_record.h"
#include "settings/settings_transfer.h"
#include "ui/main_panel.h"

namespace wirak {

namespace {

// The main-panel controls the feature drives: the transfer buttons, and a click
// on any protection setting marks it as checked.
std::vector<MainPanelAction> mainPanelActions() {
    std::vector<MainPanelAction> actions = {
        {kMainReadBank1, odczyt_nst},      {kMainReadBank2, odczyt_nst},
        {kMainWriteBank1, zapis_nst},      {kMainWriteBank2, zapis_nst},
        {kMainSetClock, zapis_daty},       {kMainWriteName, zapis_nazwy},
        {kMainActiveBank, ustaw_act_bank},
    };
    for (int control : kMainProtectionSettings) actions.push_back({control, nastawienia_prk});
    return actions;
}

FeatureModule describe() {
    return FeatureModule{
        .name = "settings",
        .mainPanelActions = mainPanelActions(),
        .responseHandlers = {{0x01, handleSettingsRead},
                             {0x02, handleSettingsWritten},
                             {0x08, handleNameWritten},
                             {0x14, handleActiveBankSet}},
        // What a loss of link resets here: the operator gets the settings back to
        // edit, a write that will not be answered no longer blocks the next one.
        .linkLossSteps = {{LinkLossStep::RecordUnitNumber,
                           [] {
                               service.unit_number =
                                   static_cast<uint8_t>(ui().getInt(mainPanel(), kMainUnit));
                           }},
                          {LinkLossStep::Undim, UndimSettingsControls},
                          {LinkLossStep::StopReaders,
                           [] {
                               settings_write_pending = 0;
                               service_read_done = 0;
                           }}},
        .onExchangeEnd = forgetUnconfirmedWrite,
        .atStartup =
            [] {
                resetSettingsToStartup();
                setUnitName("Wraklv1");
            },
    };
}

}  // namespace

const FeatureModule& settingsFeature() {
    static const FeatureModule feature = describe();
    return feature;
}

}  // namespace wirak
