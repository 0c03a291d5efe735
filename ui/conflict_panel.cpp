#include "ui/conflict_panel.h"

#include "platform/i18n.h"

namespace wirak {

PanelDef conflictPanelDefinition(const ConflictPanelCallbacks& callbacks) {
    PanelDef p{
        .name = kConflictPanelName, .title = N_("Konflikt adresów"), .width = 330, .height = 130};
    p.controls.push_back({.id = kConflictNumber,
                          .name = "number",
                          .kind = ControlKind::TextBox,
                          .label = N_("Numer Wiraka (0 - 255)"),
                          .rect = {20, 35, 80, 26},
                          .callback = callbacks.nr_konf,
                          .maxLength = 3});
    p.controls.push_back({.id = kConflictRemove,
                          .name = "remove",
                          .kind = ControlKind::Button,
                          .label = N_("Usuń konflikt"),
                          .rect = {120, 32, 130, 32},
                          .callback = callbacks.usun_konflikt});
    p.controls.push_back({.id = kConflictClose,
                          .name = "close",
                          .kind = ControlKind::Button,
                          .label = N_("Zamknij"),
                          .rect = {120, 82, 130, 32},
                          .callback = callbacks.Zamknij_konf});
    p.closeControl = "close";
    return p;
}

}  // namespace wirak
