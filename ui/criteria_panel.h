#pragma once
// The criteria register panel: the unit's twenty criteria entries, the reading
// toggle, the record of the entry picked (ui/criteria_record_view.h) with the
// transfer's progress, and the buttons to clear, save, print, close, open the
// trajectory view and open the criteria file panel.

#include "runtime/types.h"
#include "ui/criteria_record_view.h"

namespace wirak {

inline constexpr const char* kCriteriaPanelName = "criteria";

enum CriteriaPanelControl : int {
    kCritList = kRecFirstFree,
    kCritReading,
    kCritProgress,
    kCritClear,
    kCritSave,
    kCritPrint,
    kCritTrajectory,
    kCritOpenFile,
    kCritClose,
    kCritExport,
    kCritSaveImage,
};

// The command buttons, which a printout of the panel leaves out.
inline constexpr int kCritButtons[] = {kCritClear,    kCritSave,  kCritPrint,  kCritTrajectory,
                                       kCritOpenFile, kCritClose, kCritExport, kCritSaveImage};

struct CriteriaPanelCallbacks {
    UiCallback odczyt_rej_kryt;    // reading toggle
    UiCallback hide_kryt;          // close button and the window's close box
    UiCallback clear_kryt;         // clear button
    UiCallback wybor_kryt;         // entry list: Enter and right click
    UiCallback zapisz_kryt_plik;   // save button
    UiCallback drukuj_kryt;        // print button
    UiCallback rejestrator_imp;    // trajectory button (variant 4 only)
    UiCallback display_kryt_plik;  // opens the criteria file panel
    UiCallback eksport_comtrade;   // the record as a COMTRADE pair
    UiCallback zapisz_obraz_kryt;  // the two graphs as a picture (PNG or PDF)
    RecordViewCallbacks view;
};

PanelDef criteriaPanelDefinition(const CriteriaPanelCallbacks& callbacks);

}  // namespace wirak
