#pragma once
// The oscillograph panel "Oscylograf": four of the unit's signals on one graph,
// the run toggle, the zoom of the y axis and the close button.

#include "runtime/types.h"

namespace wirak {

inline constexpr const char* kOscillographPanelName = "Oscylograf";

enum OscillographPanelControl : int {
    kOscGraph = 1,
    kOscRun,        // on: samples are asked for (stop_osc)
    kOscZoom,       // the left y axis spans -100/z .. 100/z (skala_osc)
    kOscClose,      // Zamknij_osc, also the window's close box
    kOscSaveImage,  // the graph as a picture (PNG or PDF)
};

// The sweep is 160 samples wide; the y axis at zoom 1 spans -100 .. 100.
inline constexpr double kOscSweepWidth = 160;
inline constexpr double kOscFullScale = 100;

struct OscillographPanelCallbacks {
    UiCallback stop_osc;
    UiCallback skala_osc;
    UiCallback Zamknij_osc;
    UiCallback zapisz_obraz_osc;
};

PanelDef oscillographPanelDefinition(const OscillographPanelCallbacks& callbacks);

}  // namespace wirak
