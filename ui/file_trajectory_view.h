#pragma once
// The trajectory view of a record read from a criteria file: the layout of the
// live view (ui/trajectory_view.h) under a name of its own.

#include "runtime/types.h"
#include "ui/trajectory_view.h"

namespace wirak {

inline constexpr const char* kFileTrajectoryPanelName = "fileTrajectory";

PanelDef fileTrajectoryPanelDefinition(const TrajectoryCallbacks& callbacks);

}  // namespace wirak
