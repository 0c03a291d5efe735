#include "ui/criteria_file_panel.h"

#include "platform/i18n.h"
#include "ui/controls.h"

#include <utility>

namespace wirak {

PanelDef criteriaFilePanelDefinition(const CriteriaFilePanelCallbacks& cb) {
    PanelDef p{.name = kCriteriaFilePanelName,
               .title = N_("Rejestr kryterialny z pliku"),
               .width = 1150,
               .height = 700,
               .closeControl = "close"};
    const int l = 10, w = 270, h = 30;
    p.controls.push_back(
        button(kCritFileOpen, "open", N_("Odczyt z pliku"), {l, 30, w, h}, cb.odczyt_kryt_plik));
    p.controls.push_back(button(kCritFileOpenOlder, "openOlder", N_("Odczyt z pliku (14 kolumn)"),
                                {l, 70, w, h}, cb.odczyt_kryt_plik));
    p.controls.push_back(
        button(kCritFilePrint, "print", N_("Drukuj"), {l, 130, w, h}, cb.drukuj_kryt_plik));
    p.controls.push_back(button(kCritFileTrajectory, "trajectory", N_("Trajektoria"),
                                {l, 170, w, h}, cb.rejestrator_imp_plik));
    p.controls.push_back(button(kCritFileExport, "exportComtrade", N_("Eksport COMTRADE"),
                                {l, 210, w, h}, cb.eksport_comtrade_plik));
    p.controls.push_back(button(kCritFileSaveImage, "saveImage", "Zapisz obraz...", {l, 320, w, h},
                                cb.zapisz_obraz_kryt_plik));
    p.controls.push_back(
        button(kCritFileClose, "close", N_("Zamknij"), {l, 270, w, h}, cb.close_kryt_plik));
    addRecordView(p, cb.view, 290);
    return p;
}

}  // namespace wirak
