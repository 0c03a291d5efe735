#include "dnp3/dnp3_feature.h"

#include "contract/feature.h"
#include "dnp3/obsluga_CVI_DNP3.h"
#include "engine/codes.h"
#include "ui/dnp3_panel.h"
#include "ui/main_panel.h"

namespace wirak {

namespace {

PanelDef panel() {
    return dnp3PanelDefinition({
        .odczyt_DNP3 = odczyt_DNP3,
        .zapis_DNP3 = zapis_DNP3,
        .Zamknij_DNP3 = Zamknij_DNP3,
        .Cofnij_DNP3 = Cofnij_DNP3,
    });
}

FeatureModule describe() {
    return FeatureModule{
        .name = "dnp3",
        .panels = {{.definition = panel, .handle = &dnp3Panel}},
        .mainPanelButtons = {{kMainDnp3, "dnp3", "Parametry DNP3", wyswietl_DNP3}},
        // A read and a write are answered alike, with the record the unit now holds;
        // an answer too short for it gives the fields back unchanged.
        .responseHandlers = {{kCmdReadDnp3,
                              {handleDnp3Answer, needs(kDnp3RecordLength), UndimDnp3Controls}},
                             {kCmdWriteDnp3,
                              {handleDnp3Written, needs(kDnp3RecordLength), UndimDnp3Controls}}},
    };
}

}  // namespace

const FeatureModule& dnp3Feature() {
    static const FeatureModule feature = describe();
    return feature;
}

}  // namespace wirak
