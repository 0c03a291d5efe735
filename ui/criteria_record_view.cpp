#include "ui/criteria_record_view.h"

#include "platform/i18n.h"

#include <utility>

namespace wirak {

namespace {

ControlDef valueDisplay(int id, const char* name, const char* label, Rect r, int precision) {
    return {.id = id,
            .name = name,
            .kind = ControlKind::Numeric,
            .label = label,
            .rect = r,
            .numericType = NumericType::Real,
            .precision = precision,
            .indicator = true};
}

// The factor z of an axis's zoom: the axis then shows -10/z to 100/z.
ControlDef zoom(int id, const char* name, const char* label, Rect r, UiCallback cb) {
    return {.id = id,
            .name = name,
            .kind = ControlKind::Numeric,
            .label = label,
            .rect = r,
            .callback = std::move(cb),
            .numericType = NumericType::Real,
            .minimum = 0.01,
            .maximum = 100,
            .initial = 1,
            .precision = 2};
}

}  // namespace

void addRecordView(PanelDef& p, const RecordViewCallbacks& cb, int left) {
    const int width = p.width - left - 10;
    p.controls.push_back({.id = kRecCurrentGraph,
                          .name = "currentGraph",
                          .kind = ControlKind::Graph,
                          .label = N_(" Zdarzenie nr. xxxx "),
                          .rect = {left, 10, width, 340},
                          .callback = cb.currentGraph,
                          .cursors = 1,
                          .rightAxis = true,
                          .xName = N_("Próbka (co 0,02 s)"),
                          .yName = N_("IMAX, I>, I>> [A]"),
                          .y2Name = N_("Io, Io> [A]"),
                          .cursorColour = 0x00E0E0,
                          .backColour = 0x000000});
    p.controls.push_back({.id = kRecBinaryGraph,
                          .name = "binaryGraph",
                          .kind = ControlKind::Graph,
                          .label = N_("Sygnały dwustanowe"),
                          .rect = {left, 360, width, 260},
                          .callback = cb.binaryGraph,
                          .cursors = 1,
                          .xName = N_("Próbka (co 0,02 s)"),
                          .cursorColour = 0x00E0E0,
                          .backColour = 0x000000});
    const int top = 655, w = 95, step = 105;
    struct Display {
        int id;
        const char* name;
        const char* label;
        int precision;
    } displays[] = {
        {kRecCurrent1, "current1", N_("I1 [A]"), 2},
        {kRecCurrent2, "current2", N_("I2 [A]"), 2},
        {kRecCurrent3, "current3", N_("I3 [A]"), 2},
        {kRecImax, "imax", N_("IMAX [A]"), 2},
        {kRecIo, "io", N_("Io [A]"), 3},
        {kRecTime, "time", N_("t [s]"), 2},
    };
    int x = left;
    for (const Display& d : displays) {
        p.controls.push_back(valueDisplay(d.id, d.name, d.label, {x, top, w, 24}, d.precision));
        x += step;
    }
    x += 20;
    p.controls.push_back(
        zoom(kRecZoomImax, "zoomImax", N_("Skala IMAX"), {x, top, 90, 24}, cb.zoomImax));
    p.controls.push_back(
        zoom(kRecZoomIo, "zoomIo", N_("Skala Io"), {x + 100, top, 90, 24}, cb.zoomIo));
}

}  // namespace wirak
