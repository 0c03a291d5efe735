#pragma once
// The event register panel: the coloured list of the events read from the unit,
// the switch that turns reading on and off, and the buttons that clear the list,
// save it to an event file, open an event file, print it and close the panel.

#include "runtime/types.h"

namespace wirak {

inline constexpr const char* kEventPanelName = "events";
inline constexpr const char* kEventPanelTitle = "Rejestrator Zdarzeń";

enum EventPanelControl : int {
    kEventList = 1,
    kEventReading,
    kEventClear,
    kEventSave,
    kEventOpen,
    kEventPrint,
    kEventClose,
    kEventExportCsv,
};

// The event register's callbacks, by the control that raises them.
struct EventPanelCallbacks {
    UiCallback odczyt_rej;       // reading toggle
    UiCallback exit_rej;         // close button (and the window's close box)
    UiCallback clear_rej;        // clear button
    UiCallback zapisz_rej_plik;  // save button
    UiCallback odczyt_rej_plik;  // open-file button
    UiCallback drukuj_rej;       // print button
    UiCallback eksport_csv;      // the list as a table for spreadsheets
};

PanelDef eventPanelDefinition(const EventPanelCallbacks& callbacks);

}  // namespace wirak
