#include "ui/comtrade_panel.h"

#include "platform/i18n.h"

namespace wirak {

PanelDef comtradePanelDefinition(const ComtradePanelCallbacks& cb) {
    PanelDef p{
        .name = kComtradePanelName, .title = N_("Eksport COMTRADE"), .width = 520, .height = 300};
    p.controls.push_back({.id = kComtradeRecord,
                          .name = "record",
                          .kind = ControlKind::TextDisplay,
                          // the record exported, not the act of writing
                          .label = trc("rejestracja", "Zapis"),
                          .rect = {15, 30, 490, 26}});
    p.controls.push_back({.id = kComtradeFormat,
                          .name = "format",
                          .kind = ControlKind::Ring,
                          .label = N_("Format danych"),
                          .rect = {15, 90, 150, 26},
                          .items = {{N_("ASCII"), 0}, {N_("BINARY"), 1}}});
    p.controls.push_back(
        {.id = kComtradeRevision,
         .name = "revision",
         .kind = ControlKind::Ring,
         .label = N_("Wydanie normy"),
         .rect = {185, 90, 170, 26},
         .items = {{N_("IEEE C37.111-1999"), 1999}, {N_("IEEE C37.111-2013"), 2013}}});
    p.controls.push_back({.id = kComtradeCtRatio,
                          .name = "ctRatio",
                          .kind = ControlKind::Numeric,
                          .label = N_("Przekładnik prądowy"),
                          .rect = {375, 90, 130, 26},
                          .numericType = NumericType::Real,
                          .minimum = 0,
                          .maximum = 100000,
                          .precision = 2});
    p.controls.push_back({.id = kComtradeNote,
                          .name = "note",
                          .kind = ControlKind::TextDisplay,
                          .rect = {15, 135, 490, 80}});
    p.controls.push_back({.id = kComtradeSave,
                          .name = "save",
                          .kind = ControlKind::Button,
                          .label = N_("Zapisz..."),
                          .rect = {15, 245, 150, 32},
                          .callback = cb.zapisz_comtrade});
    p.controls.push_back({.id = kComtradeCancel,
                          .name = "cancel",
                          .kind = ControlKind::Button,
                          .label = N_("Anuluj"),
                          .rect = {355, 245, 150, 32},
                          .callback = cb.zamknij_comtrade});
    p.closeControl = "cancel";
    return p;
}

}  // namespace wirak
