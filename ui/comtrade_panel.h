#pragma once
// The COMTRADE export dialog "Eksport COMTRADE", shown as a modal popup over the
// criteria panel or the criteria file panel: which record goes out, the data
// format (ASCII or BINARY), the revision of the standard, the current-transformer
// ratio the record's currents were scaled with, and the buttons that choose the
// file and write it, or close the dialog.

#include "runtime/types.h"

namespace wirak {

inline constexpr const char* kComtradePanelName = "comtrade";

enum ComtradePanelControl : int {
    kComtradeRecord = 1,  // the record's title and date
    kComtradeFormat,      // ring: ASCII (0), BINARY (1)
    kComtradeRevision,    // ring: 1999, 2013
    kComtradeCtRatio,     // the ratio; read-only for a record from the unit
    kComtradeNote,        // what the ratio is for
    kComtradeSave,
    kComtradeCancel,
};

struct ComtradePanelCallbacks {
    UiCallback zapisz_comtrade;   // save button: the file dialog, then the pair is written
    UiCallback zamknij_comtrade;  // cancel button and the window's close box
};

PanelDef comtradePanelDefinition(const ComtradePanelCallbacks& callbacks);

}  // namespace wirak
