#include "search/search_feature.h"

#include "contract/feature.h"
#include "platform/i18n.h"
#include "search/address_conflict.h"
#include "search/device_search.h"
#include "search/search_state.h"
#include "ui/conflict_panel.h"
#include "ui/main_panel.h"
#include "ui/search_panel.h"

namespace wirak {

namespace {

PanelDef searchPanelDef() {
    return searchPanelDefinition({
        .Szukaj_ADR = Szukaj_ADR,
        .wysz_RS485 = wysz_RS485,
        .Kelm_nr = {Kelm_nr1, Kelm_nr2, Kelm_nr3, Kelm_nr4, Kelm_nr5, Kelm_nr6, Kelm_nr7, Kelm_nr8},
        .Konflikt_ADR = Konflikt_ADR,
        .Zamknij_ADR = Zamknij_ADR,
    });
}

PanelDef conflictPanelDef() {
    return conflictPanelDefinition({
        .nr_konf = nr_konf,
        .usun_konflikt = usun_konflikt,
        .Zamknij_konf = Zamknij_konf,
    });
}

// The search waits for its answers itself (reply-wait mode): no handlers, no
// poll step, no reader of its own.
FeatureModule describe() {
    return FeatureModule{
        .name = "search",
        .panels = {{.definition = searchPanelDef, .handle = &searchPanel},
                   {.definition = conflictPanelDef, .handle = &conflictPanel}},
        .mainPanelButtons = {{kMainSearch, "search", N_("Szukaj Wiraków"), wysz_okno}},
        .atStartup = resetSearchToStartup,
    };
}

}  // namespace

const FeatureModule& searchFeature() {
    static const FeatureModule feature = describe();
    return feature;
}

}  // namespace wirak
