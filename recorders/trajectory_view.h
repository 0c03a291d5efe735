#pragma once
// The trajectory view: the plane point (PlaneX, PlaneY) of a criteria record
// drawn sample by sample as a path, with the entry's LevelX as a vertical line,
// "P" where the path starts and "K" where it ends, two cursors with their X, Y
// and time, the three flags of the sample under the cursor last moved, and the
// square of the plane shown. The live view shows the record last transferred
// from a unit of variant 4 (opened from the criteria panel, discarded when
// closed); the file view shows a record read from a criteria file and lives as
// long as the criteria file panel. User-interface thread unless said otherwise.

#include <atomic>
#include <string>

#include "registers/criteria_register.h"
#include "runtime/panel_handle.h"
#include "runtime/types.h"
#include "ui/trajectory_view.h"

namespace wirak {

// The panels' handles; -1 while not loaded. Read by any thread.
extern SharedPanelHandle<TrajectoryControl> trajectoryPanel;
extern SharedPanelHandle<TrajectoryControl> fileTrajectoryPanel;

inline constexpr int kNavy = 0x000080;

// How the two views draw the path: the live one as a navy line with the samples
// marked in yellow over it, the file one as yellow marks joined by a line; the
// LevelX line runs over ±20000 and ±10000.
enum class TrajectoryStyle { Live, File };

// Draws a record's trajectory with its title; cursors on samples 0 and 20.
void drawTrajectory(int panel, const CriteriaRecord& record, const std::string& title,
                    TrajectoryStyle style);
// No record: the title " Zdarzenie nr. xxxx ", no plots, the displays and flags at 0.
// Any thread.
void clearTrajectory(int panel);
// The square of the plane from the centre and half-width numerics.
void zoomTrajectory(int panel);

// The live view drawn from the record of RecordSlot.
void drawLiveTrajectory();
// The file view drawn from the record last read from a file: cleared only when
// the file holds no plane (a file of variant 2).
void drawFileTrajectory();

// ---- Callbacks of the live view ----
int rejestrator_imp(int panel, int control, UiEvent event, int data1, int data2);
int koniec_imp(int panel, int control, UiEvent event, int data1, int data2);
int kursor_imp(int panel, int control, UiEvent event, int data1, int data2);
int skala_imp_rej(int panel, int control, UiEvent event, int data1, int data2);
int drukuj_imp(int panel, int control, UiEvent event, int data1, int data2);
int pokaz_imp(int panel, int control, UiEvent event, int data1, int data2);

// ---- Callbacks of the file view ----
int koniec_imp_plik(int panel, int control, UiEvent event, int data1, int data2);
int kursor_imp_plik(int panel, int control, UiEvent event, int data1, int data2);
int skala_imp_rej_plik(int panel, int control, UiEvent event, int data1, int data2);
int drukuj_imp_plik(int panel, int control, UiEvent event, int data1, int data2);
int pokaz_imp_plik(int panel, int control, UiEvent event, int data1, int data2);

}  // namespace wirak
