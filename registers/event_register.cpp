#include "registers/event_register.h"

#include <mutex>

#include "contract/feature.h"
#include "engine/codes.h"
#include "engine/flags.h"
#include "engine/halfduplex.h"
#include "engine/operator.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "link/RS_Radio.h"
#include "platform/sleep.h"
#include "registers/event_texts.h"
#include "runtime/runtime.h"
#include "settings/settings_record.h"
#include "ui/event_panel.h"

namespace wirak {

std::atomic<uint32_t> EventPollingStopped{1};
std::atomic<uint8_t> EventReadIndex{0};
std::atomic<uint8_t> EventReadStarted{0};
std::atomic<uint8_t> EventWrapSeek{0};
std::atomic<uint8_t> EventEmptyCount{0};
std::atomic<uint8_t> EventErrorCount{0};
SharedPanelHandle<EventPanelControl> eventPanelHandle{-1};

namespace {

constexpr uint32_t kEventReplyMs = 300;
constexpr uint32_t kStatusReplyMs = 500;

// Asks for the record at EventReadIndex. A refused request is not repeated
// here: the next poll tick asks again.
void queueEventRequest() {
    const uint8_t index = EventReadIndex;
    appendValue(index);
    LastCommandCode = kCmdReadEvent;
    (void)QueueCommand(LastCommandCode, kCommonRepeats, kEventReplyMs);
}

// Guards shownCodes, and keeps the list's items and the codes in step: held while
// an event's lines go into the list (response thread), while the list empties
// (any thread) and while an export takes both (user-interface thread).
std::mutex shownMutex;
std::vector<uint8_t> shownCodes;

void showEventLines(const EventLines& lines, uint8_t code) {
    const auto panel = eventPanelHandle.load();
    std::lock_guard lock(shownMutex);
    runtime().appendListItem(panel, kEventList, lines.time, 0);
    runtime().appendListItem(panel, kEventList, lines.text, 0);
    shownCodes.push_back(code);
    // The newest event in view.
    runtime().setListIndex(panel, kEventList, runtime().listItemCount(panel, kEventList) - 1);
}

}  // namespace

void StartEventReading(int on) {
    LinkSuspended = 0;
    if (on == 0) {
        EventPollingStopped = 1;
        LastCommandCode = kCmdStatus;
        // The status request only tells the unit that polling has changed; the
        // next tick asks again if it is refused.
        (void)QueueCommandEx(LastCommandCode, kCmdStatus, 1, kCommonRepeats, kStatusReplyMs);
        return;
    }
    EventPollingStopped = 0;
    // The answer does not say which record it carries: a second request for the
    // same index while the first is still queued or on the line would show that
    // record twice and skip the next one. The poll tick asks once the queue is
    // empty, so nothing is lost by waiting for it.
    if (commandQueueCount() != 0 || FreshConnection) return;
    const uint8_t index = EventReadIndex;
    appendValue(index);
    LastCommandCode = kCmdReadEvent;
    (void)QueueCommandEx(LastCommandCode, kCmdReadEvent, 1, kCommonRepeats, kEventReplyMs);
}

ShownEvents shownEvents() {
    const auto panel = eventPanelHandle.load();
    std::lock_guard lock(shownMutex);
    ShownEvents shown;
    const int count = runtime().listItemCount(panel, kEventList);
    for (int i = 0; i < count; ++i)
        shown.items.push_back(runtime().listItemText(panel, kEventList, i));
    shown.codes = shownCodes;
    return shown;
}

void ResetEventList() {
    {
        std::lock_guard lock(shownMutex);
        runtime().clearList(eventPanelHandle, kEventList);
        shownCodes.clear();
    }
    EventEmptyCount = 0;
    EventReadStarted = 0;
    EventReadIndex = 0;
    EventWrapSeek = 0;
    service.events_clear = 0;
    service_read_done = 0;
    // A unit that has just been selected is first asked for its status; its
    // reply resets the list again and the poll cycle reads on from there.
    if (!FreshConnection) queueEventRequest();
}

void pollEvents() {
    // A newly selected unit's first status reply, queued on this tick, starts
    // the list afresh from record 0; a request for the old index queued behind
    // it would be taken for the new unit's first record.
    if (EventPollingStopped == 0 && !FreshConnection) queueEventRequest();
}

void handleEventRecord() {
    if (EventPollingStopped != 0) return;  // asked before reading was switched off
    if (service.events_clear == kClearDone) {
        // The unit has emptied its register: start again from its first record.
        ResetEventList();
        return;
    }
    uint8_t head[2];
    TakeFromResponse(head, sizeof head);
    const uint8_t count = head[0];
    const bool wrapped = head[1] != 0;
    if (count == 0 && !wrapped) return;  // an empty register

    if (EventReadStarted == 0) {
        if (!wrapped) {
            // The pass began with the request for record 0.
            EventReadStarted = 1;
            ShowEventRecord();
            EventReadIndex = 1;
        } else if (EventWrapSeek == 0) {
            // A full ring: its oldest record is where the unit writes next.
            EventReadIndex = count;
            EventWrapSeek = 1;
            queueEventRequest();
        } else {
            ShowEventRecord();
            EventReadStarted = 1;
            ++EventReadIndex;
        }
        return;
    }
    // Caught up when the index reaches the unit's write position; the poll goes
    // on asking so that new events are found.
    if (EventReadIndex != count) {
        ShowEventRecord();
        ++EventReadIndex;
    }
}

void ShowEventRecord() {
    EventRecord record;
    TakeFromResponse(record.time, sizeof record.time);
    TakeFromResponse(&record.code, 1);

    // The fourth record after three without an event is dropped, whatever it
    // holds; the third time this happens the operator is told.
    if (EventEmptyCount++ == 3) {
        if (EventErrorCount++ == 2)
            ShowMessage("komunikat - Wirak -",
                        " === Błąd odczytu danych z rejestratora zdarzeń !!! ===\nWyzeruj rej. "
                        "zdarzeń");
        return;
    }
    if (record.code == 0) return;  // an empty slot
    EventEmptyCount = 0;
    EventErrorCount = 0;
    if (std::optional<EventLines> lines = eventLines(record)) showEventLines(*lines, record.code);
}

void stopEventReadingOnLinkLoss() {
    EventEmptyCount = 0;
    EventErrorCount = 0;
    EventWrapSeek = 0;
    EventPollingStopped = 1;
    runtime().setValue(eventPanelHandle, kEventReading, 0);
}

void resetEventReader() {
    {
        std::lock_guard lock(shownMutex);
        shownCodes.clear();
    }
    EventPollingStopped = 1;
    EventReadIndex = 0;
    EventReadStarted = 0;
    EventWrapSeek = 0;
    EventEmptyCount = 0;
    EventErrorCount = 0;
}

int rej_okno(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    runtime().setValue(eventPanelHandle, kEventReading, 1);
    runtime().showPanel(eventPanelHandle);
    StartEventReading(1);
    return 0;
}

int odczyt_rej(int panel, int control, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    StartEventReading(runtime().getInt(panel, control));
    return 0;
}

int exit_rej(int panel, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    EventPollingStopped = 1;
    LastCommandCode = kCmdStatus;
    // As when reading is switched off; a refusal changes nothing here.
    (void)QueueCommand(LastCommandCode, kCommonRepeats, kStatusReplyMs);
    runtime().hidePanel(panel);
    return 0;
}

int clear_rej(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    // No event request or answer may be in flight while the list empties and the
    // index goes back to 0.
    shell().setPollTimer(false);
    while (commandQueueCount() != 0) SleepMs(100);
    LinkSuspended = 1;
    SleepMs(60);
    LinkSuspended = 0;
    ResetEventList();
    shell().setPollTimer(true);
    return 0;
}

}  // namespace wirak
