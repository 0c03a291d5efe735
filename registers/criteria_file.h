#pragma once
// Criteria files on the panels: saving the record of the criteria panel
// (zapisz_kryt_plik), the criteria file panel that reads one back and draws it
// as the criteria panel does (with its own cursor, displays, zoom and trajectory
// view), and the printouts of both panels. The file's layout is
// registers/criteria_file_format.h. User-interface thread throughout.

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "registers/criteria_file_format.h"
#include "runtime/panel_handle.h"
#include "runtime/types.h"
#include "ui/criteria_file_panel.h"

namespace wirak {

// Raised by each save attempt, lowered when the operator declines to overwrite;
// numbers the proposed file names. 0 at start-up; user-interface thread.
extern std::atomic<int32_t> CriteriaFileCounter;
// The sample under the file panel's cursors; negative: none. User-interface thread.
extern std::atomic<int> FileCursorIndex;
// The criteria file panel's handle; -1 while it (and its trajectory view) is not loaded.
extern SharedPanelHandle<CriteriaFilePanelControl, RecordViewControl> criteriaFilePanel;

// The record last read from a file (user-interface thread).
const CriteriaFileData& criteriaFileData();

// Prints a panel's image without the controls given, which are shown again as
// they were, whatever the outcome. A failure other than the operator's cancel
// is told as "Błąd wydruku". Returns the printout's status.
int printPanelWithout(int panel, std::span<const int> hidden, const std::string& title);

// Whether the criteria panel's record may be saved, printed or exported: only a
// record whose every sample came. A record still coming in, or cut off by a loss
// of link, is refused with a box that says so (and how far it came); with no
// record at all, and `noRecordText` given, that text is shown. Nothing is ever
// written of a part of a record.
bool wholeRecordOrTell(const char* noRecordText);

// Start-up: the counter, the file data and the file panel's state.
void resetCriteriaFilesToStartup();

// ---- Callbacks of the criteria panel ----
int zapisz_kryt_plik(int panel, int control, UiEvent event, int data1, int data2);
int drukuj_kryt(int panel, int control, UiEvent event, int data1, int data2);
int display_kryt_plik(int panel, int control, UiEvent event, int data1, int data2);
// The record's two graphs as a picture, proposed under the name its file would get.
int zapisz_obraz_kryt(int panel, int control, UiEvent event, int data1, int data2);

// ---- Callbacks of the criteria file panel ----
int odczyt_kryt_plik(int panel, int control, UiEvent event, int data1, int data2);
int wartosc_IMAX_plik(int panel, int control, UiEvent event, int data1, int data2);
int wartosc_BI_plik(int panel, int control, UiEvent event, int data1, int data2);
int skala_imax_plik(int panel, int control, UiEvent event, int data1, int data2);
int skala_io_plik(int panel, int control, UiEvent event, int data1, int data2);
int drukuj_kryt_plik(int panel, int control, UiEvent event, int data1, int data2);
int close_kryt_plik(int panel, int control, UiEvent event, int data1, int data2);
int rejestrator_imp_plik(int panel, int control, UiEvent event, int data1, int data2);
// The file's two graphs as a picture, proposed under the file's own name.
int zapisz_obraz_kryt_plik(int panel, int control, UiEvent event, int data1, int data2);

}  // namespace wirak
