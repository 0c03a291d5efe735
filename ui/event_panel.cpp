#include "ui/event_panel.h"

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
                          .label = "Zdarzenia",
                          .rect = {15, 30, 530, 490},
                          .fixedPitch = true,
                          .textColour = 0xFFFFFF,
                          .backColour = 0x000000});
    p.controls.push_back({.id = kEventReading,
                          .name = "reading",
                          .kind = ControlKind::Toggle,
                          .label = "Odczyt",
                          .rect = {15, 550, 170, 30},
                          .callback = cb.odczyt_rej,
                          .onText = "Odczyt włączony",
                          .offText = "Odczyt wyłączony"});
    p.controls.push_back(
        button(kEventClear, "clear", "Wyczyść listę", {200, 550, 170, 30}, cb.clear_rej));
    p.controls.push_back(button(kEventClose, "close", "Zamknij", {385, 550, 160, 30}, cb.exit_rej));
    p.controls.push_back(
        button(kEventSave, "save", "Zapisz do pliku", {15, 595, 170, 30}, cb.zapisz_rej_plik));
    p.controls.push_back(
        button(kEventOpen, "open", "Otwórz plik", {200, 595, 170, 30}, cb.odczyt_rej_plik));
    p.controls.push_back(
        button(kEventPrint, "print", "Drukuj", {385, 595, 160, 30}, cb.drukuj_rej));
    p.controls.push_back(
        button(kEventExportCsv, "exportCsv", "Eksport CSV", {15, 640, 170, 30}, cb.eksport_csv));
    p.closeControl = "close";
    return p;
}

}  // namespace wirak
