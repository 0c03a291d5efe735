#pragma once
// "Eksport COMTRADE" on the criteria panel and on the criteria file panel: the
// record shown there as a COMTRADE pair (registers/comtrade.h) for the engineer's
// own fault-record viewer. The dialog (ui/comtrade_panel.h) chooses ASCII or
// BINARY data and the revision; its file dialog proposes the .cfg name and the
// .dat goes beside it with the same base name. The pair is replaced so that a
// .cfg never stands beside a .dat it does not describe (writeFilePairAtomically).
//
// A record from the unit goes out with the counts it came in. A record read from
// a criteria file holds scaled values only: its counts are recovered with the
// ratio given in the dialog (proposed from the main panel), and a ratio that does
// not give every value back exactly is refused. User-interface thread throughout.

#include <atomic>
#include <string>

#include "registers/comtrade.h"
#include "registers/criteria_register.h"
#include "runtime/panel_handle.h"
#include "runtime/types.h"
#include "ui/comtrade_panel.h"

namespace wirak {

// The dialog's handle; -1 while it is not loaded.
extern SharedPanelHandle<ComtradePanelControl> comtradePanel;

// The date the criteria record keeps, into the COMTRADE record; false when it
// keeps none or no valid one (a digit that is not decimal, a day or hour out of range).
bool comtradeDateFromRecord(const CriteriaRecord& from, ComtradeRecord* record);

// The proposed file name: "<unit>_<ddmmyy>_<hhmmss>.cfg" from the record.
std::string comtradeFileName(const ComtradeRecord& record);

// ---- Callbacks ----
int eksport_comtrade(int panel, int control, UiEvent event, int data1,
                     int data2);  // criteria panel
int eksport_comtrade_plik(int panel, int control, UiEvent event, int data1,
                          int data2);  // file panel
int zapisz_comtrade(int panel, int control, UiEvent event, int data1, int data2);
int zamknij_comtrade(int panel, int control, UiEvent event, int data1, int data2);

}  // namespace wirak
