#include "ui/settings_compare_panel.h"

#include "platform/i18n.h"
#include "ui/controls.h"

#include <utility>

namespace wirak {

namespace {

ControlDef text(int id, const char* name, const char* label, Rect r, bool fixedPitch = false) {
    return {.id = id,
            .name = name,
            .kind = ControlKind::TextDisplay,
            .label = label,
            .rect = r,
            .fixedPitch = fixedPitch};
}

}  // namespace

PanelDef settingsComparePanelDefinition(const SettingsComparePanelCallbacks& cb) {
    PanelDef p{.name = kSettingsComparePanelName,
               .title = N_("Porównanie nastaw"),
               .width = 640,
               .height = 830};
    p.controls.push_back(text(kCmpLeft, "left", N_("Lewa kolumna"), {15, 25, 610, 24}));
    p.controls.push_back(text(kCmpRight, "right", N_("Prawa kolumna"), {15, 70, 610, 24}));
    p.controls.push_back(text(kCmpHeader, "header", "", {15, 110, 610, 24}, true));
    // Differing rows in red on white, marked with '*' too, so that a printout in
    // black shows them.
    p.controls.push_back({.id = kCmpRows,
                          .name = "rows",
                          .kind = ControlKind::ListBox,
                          .rect = {15, 136, 610, 590},
                          .fixedPitch = true});
    p.controls.push_back(text(kCmpSummary, "summary", "", {15, 732, 610, 24}));
    p.controls.push_back(button(kCmpWithFile, "withFile", N_("Wyświetlane z plikiem..."),
                                {15, 770, 180, 32}, cb.porownaj_z_plikiem));
    p.controls.push_back(button(kCmpTwoFiles, "twoFiles", N_("Dwa pliki..."), {205, 770, 140, 32},
                                cb.porownaj_pliki));
    p.controls.push_back(
        button(kCmpPrint, "print", N_("Drukuj"), {355, 770, 130, 32}, cb.drukuj_porownanie));
    p.controls.push_back(
        button(kCmpClose, "close", N_("Zamknij"), {495, 770, 130, 32}, cb.zamknij_porownanie));
    p.closeControl = "close";
    return p;
}

}  // namespace wirak
