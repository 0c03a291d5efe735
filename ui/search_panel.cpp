#include "ui/search_panel.h"

#include "platform/i18n.h"
#include "ui/controls.h"

#include <string>

namespace wirak {

namespace {

// A unit button: empty and dimmed until a search fills it.
ControlDef unitButton(int index, const UiCallback& cb) {
    const int column = index % 4, row = index / 4;
    return {.id = kSearchFirstUnit + index,
            .name = "unit" + std::to_string(index + 1),
            .kind = ControlKind::Toggle,
            .label = "",
            .rect = {25 + column * 150, 45 + row * 62, 140, 50},
            .callback = cb,
            .onText = "",
            .offText = "",
            .dimmed = true};
}

}  // namespace

PanelDef searchPanelDefinition(const SearchPanelCallbacks& callbacks) {
    PanelDef p{
        .name = kSearchPanelName, .title = N_("Szukanie Wiraków"), .width = 640, .height = 290};
    p.controls.push_back({.id = kSearchFrameUnits,
                          .name = "frameUnits",
                          .kind = ControlKind::Decoration,
                          .label = N_("Znalezione Wiraki"),
                          .rect = {10, 10, 620, 170}});
    for (int i = 0; i < kSearchUnitButtons; ++i)
        p.controls.push_back(unitButton(i, callbacks.Kelm_nr[i]));
    p.controls.push_back(button(kSearchRadio, "radio", N_("Szukaj przez radio"), {25, 200, 145, 32},
                                callbacks.Szukaj_ADR));
    p.controls.push_back(button(kSearchRs485, "rs485", N_("Szukaj przez RS485"),
                                {180, 200, 145, 32}, callbacks.wysz_RS485));
    p.controls.push_back(button(kSearchConflict, "conflict", N_("Konflikt adresów"),
                                {335, 200, 135, 32}, callbacks.Konflikt_ADR));
    p.controls.push_back(
        button(kSearchClose, "close", N_("Zamknij"), {505, 200, 110, 32}, callbacks.Zamknij_ADR));
    ControlDef backup =
        button(kSearchBackup, "backup", N_("Kopia zapasowa..."), {25, 245, 145, 32}, {});
    backup.dimmed = true;
    p.controls.push_back(backup);
    p.closeControl = "close";
    return p;
}

}  // namespace wirak
