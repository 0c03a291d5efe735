#include "ui/file_trajectory_view.h"

namespace wirak {

PanelDef fileTrajectoryPanelDefinition(const TrajectoryCallbacks& callbacks) {
    return trajectoryLayout(kFileTrajectoryPanelName, "Trajektoria z pliku", callbacks);
}

}  // namespace wirak
