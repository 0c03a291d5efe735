#include "ui/trajectory_view.h"

#include "platform/i18n.h"
#include "ui/controls.h"

#include <utility>

namespace wirak {

namespace {

ControlDef display(int id, const char* name, const char* label, Rect r, int precision) {
    return {.id = id,
            .name = name,
            .kind = ControlKind::Numeric,
            .label = label,
            .rect = r,
            .numericType = NumericType::Real,
            .precision = precision,
            .indicator = true};
}

ControlDef flag(int id, const char* name, const char* label, Rect r) {
    return {.id = id,
            .name = name,
            .kind = ControlKind::Led,
            .label = label,
            .rect = r,
            .onColour = 0xFF2020,
            .offColour = 0x503030};
}

ControlDef zoomValue(int id, const char* name, const char* label, Rect r, double minimum,
                     double initial, const UiCallback& cb) {
    return {.id = id,
            .name = name,
            .kind = ControlKind::Numeric,
            .label = label,
            .rect = r,
            .callback = cb,
            .numericType = NumericType::Real,
            .minimum = minimum,
            .maximum = 10000,
            .initial = initial,
            .precision = 1};
}

}  // namespace

PanelDef trajectoryLayout(const char* name, const char* title, const TrajectoryCallbacks& cb) {
    PanelDef p{.name = name, .title = title, .width = 900, .height = 680, .closeControl = "close"};
    p.controls.push_back({.id = kTrajGraph,
                          .name = "graph",
                          .kind = ControlKind::Graph,
                          .label = N_(" Zdarzenie nr. xxxx "),
                          .rect = {10, 10, 640, 640},
                          .callback = cb.cursor,
                          .cursors = 2,
                          .xName = N_("X"),
                          .yName = N_("Y"),
                          .cursorColour = 0x00E0E0,
                          .backColour = 0x000000});
    const int l = 670, w = 100, c2 = 785;
    p.controls.push_back(display(kTrajX1, "x1", N_("X kursor 1"), {l, 40, w, 24}, 3));
    p.controls.push_back(display(kTrajY1, "y1", N_("Y kursor 1"), {l, 90, w, 24}, 3));
    p.controls.push_back(display(kTrajTime1, "time1", N_("t kursor 1 [s]"), {l, 140, w, 24}, 2));
    p.controls.push_back(display(kTrajX2, "x2", N_("X kursor 2"), {c2, 40, w, 24}, 3));
    p.controls.push_back(display(kTrajY2, "y2", N_("Y kursor 2"), {c2, 90, w, 24}, 3));
    p.controls.push_back(display(kTrajTime2, "time2", N_("t kursor 2 [s]"), {c2, 140, w, 24}, 2));
    p.controls.push_back(flag(kTrajFlag0, "flag0", N_("Bit 0"), {l, 200, 24, 24}));
    p.controls.push_back(flag(kTrajFlag1, "flag1", N_("Bit 1"), {l + 75, 200, 24, 24}));
    p.controls.push_back(flag(kTrajFlag7, "flag7", N_("Bit 7"), {l + 150, 200, 24, 24}));
    // The square of the plane shown: centre and half the width of its side.
    p.controls.push_back(
        zoomValue(kTrajCentreX, "centreX", N_("Środek X"), {l, 280, w, 24}, -10000, 0, cb.zoom));
    p.controls.push_back(
        zoomValue(kTrajCentreY, "centreY", N_("Środek Y"), {c2, 280, w, 24}, -10000, 0, cb.zoom));
    p.controls.push_back(zoomValue(kTrajHalfWidth, "halfWidth", N_("Połowa boku"), {l, 330, w, 24},
                                   0.1, 100, cb.zoom));
    p.controls.push_back(button(kTrajSaveImage, "saveImage", N_("Zapisz obraz..."),
                                {l, 480, 215, 30}, cb.saveImage));
    p.controls.push_back(button(kTrajShow, "show", N_("Pokaż"), {l, 520, 215, 30}, cb.show));
    p.controls.push_back(button(kTrajPrint, "print", N_("Drukuj"), {l, 560, 215, 30}, cb.print));
    p.controls.push_back(button(kTrajClose, "close", N_("Zamknij"), {l, 600, 215, 30}, cb.close));
    return p;
}

PanelDef trajectoryPanelDefinition(const TrajectoryCallbacks& callbacks) {
    return trajectoryLayout(kTrajectoryPanelName, N_("Trajektoria"), callbacks);
}

}  // namespace wirak
