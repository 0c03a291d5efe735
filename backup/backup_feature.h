#pragma once
// The fleet backup as the shell sees it: the command line's
// `--backup FOLDER [--units LIST] [--line radio|rs485]` and the buttons
// "Kopia zapasowa..." (backup/backup_run.h does the work).

#include "ui/main_panel.h"

namespace wirak {

struct FeatureModule;  // contract/feature.h

// Its button in the main panel's "Funkcje" frame.
inline constexpr MainPanelControl kMainBackup = mainFunction(19);

const FeatureModule& backupFeature();

}  // namespace wirak
