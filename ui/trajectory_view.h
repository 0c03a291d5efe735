#pragma once
// The trajectory view: the path of a criteria record in the X-Y plane, with its
// LevelX line and the start and end marks, two cursors with their X, Y and time,
// the three flags at the cursor last moved, the square of the plane shown, and
// buttons to print, close and draw again. The live view shows the record last
// transferred from the unit; the file view (ui/file_trajectory_view.h) has the
// same layout and shows a record read from a criteria file.

#include "runtime/types.h"

namespace wirak {

inline constexpr const char* kTrajectoryPanelName = "trajectory";

enum TrajectoryControl : int {
    kTrajGraph = 1,
    kTrajX1,
    kTrajY1,
    kTrajTime1,
    kTrajX2,
    kTrajY2,
    kTrajTime2,
    kTrajFlag0,
    kTrajFlag1,
    kTrajFlag7,
    kTrajCentreX,
    kTrajCentreY,
    kTrajHalfWidth,
    kTrajPrint,
    kTrajShow,
    kTrajClose,
    kTrajSaveImage,
};

// The cursor displays, cursor 1 then cursor 2: X, Y, time.
inline constexpr int kTrajCursorDisplays[2][3] = {{kTrajX1, kTrajY1, kTrajTime1},
                                                  {kTrajX2, kTrajY2, kTrajTime2}};
inline constexpr TrajectoryControl kTrajFlags[] = {kTrajFlag0, kTrajFlag1, kTrajFlag7};
// The zoom numerics and the buttons, which a printout leaves out.
inline constexpr TrajectoryControl kTrajZoomControls[] = {kTrajCentreX, kTrajCentreY,
                                                          kTrajHalfWidth};
inline constexpr TrajectoryControl kTrajButtons[] = {kTrajPrint, kTrajShow, kTrajClose,
                                                     kTrajSaveImage};

struct TrajectoryCallbacks {
    UiCallback cursor;     // kursor_imp: a cursor of the graph was moved
    UiCallback zoom;       // skala_imp_rej: centre X, centre Y or half-width changed
    UiCallback print;      // drukuj_imp
    UiCallback show;       // draws the trajectory again
    UiCallback close;      // koniec_imp; also the window's close box
    UiCallback saveImage;  // the graph as a picture (PNG or PDF)
};

// The layout both views share, under the name and title given.
PanelDef trajectoryLayout(const char* name, const char* title,
                          const TrajectoryCallbacks& callbacks);

// The live view.
PanelDef trajectoryPanelDefinition(const TrajectoryCallbacks& callbacks);

}  // namespace wirak
