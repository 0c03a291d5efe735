#include "ui/event_panel.h"

#include "platform/i18n.h"
#include "ui/controls.h"

#include <utility>

namespace wirak {

PanelDef eventPanelDefinition(const EventPanelCallbacks& cb) {
    PanelDef p{.name = kEventPanelName, .title = kEventPanelTitle, .width = 560, .height = 685};
    // Green, white, yellow and red event lines read best on black; a fixed-pitch
    // font keeps the dates and times in columns.
    p.controls.push_back({.id = kEventList,
                          .name = "list",
                          .kind = ControlKind::ListBox,
                          .label = N_("Zdarzenia"),
                          .rect = {15, 30, 530, 490},
                          .fixedPitch = true,
                          .textColour = 0xFFFFFF,
                          .backColour = 0x000000});
    p.controls.push_back({.id = kEventReading,
                          .name = "reading",
                          .kind = ControlKind::Toggle,
                          .label = N_("Odczyt"),
                          .rect = {15, 550, 170, 30},
                          .callback = cb.odczyt_rej,
                          .onText = N_("Odczyt włączony"),
                          .offText = N_("Odczyt wyłączony")});
    p.controls.push_back(
        button(kEventClear, "clear", N_("Wyczyść listę"), {200, 550, 170, 30}, cb.clear_rej));
    p.controls.push_back(
        button(kEventClose, "close", N_("Zamknij"), {385, 550, 160, 30}, cb.exit_rej));
    p.controls.push_back(
        button(kEventSave, "save", N_("Zapisz do pliku"), {15, 595, 170, 30}, cb.zapisz_rej_plik));
    p.controls.push_back(
        button(kEventOpen, "open", N_("Otwórz plik"), {200, 595, 170, 30}, cb.odczyt_rej_plik));
    p.controls.push_back(
        button(kEventPrint, "print", N_("Drukuj"), {385, 595, 160, 30}, cb.drukuj_rej));
    p.controls.push_back(button(kEventExportCsv, "exportCsv", N_("Eksport CSV"), {15, 640, 170, 30},
                                cb.eksport_csv));
    p.closeControl = "close";
    return p;
}

}  // namespace wirak
