#include "ui/dnp3_panel.h"

#include "platform/i18n.h"
#include "ui/controls.h"

#include <string>

namespace wirak {

namespace {

// A field of the record; its range is the range of its type, so whatever the
// unit accepts can be typed, and the unit's answer shows what it keeps.
ControlDef field(int id, const std::string& name, const std::string& label, Rect r,
                 double maximum) {
    return {.id = id,
            .name = name,
            .kind = ControlKind::Numeric,
            .label = label,
            .rect = r,
            .minimum = 0,
            .maximum = maximum};
}

}  // namespace

PanelDef dnp3PanelDefinition(const Dnp3PanelCallbacks& callbacks) {
    PanelDef p{.name = kDnp3PanelName, .title = N_("Parametry DNP3"), .width = 420, .height = 370};
    p.controls.push_back({.id = kDnpFrameWords,
                          .name = "frameWords",
                          .kind = ControlKind::Decoration,
                          .label = N_("Słowa (16 bitów)"),
                          .rect = {10, 10, 195, 250}});
    p.controls.push_back({.id = kDnpFrameBytes,
                          .name = "frameBytes",
                          .kind = ControlKind::Decoration,
                          .label = N_("Bajty (8 bitów)"),
                          .rect = {215, 10, 195, 250}});
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i + 1);
        const int top = 55 + i * 52;
        p.controls.push_back(
            field(kDnpFields[i], "word" + n, format(tr("Słowo %1"), n), {25, top, 160, 24}, 65535));
        p.controls.push_back(field(kDnpFields[4 + i], "byte" + n, format(tr("Bajt %1"), n),
                                   {230, top, 160, 24}, 255));
    }
    p.controls.push_back(
        button(kDnpRead, "read", N_("Odczyt"), {25, 280, 110, 32}, callbacks.odczyt_DNP3));
    p.controls.push_back(button(kDnpWrite, "write", trc("przycisk", "Zapis"), {150, 280, 110, 32},
                                callbacks.zapis_DNP3));
    p.controls.push_back(
        button(kDnpClose, "close", N_("Zamknij"), {295, 280, 110, 32}, callbacks.Zamknij_DNP3));
    ControlDef undo = button(kDnpUndo, "undoEdits", N_("Cofnij zmiany"), {25, 325, 160, 32},
                             callbacks.Cofnij_DNP3);
    undo.dimmed = true;  // nothing is changed yet
    p.controls.push_back(undo);
    p.closeControl = "close";
    return p;
}

}  // namespace wirak
