#pragma once
// What the device search keeps for the whole run of the program, and what the
// search and the conflict removal share.

#include <atomic>
#include <cstdint>

#include "runtime/panel_handle.h"
#include "ui/conflict_panel.h"
#include "ui/search_panel.h"

namespace wirak {

inline constexpr int kMaxFoundUnits = 8;

// A unit found by a search: its number and its name as received (10
// Windows-1250 bytes and a terminating zero).
struct FoundUnit {
    uint8_t address = 0;
    char name[11] = {};
};

// The units of the last search, refilled by the next one and shown again
// whenever the search panel opens. Written by the search on the user-interface
// thread before the entry's button shows it; FoundCount (0-8) is read by tests.
extern FoundUnit FoundUnits[kMaxFoundUnits];
extern std::atomic<int> FoundCount;

// The unit number current when the search panel was opened; every search ends
// on it again, and a failed conflict removal too. User-interface thread.
extern std::atomic<uint8_t> SavedAddress;

// The last number found to be used by more than one unit, offered by the
// conflict dialog; 1 until a search finds one. User-interface thread.
extern std::atomic<uint8_t> ConflictAddress;

// The search panel's handle, -1 while it is not loaded, and the conflict
// dialog's, -1 while it is closed. User-interface thread.
extern SharedPanelHandle<SearchPanelControl> searchPanel;
extern SharedPanelHandle<ConflictPanelControl> conflictPanel;

// Texts both use.
inline constexpr const char* kLinkTitle = "RS232 Komunikat";
inline constexpr const char* kUnitTitle = "komunikat - Wirak -";
inline constexpr const char* kNoPortText =
    "Błednie wybrany port komunikacyjny.\nKomunikacja jest zatrzymana.\nWbierz prawidłowy port "
    "komunikacyjny.";

}  // namespace wirak
