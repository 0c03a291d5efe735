#include "ui/file_trajectory_view.h"

#include "platform/i18n.h"

namespace wirak {

PanelDef fileTrajectoryPanelDefinition(const TrajectoryCallbacks& callbacks) {
    return trajectoryLayout(kFileTrajectoryPanelName, N_("Trajektoria z pliku"), callbacks);
}

}  // namespace wirak
