#pragma once
// The event register reader: it asks the unit for one record of its event ring
// per request, oldest first, shows every event as two coloured lines of the
// event panel's list, and goes on asking while reading is on so that new events
// appear as the unit records them. The list keeps what it showed until the
// operator clears it, the unit reports that it has emptied its register, or
// another unit is selected.
//
// The reader's state is shared by the user-interface thread (the panel and the
// poll cycle) and the response thread (the answers) without a lock; each value
// is one byte or word written whole, and 8-bit counters wrap from 255 to 0.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/panel_handle.h"
#include "runtime/types.h"
#include "ui/event_panel.h"

namespace wirak {

// 1 while reading is off (at start-up too): answers 6 are ignored and the poll
// cycle asks for no events. Written by the panel, the loss of link and the
// device search (which saves and restores it).
extern std::atomic<uint32_t> EventPollingStopped;
// Index of the record asked for next; written by the answers and the resets.
extern std::atomic<uint8_t> EventReadIndex;
// 0 until the first record of a pass has been shown.
extern std::atomic<uint8_t> EventReadStarted;
// 1 once the reader has jumped to the oldest record of a wrapped ring.
extern std::atomic<uint8_t> EventWrapSeek;
// Records taken since the last shown event.
extern std::atomic<uint8_t> EventEmptyCount;
// Times EventEmptyCount went past 3 without an event shown in between.
extern std::atomic<uint8_t> EventErrorCount;

// The event panel's handle; set at start-up by the shell (-1 before), read by
// every thread that shows an event.
extern SharedPanelHandle<EventPanelControl> eventPanelHandle;

// The list as shown, each event with its code: the list box holds the two lines
// of an event but not the code they were made from, so the reader keeps the
// codes beside it, one per event in list order. Taken together under one lock,
// so the pairs and the codes always match (any thread).
struct ShownEvents {
    std::vector<std::string> items;  // the list's items, escapes included
    std::vector<uint8_t> codes;      // one per event: items 2k and 2k+1
};
ShownEvents shownEvents();

// Switches reading on (1) or off (0). Off: the status request tells the unit
// the reader has stopped. On: the record at EventReadIndex is asked for at
// once, so reading goes on where it stood. User-interface thread.
void StartEventReading(int on);

// Empties the list and starts a new pass from record 0; the request is left to
// the first status reply while a newly selected unit is awaited. Any thread.
void ResetEventList();

// The reader's step of the poll cycle (user-interface thread).
void pollEvents();
// The answer 6 (response thread, cursor at the first payload byte).
void handleEventRecord();
// Its payload: the ring's count and wrap flag, the record's six date bytes and code.
inline constexpr size_t kEventAnswerLength = 9;
// Takes one record from the answer and shows it, unless it is empty or dropped
// by the rule of consecutive empty records (response thread).
void ShowEventRecord();
// The reader's part of the loss-of-link handling: reading off, the toggle off,
// the counters and the wrap seek reset; the list and the index stay.
void stopEventReadingOnLinkLoss();
// Every value of the reader to its start-up state.
void resetEventReader();

// Panel callbacks (commit only, user-interface thread).
int rej_okno(int panel, int control, UiEvent event, int data1, int data2);  // main panel
int odczyt_rej(int panel, int control, UiEvent event, int data1, int data2);
int exit_rej(int panel, int control, UiEvent event, int data1, int data2);
int clear_rej(int panel, int control, UiEvent event, int data1, int data2);

}  // namespace wirak
