#pragma once
// The criteria file panel: a criteria record read from a file (".rkt"), drawn as
// the criteria panel draws a record (ui/criteria_record_view.h), with buttons to
// open a file of the current or the older layout, print, show the file's
// trajectory and close.

#include "runtime/types.h"
#include "ui/criteria_record_view.h"

namespace wirak {

inline constexpr const char* kCriteriaFilePanelName = "criteriaFile";

enum CriteriaFilePanelControl : int {
    kCritFileOpen = kRecFirstFree,  // current layout, 20 columns
    kCritFileOpenOlder,             // older layout, 14 columns
    kCritFilePrint,
    kCritFileTrajectory,
    kCritFileClose,
    kCritFileExport,
    kCritFileSaveImage,
};

// The command buttons, which a printout of the panel leaves out.
inline constexpr int kCritFileButtons[] = {kCritFileOpen,       kCritFileOpenOlder, kCritFilePrint,
                                           kCritFileTrajectory, kCritFileClose,     kCritFileExport,
                                           kCritFileSaveImage};

struct CriteriaFilePanelCallbacks {
    UiCallback odczyt_kryt_plik;        // both open buttons; the control tells the layout
    UiCallback drukuj_kryt_plik;        // print button
    UiCallback rejestrator_imp_plik;    // shows the file trajectory view
    UiCallback close_kryt_plik;         // close button and the window's close box
    UiCallback eksport_comtrade_plik;   // the record as a COMTRADE pair
    UiCallback zapisz_obraz_kryt_plik;  // the two graphs as a picture (PNG or PDF)
    RecordViewCallbacks view;
};

PanelDef criteriaFilePanelDefinition(const CriteriaFilePanelCallbacks& callbacks);

}  // namespace wirak
