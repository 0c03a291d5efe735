#pragma once
// The part that the criteria panel and the criteria file panel share: the current
// graph (IMAX and the levels on the left axis, Io on the right), the graph of the
// nine binary signals below it on the same time axis, the six value displays at
// the cursor's sample and the two zoom controls. Both panels use the same control
// ids for it, so one drawing code serves both.

#include "runtime/types.h"

namespace wirak {

enum RecordViewControl : int {
    kRecCurrentGraph = 1,
    kRecBinaryGraph,
    kRecCurrent1,
    kRecCurrent2,
    kRecCurrent3,
    kRecImax,
    kRecIo,
    kRecTime,
    kRecZoomImax,
    kRecZoomIo,
    kRecFirstFree,  // the panels number their own controls from here
};

// The six value displays, in the order they stand on the panel.
inline constexpr RecordViewControl kRecValueDisplays[] = {kRecCurrent1, kRecCurrent2, kRecCurrent3,
                                                          kRecImax,     kRecIo,       kRecTime};

struct RecordViewCallbacks {
    UiCallback currentGraph;  // a cursor of the current graph was moved
    UiCallback binaryGraph;   // a cursor of the binary graph was moved
    UiCallback zoomImax;      // the left axis's zoom changed
    UiCallback zoomIo;        // the right axis's zoom changed
};

// Adds the graphs, displays and zoom controls to a panel, in the area right of
// x = left, from the top of the panel down to about y = 700.
void addRecordView(PanelDef& panel, const RecordViewCallbacks& callbacks, int left);

}  // namespace wirak
