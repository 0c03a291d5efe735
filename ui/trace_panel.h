#pragma once
// The link trace panel "Ślad łącza": every frame over the line both ways and the
// line events, live, with a pause, a filter by command code, a save to a text
// file and a clear; a timer brings the new lines in.

#include "runtime/types.h"

namespace wirak {

inline constexpr const char* kTracePanelName = "trace";
inline constexpr const char* kTracePanelTitle = "Ślad łącza";

enum TracePanelControl : int {
    kTraceList = 1,
    kTracePause,   // toggle: on holds the list as it stands
    kTraceFilter,  // text box: a code in hexadecimal, empty for every line
    kTraceClear,
    kTraceSave,
    kTraceClose,
    kTraceTimer,  // brings the lines recorded since its last tick into the list
    kTraceShown,  // how many lines the list shows, and whether it is held
};

struct TracePanelCallbacks {
    UiCallback pauza_sladu;
    UiCallback filtr_sladu;
    UiCallback wyczysc_slad;
    UiCallback zapisz_slad;
    UiCallback zamknij_slad;
    UiCallback odswiez_slad;
};

PanelDef tracePanelDefinition(const TracePanelCallbacks& callbacks);

}  // namespace wirak
