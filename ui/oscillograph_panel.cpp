#include "ui/oscillograph_panel.h"

#include "platform/i18n.h"

namespace wirak {

PanelDef oscillographPanelDefinition(const OscillographPanelCallbacks& callbacks) {
    PanelDef p{
        .name = kOscillographPanelName, .title = N_("Oscylograf"), .width = 900, .height = 540};
    // A mid grey behind the traces: the yellow and the black channel both stay readable.
    p.controls.push_back({.id = kOscGraph,
                          .name = "graph",
                          .kind = ControlKind::Graph,
                          .label = "",
                          .rect = {10, 10, 880, 460},
                          .xName = N_("Czas [s]"),
                          .yName = N_("Wartość próbki [-]"),
                          .backColour = 0x8C8C8C});
    p.controls.push_back({.id = kOscRun,
                          .name = "run",
                          .kind = ControlKind::Toggle,
                          .label = "",
                          .rect = {20, 495, 180, 30},
                          .callback = callbacks.stop_osc,
                          .onText = N_("Oscylograf włączony"),
                          .offText = N_("Oscylograf wyłączony")});
    p.controls.push_back({.id = kOscZoom,
                          .name = "zoom",
                          .kind = ControlKind::Numeric,
                          .label = N_("Skala"),
                          .rect = {240, 498, 90, 24},
                          .callback = callbacks.skala_osc,
                          .numericType = NumericType::Real,
                          .minimum = 0.1,
                          .maximum = 100,
                          .initial = 1,
                          .precision = 1});
    p.controls.push_back({.id = kOscSaveImage,
                          .name = "saveImage",
                          .kind = ControlKind::Button,
                          .label = "Zapisz obraz...",
                          .rect = {630, 495, 130, 30},
                          .callback = callbacks.zapisz_obraz_osc});
    p.controls.push_back({.id = kOscClose,
                          .name = "close",
                          .kind = ControlKind::Button,
                          .label = N_("Zamknij"),
                          .rect = {780, 495, 100, 30},
                          .callback = callbacks.Zamknij_osc});
    p.closeControl = "close";
    return p;
}

}  // namespace wirak
