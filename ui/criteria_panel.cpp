#include "ui/criteria_panel.h"

#include "platform/i18n.h"
#include "ui/controls.h"

#include <utility>

namespace wirak {

PanelDef criteriaPanelDefinition(const CriteriaPanelCallbacks& cb) {
    PanelDef p{.name = kCriteriaPanelName,
               .title = N_("Rejestr kryterialny"),
               .width = 1150,
               .height = 700,
               .closeControl = "close"};
    // Twenty rows of " 19. ->  dd-mm-yy hh:mm:ss" in a fixed-pitch font.
    p.controls.push_back({.id = kCritList,
                          .name = "entries",
                          .kind = ControlKind::ListBox,
                          .label = N_("Zdarzenia rejestru kryterialnego"),
                          .rect = {10, 30, 270, 390},
                          .callback = cb.wybor_kryt,
                          .fixedPitch = true});
    p.controls.push_back({.id = kCritReading,
                          .name = "reading",
                          .kind = ControlKind::Toggle,
                          .rect = {10, 430, 270, 30},
                          .callback = cb.odczyt_rej_kryt,
                          .onText = N_("Odczyt Zdarzeń"),
                          .offText = N_("Odczyt Zdarzeń")});
    p.controls.push_back({.id = kCritProgress,
                          .name = "progress",
                          .kind = ControlKind::Numeric,
                          .label = N_("Odebrane próbki"),
                          .rect = {10, 490, 100, 24},
                          .minimum = 0,
                          .maximum = 255,
                          .indicator = true,
                          .visible = false});
    const int w = 130, h = 28, l = 10, r = 150;
    p.controls.push_back(button(kCritClear, "clear", N_("Kasuj"), {l, 540, w, h}, cb.clear_kryt));
    p.controls.push_back(
        button(kCritSave, "save", N_("Zapis do pliku"), {r, 540, w, h}, cb.zapisz_kryt_plik));
    p.controls.push_back(button(kCritPrint, "print", N_("Drukuj"), {l, 575, w, h}, cb.drukuj_kryt));
    ControlDef trajectory = button(kCritTrajectory, "trajectory", N_("Trajektoria"), {r, 575, w, h},
                                   cb.rejestrator_imp);
    trajectory.visible = false;  // shown for units of variant 4
    p.controls.push_back(trajectory);
    p.controls.push_back(button(kCritOpenFile, "openFile", N_("Odczyt z pliku"), {l, 610, w, h},
                                cb.display_kryt_plik));
    p.controls.push_back(button(kCritClose, "close", N_("Zamknij"), {r, 610, w, h}, cb.hide_kryt));
    p.controls.push_back(button(kCritExport, "exportComtrade", N_("Eksport COMTRADE"),
                                {l, 645, w, h}, cb.eksport_comtrade));
    p.controls.push_back(button(kCritSaveImage, "saveImage", N_("Zapisz obraz..."), {r, 645, w, h},
                                cb.zapisz_obraz_kryt));
    addRecordView(p, cb.view, 290);
    return p;
}

}  // namespace wirak
