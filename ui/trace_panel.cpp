#include "ui/trace_panel.h"

#include "platform/i18n.h"
#include "ui/controls.h"

#include <utility>

namespace wirak {

PanelDef tracePanelDefinition(const TracePanelCallbacks& cb) {
    PanelDef p{.name = kTracePanelName, .title = kTracePanelTitle, .width = 900, .height = 600};
    // Fixed pitch keeps the time, direction, unit, code and bytes in columns.
    p.controls.push_back({.id = kTraceList,
                          .name = "list",
                          .kind = ControlKind::ListBox,
                          .label = N_("Ramki i zdarzenia łącza"),
                          .rect = {10, 28, 880, 480},
                          .fixedPitch = true,
                          .textColour = 0xE0E0E0,
                          .backColour = 0x101010});
    p.controls.push_back({.id = kTracePause,
                          .name = "pause",
                          .kind = ControlKind::Toggle,
                          .label = N_("Widok"),
                          .rect = {10, 540, 150, 30},
                          .callback = cb.pauza_sladu,
                          .onText = N_("Wstrzymany"),
                          .offText = N_("Na żywo")});
    p.controls.push_back({.id = kTraceFilter,
                          .name = "filter",
                          .kind = ControlKind::TextBox,
                          .label = N_("Kod (hex, puste: wszystkie)"),
                          .rect = {175, 540, 170, 30},
                          .callback = cb.filtr_sladu,
                          .maxLength = 4,
                          .fixedPitch = true});
    p.controls.push_back(
        button(kTraceClear, "clear", N_("Wyczyść"), {360, 540, 120, 30}, cb.wyczysc_slad));
    p.controls.push_back(
        button(kTraceSave, "save", N_("Zapisz do pliku"), {495, 540, 150, 30}, cb.zapisz_slad));
    p.controls.push_back(
        button(kTraceClose, "close", N_("Zamknij"), {770, 540, 120, 30}, cb.zamknij_slad));
    p.controls.push_back({.id = kTraceShown,
                          .name = "shown",
                          .kind = ControlKind::TextDisplay,
                          .rect = {10, 575, 880, 20},
                          .initialText = ""});
    p.controls.push_back({.id = kTraceTimer,
                          .name = "timer",
                          .kind = ControlKind::Timer,
                          .callback = cb.odswiez_slad,
                          .interval = 0.2,
                          .enabled = true});
    p.closeControl = "close";
    return p;
}

}  // namespace wirak
