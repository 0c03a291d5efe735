#include "settings/settings_feature.h"

#include "contract/feature.h"
#include "engine/codes.h"
#include "engine/flags.h"
#include "platform/i18n.h"
#include "protocol/settings_answer.h"
#include "runtime/runtime.h"
#include "settings/service_settings.h"
#include "settings/settings_compare.h"
#include "settings/settings_file.h"
#include "settings/settings_panel.h"
#include "settings/settings_printout.h"
#include "settings/settings_record.h"
#include "settings/settings_source.h"
#include "settings/settings_transfer.h"
#include "ui/main_panel.h"
#include "ui/service_panel.h"
#include "ui/settings_compare_panel.h"

namespace wirak {

namespace {

void undimService() {
    if (service_panel_open) UndimServiceControls();
}

// The main-panel controls the feature drives besides its function buttons: the
// transfer buttons, the name, the clock and the active bank, and a click on any
// protection setting marks it as checked.
std::vector<MainPanelAction> mainPanelActions() {
    std::vector<MainPanelAction> actions = {
        {kMainReadBank1, odczyt_nst},      {kMainReadBank2, odczyt_nst},
        {kMainWriteBank1, zapis_nst},      {kMainWriteBank2, zapis_nst},
        {kMainSetClock, zapis_daty},       {kMainWriteName, zapis_nazwy},
        {kMainActiveBank, ustaw_act_bank}, {kMainUndoEdits, cofnij_nastawy},
    };
    for (int control : kMainProtectionSettings) actions.push_back({control, nastawienia_prk});
    return actions;
}

PanelDef servicePanelWithCallbacks() {
    return servicePanelDefinition({
        .nst_service = nst_service,
        .rereadService = rereadService,
        .exit_service = exit_service,
        .undoService = undoService,
    });
}

// Start-up: the records, the settings file's image and the service panel as a
// program that has read nothing has them.
// The status line counts the values changed and not written, and "Cofnij
// zmiany" of the main panel and the service panel is dimmed while its panel has
// none. Any thread.
void showEditedCount() {
    refreshSettingsSource();
    Runtime& rt = runtime();
    rt.setDimmed(mainPanel(), kMainUndoEdits, rt.editedCount(mainPanel()) == 0);
    const int service = servicePanel.load();
    if (service > 0) rt.setDimmed(service, kServiceUndoEdits, rt.editedCount(service) == 0);
}

void atStartup() {
    static const bool watching = [] {
        runtime().addEditObserver(showEditedCount);
        return true;
    }();
    (void)watching;
    resetSettingsToStartup();
    setUnitName("Wraklv1");
    for (float& slot : SettingsImage) slot = 0;
    showServiceRecord(runtime().getInt(mainPanel(), kMainUnit));
    UndimServiceControls();
    resetSettingsSource();
    showEditedCount();
}

// The port opened: the settings stay dimmed until the unit's identification
// brings its record; a port that did not open gives them back to the operator.
void portOpened(bool opened) {
    if (!opened) {
        UndimSettingsControls();
        return;
    }
    DimSettingsControls();
    queueIdentification(protection.bank);
}

// Another unit picked: it is identified with the bank the main panel shows active.
void unitSelected() {
    if (PortOpen) DimSettingsControls();
    protection.active_bank = static_cast<uint8_t>(runtime().getInt(mainPanel(), kMainActiveBank));
    queueIdentification(protection.active_bank);
}

PanelDef settingsComparePanelWithCallbacks() {
    return settingsComparePanelDefinition({
        .porownaj_z_plikiem = porownaj_z_plikiem,
        .porownaj_pliki = porownaj_pliki,
        .drukuj_porownanie = drukuj_porownanie,
        .zamknij_porownanie = zamknij_porownanie,
    });
}

FeatureModule describe() {
    return FeatureModule{
        .name = "settings",
        .panels = {{.definition = servicePanelWithCallbacks,
                    .loadedAtStartup = true,
                    .handle = &servicePanel},
                   {.definition = settingsComparePanelWithCallbacks,
                    .handle = &settingsComparePanel}},
        .mainPanelButtons = {{kMainService, "service", N_("Nastawy serwisowe"), ser_okno},
                             {kMainSaveFile, "saveFile", N_("Zapis do pliku"), zapis_nst_plik},
                             {kMainLoadFile, "loadFile", N_("Odczyt z pliku"), odczyt_nst_plik},
                             {kMainPrint, "print", N_("Drukuj nastawy"), drukuj_nst},
                             {kMainCompareSettings, "compareSettings", N_("Porównaj nastawy"),
                              porownaj_nastawy}},
        .mainPanelActions = mainPanelActions(),
        // An answer too short for its record shows nothing; what its request
        // dimmed is given back to the operator. A caller waiting for a settings
        // answer itself (the search, the conflict handling) only needs to know
        // that the unit answered, and the main panel stays as it is.
        .responseHandlers =
            {{kCmdReadSettings,
              {handleSettingsRead, [] { return settingsAnswerLength(kCmdReadSettings); },
               UndimSettingsControls, WaitedAnswer::ReadByWaiter}},
             {kCmdWriteSettings,
              {handleSettingsWritten, [] { return settingsAnswerLength(kCmdWriteSettings); },
               UndimSettingsControls}},
             {kCmdWriteName, {handleNameWritten, needs(kUnitNameLength)}},
             {kCmdWriteService, {handleServiceRecord, serviceRecordLength, undimService}},
             {kCmdReadService, {handleServiceRecord, serviceRecordLength, undimService}},
             {kCmdSetActiveBank, {handleActiveBankSet, needs(1)}}},
        // What a loss of link resets here: the operator gets the settings and the
        // service record back to edit, a write that will not be answered no longer
        // blocks the next one, and the status line says since when the link is gone.
        .linkLossSteps = {{LinkLossStep::RecordUnitNumber,
                           [] {
                               service.unit_number =
                                   static_cast<uint8_t>(runtime().getInt(mainPanel(), kMainUnit));
                           }},
                          {LinkLossStep::Undim,
                           [] {
                               UndimSettingsControls();
                               if (service_panel_open) UndimServiceControls();
                           }},
                          {LinkLossStep::StopReaders,
                           [] {
                               forgetWriteAtLinkLoss();
                               forgetServiceTransferAtLinkLoss();
                               service_read_done = 0;
                               noteLinkLost();
                           }}},
        .onPortOpened = portOpened,
        .onUnitSelected = unitSelected,
        .identifying = identificationUnderWay,
        .onUnitError = serviceUnitError,
        .onExchangeEnd =
            [](uint8_t commandCode, bool answered) {
                forgetUnconfirmedWrite(commandCode, answered);
                forgetUnansweredServiceTransfer(commandCode);
                identificationEnded(commandCode);
            },
        .atStartup = atStartup,
    };
}

}  // namespace

const FeatureModule& settingsFeature() {
    static const FeatureModule feature = describe();
    return feature;
}

}  // namespace wirak
