#include "registers/criteria_register.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "app/contract/feature.h"
#include "app/runtime/ui_runtime.h"
#include "engine/flags.h"
#include "engine/halfduplex.h"
#include "engine/ui.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "link/RS_Radio.h"
#include "registers/criteria_plot.h"
#include "registers/criteria_views.h"
#include "settings/settings_record.h"
#include "ui/criteria_panel.h"
#include "ui/main_panel.h"

namespace wirak {

std::atomic<uint32_t> CriteriaPollingStopped{1};
std::atomic<uint32_t> RecordTransferStopped{1};
std::atomic<uint8_t> CriteriaReadSlot{0};
std::atomic<uint8_t> CriteriaReadStarted{0};
std::atomic<uint8_t> CriteriaWrapSeek{0};
std::atomic<uint8_t> CriteriaListPosition{0};
std::atomic<uint8_t> CriteriaEmptyCount{0};
std::atomic<uint8_t> CriteriaErrorCount{0};
std::atomic<uint8_t> RecordSlot{0};
std::atomic<uint8_t> RecordSampleIndex{0};
std::atomic<uint8_t> RecordTransferActive{0};
std::atomic<uint8_t> RecordDataPresent{0};
std::atomic<int> criteriaPanel{-1};
std::atomic<float> CriteriaCtRatio{0};

namespace {

constexpr uint8_t kReadEntry = 0x07;
constexpr uint8_t kReadRecord = 0x0c;
constexpr uint8_t kStatusRequest = 0x0e;
constexpr uint32_t kEntryTimeoutMs = 300;
constexpr uint32_t kStatusTimeoutMs = 500;
constexpr double kTransferInterval = 0.1;  // s between ticks while a record comes in
constexpr double kNormalInterval = 0.333;

// Entry requests queued whose exchanges have not ended yet; raised by whoever queues
// one (user-interface and response threads), lowered by the exchange-end action.
std::atomic<int> entryRequestsInFlight{0};
// Answers still to come to entry requests queued before the list was last reset.
// They belong to the pass before the reset: the unit's answer does not name its
// slot, so one of them would be shown as the first entry of the new pass. Set by
// the reset, lowered by the entry handler and the exchange-end action.
std::atomic<int> staleEntryAnswers{0};

// Guards `slots`: written by the record and entry handlers (response thread), read
// by the plot, the file save and the trajectory view (user-interface thread).
std::mutex storageMutex;
std::array<CriteriaRecord, kCriteriaSlots> slots;

template <class T>
T take() {
    T value{};
    TakeFromResponse(&value, sizeof value);
    return value;
}

// Queues an entry request for a slot (or, with no slot, the request without a
// payload that follows a completed record).
void queueEntryRequest(const uint8_t* slot) {
    if (slot != nullptr) appendValue(*slot);
    LastCommandCode = kReadEntry;
    // Counted before it is queued: its exchange may end before QueueCommand returns.
    ++entryRequestsInFlight;
    // Entries are asked for again on the next tick; a refusal loses nothing.
    if (QueueCommand(LastCommandCode, kCommonRepeats, kEntryTimeoutMs) != QueueResult::Queued)
        --entryRequestsInFlight;
}

void queueRecordRequest(bool withPosition) {
    if (withPosition) {
        appendValue(RecordSlot.load());
        appendValue(RecordSampleIndex.load());
    }
    LastCommandCode = kReadRecord;
    // A lost or refused block is asked for again on a later tick, at the same index.
    (void)QueueCommand(LastCommandCode, kCommonRepeats, kEntryTimeoutMs);
}

// Every row of the list shows no entry; a list that has fewer than twenty rows
// (at start-up) gets them.
void emptyCriteriaRows(int panel) {
    const int count = ui().listItemCount(panel, kCritList);
    for (int row = 0; row < kCriteriaSlots; ++row) {
        if (row < count)
            ui().replaceListItem(panel, kCritList, row, kEmptyCriteriaRow, -1);
        else
            ui().appendListItem(panel, kCritList, kEmptyCriteriaRow, -1);
    }
}

void storeLevels(int slot, const CriteriaRecord& levels) {
    if (slot < 0 || slot >= kCriteriaSlots) return;  // a damaged count names no slot of ours
    std::lock_guard lock(storageMutex);
    CriteriaRecord& r = slots[static_cast<size_t>(slot)];
    r.LevelA = levels.LevelA;
    r.LevelB = levels.LevelB;
    r.LevelIo = levels.LevelIo;
    r.LevelX = levels.LevelX;
}

// Record complete: back to the entries, and the record on the graphs.
void finishRecordTransfer() {
    shell().setPollInterval(kNormalInterval);
    hideCriteriaProgress();
    RecordTransferActive = 0;
    CriteriaPollingStopped = 0;
    RecordTransferStopped = 1;
    queueEntryRequest(nullptr);
    PlotCriteriaRecord();
    RecordSampleIndex = 0;
}

}  // namespace

float scaledCurrent(uint32_t raw, float scale, float ctRatio) {
    const float counts = static_cast<float>(raw) * scale;
    return counts * ctRatio;
}

void storeRecordSample(CriteriaRecord& r, int index, const uint16_t (&w)[8], int variant,
                       float ctRatio) {
    if (index < 0 || index >= kRecordSamples) return;
    const size_t n = static_cast<size_t>(index);
    r.Io[n] = scaledCurrent(std::min(w[0], kEarthRawLimit), EarthScale, ctRatio);
    r.Imax[n] = scaledCurrent(w[1], PhaseScale, ctRatio);
    r.Current1[n] = scaledCurrent(w[3], PhaseScale, ctRatio);
    r.Current2[n] = scaledCurrent(w[4], PhaseScale, ctRatio);
    r.Current3[n] = scaledCurrent(w[5], PhaseScale, ctRatio);

    const uint16_t bits = w[2];
    const bool nine = variant >= 3;  // Binary9 and Flag7 come from variant 3 on
    for (int t = 0; t < kBinaryTraces; ++t) {
        const BinaryLevel& level = kBinaryLevels[t];
        const bool carried = t < kBinaryTraces - 1 || nine;
        r.Binary[static_cast<size_t>(t)][n] =
            carried ? ((bits & level.bit) != 0 ? level.high : level.low) : 0;
    }
    r.Flag0[n] = static_cast<uint8_t>(bits & 0x01);
    r.Flag1[n] = static_cast<uint8_t>(bits & 0x02);
    r.Flag7[n] = nine ? static_cast<uint8_t>(bits & 0x80) : 0;

    const bool plane = variant == 4;
    for (int k = 0; k < 8; ++k) r.Words[n][size_t(k)] = k < 6 || plane ? w[k] : 0;
    r.CtRatio = ctRatio;
    r.Variant = static_cast<uint8_t>(variant);
    r.PlaneX[n] = plane ? static_cast<float>(static_cast<int16_t>(w[6])) * PlaneScale : 0.0f;
    r.PlaneY[n] = plane ? static_cast<float>(static_cast<int16_t>(w[7])) * PlaneScale : 0.0f;
}

std::string formatEntryDate(const uint8_t (&d)[6]) {
    char text[32];
    std::snprintf(text, sizeof text, " %02x-%02x-%02x %02x:%02x:%02x", d[0], d[1], d[2], d[3], d[4],
                  d[5]);
    return text;
}

std::string formatEntryRow(int position, const std::string& date) {
    char text[64];
    std::snprintf(text, sizeof text, " %d. -> %s", position, date.c_str());
    return text;
}

CriteriaRecord criteriaRecord(int slot) {
    if (slot < 0 || slot >= kCriteriaSlots) return {};
    std::lock_guard lock(storageMutex);
    return slots[static_cast<size_t>(slot)];
}

void setCriteriaRecord(int slot, const CriteriaRecord& record) {
    if (slot < 0 || slot >= kCriteriaSlots) return;
    std::lock_guard lock(storageMutex);
    slots[static_cast<size_t>(slot)] = record;
}

void StartCriteriaReading(int on) {
    const uint8_t slot = CriteriaReadSlot;
    LinkSuspended = 0;
    CriteriaPollingStopped = 0;
    queueEntryRequest(&slot);
    if (on != 0) return;
    // Switched off: the answer to the request above is ignored.
    CriteriaPollingStopped = 1;
    LastCommandCode = kStatusRequest;
    (void)QueueCommand(LastCommandCode, kCommonRepeats, kStatusTimeoutMs);
}

namespace {

// ResetCriteriaList, with the number of entry answers of the old pass still to come.
void resetList(int oldAnswers) {
    staleEntryAnswers = std::max(0, oldAnswers);
    const int panel = criteriaPanel;
    emptyCriteriaRows(panel);
    ui().setListIndex(panel, kCritList, 0);
    RecordDataPresent = 0;
    ResetCriteriaDisplays();
    CriteriaEmptyCount = 0;
    CriteriaReadStarted = 0;
    CriteriaReadSlot = 0;
    CriteriaListPosition = 0;
    CriteriaWrapSeek = 0;
    // Written only when set: the entry handler reads it on the response thread.
    if (service.criteria_clear != 0) service.criteria_clear = 0;
    service_read_done = 0;
    // A fresh connection waits for its first status reply, which resets the list
    // and must not send a request of its own.
    if (FreshConnection != 0) return;
    const uint8_t first = 0;
    queueEntryRequest(&first);
}

}  // namespace

void ResetCriteriaList() {
    resetList(entryRequestsInFlight);
}

void forgetEndedEntryRequest(uint8_t commandCode, bool answered) {
    if (commandCode != kReadEntry) return;
    if (entryRequestsInFlight > 0) --entryRequestsInFlight;
    // An unanswered request of the old pass will bring no answer to drop.
    if (!answered && staleEntryAnswers > 0) --staleEntryAnswers;
}

void ShowCriteriaEntry(uint8_t criteriaCount) {
    if (CriteriaEmptyCount.fetch_add(1) == 3) {
        if (CriteriaErrorCount.fetch_add(1) == 2)
            ShowMessage(
                "komunikat - Wirak -",
                " === Błąd odczytu danych z rejestratora kryterialnego !!! ===\nWyzeruj rej. "
                "kryt.");
        return;
    }
    if (criteriaCount >= 21) return;  // a damaged register
    CriteriaEmptyCount = 0;
    CriteriaErrorCount = 0;

    uint8_t date[6];
    TakeFromResponse(date, sizeof date);
    const float ct = CriteriaCtRatio;
    CriteriaRecord levels;
    levels.LevelA = scaledCurrent(take<uint16_t>(), PhaseScale, ct);
    levels.LevelB = scaledCurrent(take<uint16_t>(), PhaseScale, ct);
    levels.LevelIo = scaledCurrent(take<uint16_t>(), EarthScale, ct);
    if (protection.variant >= 3) levels.LevelX = static_cast<float>(take<int16_t>()) * PlaneScale;
    const uint8_t slot = CriteriaReadSlot;
    storeLevels(slot, levels);

    const int panel = criteriaPanel;
    const uint8_t position = CriteriaListPosition;
    if (position == 0) emptyCriteriaRows(panel);
    ui().setListIndex(panel, kCritList, position);
    ui().replaceListItem(panel, kCritList, position,
                         formatEntryRow(position, formatEntryDate(date)), slot);
    CriteriaListPosition = position == kCriteriaSlots - 1 ? 0 : position + 1;
}

size_t criteriaEntryAnswerLength() {
    return protection.variant >= 3 ? 16 : 14;
}

size_t criteriaRecordAnswerLength() {
    return protection.variant >= 3 ? 10 * 8 * 2 : 6 * 2;
}

void criteriaEntryAnswerShort() {
    if (staleEntryAnswers > 0) --staleEntryAnswers;
}

void handleCriteriaEntry() {
    if (staleEntryAnswers > 0) {
        --staleEntryAnswers;
        return;
    }
    if (CriteriaPollingStopped != 0) return;
    if (service.criteria_clear == kClearDone) {  // the unit has emptied its register
        // This answer's own request is still in flight until its exchange ends.
        resetList(entryRequestsInFlight - 1);
        return;
    }
    const auto count = take<uint8_t>();
    const auto wrapped = take<uint8_t>();
    if (count == 0 && wrapped == 0) return;

    if (CriteriaReadStarted == 0) {
        if (wrapped == 0) {
            CriteriaReadStarted = 1;
            ShowCriteriaEntry(count);
            CriteriaReadSlot = 1;
        } else if (CriteriaWrapSeek == 0) {
            // A wrapped ring is read from its oldest entry, which the count names.
            CriteriaReadSlot = count;
            CriteriaWrapSeek = 1;
            queueEntryRequest(&count);
            return;
        } else {
            ShowCriteriaEntry(count);
            ++CriteriaReadSlot;
            CriteriaReadStarted = 1;
        }
    } else if (CriteriaReadSlot != count) {
        ShowCriteriaEntry(count);
        ++CriteriaReadSlot;
    }
    if (CriteriaReadSlot > kCriteriaSlots - 1) CriteriaReadSlot = 0;

    // Entry reading was switched on again during a transfer: the transfer goes on.
    if (RecordTransferActive == 1) {
        queueRecordRequest(false);
        CriteriaPollingStopped = 1;
    }
}

void handleCriteriaRecord() {
    RecordDataPresent = 1;
    const int variant = protection.variant;
    const int samples = variant >= 3 ? 10 : 1;
    const int words = variant >= 3 ? 8 : 6;
    const float ct = CriteriaCtRatio;
    const int slot = RecordSlot;
    {
        std::lock_guard lock(storageMutex);
        for (int s = 0; s < samples; ++s) {
            uint16_t w[8] = {};
            for (int k = 0; k < words; ++k) w[k] = take<uint16_t>();
            if (slot < kCriteriaSlots)
                storeRecordSample(slots[static_cast<size_t>(slot)], RecordSampleIndex, w, variant,
                                  ct);
            ++RecordSampleIndex;
        }
    }
    ui().setValue(criteriaPanel, kCritProgress, RecordSampleIndex);
}

void criteriaPollStep() {
    if (CriteriaPollingStopped == 0) {
        const uint8_t slot = CriteriaReadSlot;
        queueEntryRequest(&slot);
    }
    if (RecordTransferStopped != 0) return;
    if (RecordSampleIndex < kRecordSamples) {
        shell().setPollInterval(kTransferInterval);
        queueRecordRequest(true);
    } else {
        finishRecordTransfer();
    }
}

void hideCriteriaProgress() {
    ui().setVisible(criteriaPanel, kCritProgress, false);
}

void stopCriteriaReaders() {
    RecordTransferActive = 0;
    CriteriaEmptyCount = 0;
    CriteriaErrorCount = 0;
    CriteriaWrapSeek = 0;
    RecordTransferStopped = 1;
    CriteriaPollingStopped = 1;
    ui().setValue(criteriaPanel, kCritReading, 0);
}

void resetCriteriaToStartup() {
    {
        std::lock_guard lock(storageMutex);
        slots = {};
    }
    CriteriaPollingStopped = 1;
    RecordTransferStopped = 1;
    entryRequestsInFlight = 0;
    staleEntryAnswers = 0;
    for (auto* v : {&CriteriaReadSlot, &CriteriaReadStarted, &CriteriaWrapSeek,
                    &CriteriaListPosition, &CriteriaEmptyCount, &CriteriaErrorCount, &RecordSlot,
                    &RecordSampleIndex, &RecordTransferActive, &RecordDataPresent})
        *v = 0;
    CriteriaCtRatio = 0;
    const int panel = criteriaPanel;
    emptyCriteriaRows(panel);
    ui().setListIndex(panel, kCritList, 0);
    resetCriteriaPlotToStartup();
}

int rej_kryt(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    const int panel = criteriaPanel;
    ui().setValue(panel, kCritReading, 1);
    CriteriaCtRatio = static_cast<float>(ui().getValue(mainPanel(), kMainCtRatio));
    ui().setVisible(panel, kCritTrajectory, protection.variant == 4);
    ui().showPanel(panel);
    StartCriteriaReading(1);
    return 0;
}

int odczyt_rej_kryt(int panel, int control, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    StartCriteriaReading(ui().getInt(panel, control));
    return 0;
}

int hide_kryt(int panel, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    CriteriaPollingStopped = 1;
    ui().hidePanel(panel);
    if (criteriaViews().liveTrajectoryLoaded()) criteriaViews().discardLiveTrajectory();
    return 0;
}

int clear_kryt(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    ResetCriteriaList();
    return 0;
}

int wybor_kryt(int panel, int control, UiEvent event, int data1, int) {
    const bool picked =
        (event == UiEvent::KeyPress && data1 == kKeyEnter) || event == UiEvent::RightClick;
    if (!picked) return 0;
    if (ui().getInt(panel, kCritReading) == 0) {
        ShowMessage("Uwaga", "--- Włącz przycisk -> Odczyt Zdarzeń ---");
        return 0;
    }
    ui().setValue(panel, kCritProgress, 0);
    ui().setVisible(panel, kCritProgress, true);
    const int row = ui().listIndex(panel, control);
    if (row < 0) return 0;
    const int slot = ui().listItemValue(panel, control, row);
    if (slot < 0 || slot >= kCriteriaSlots) return 0;  // an empty row
    rememberPickedRow(ui().listItemText(panel, control, row));
    RecordSlot = static_cast<uint8_t>(slot);
    RecordSampleIndex = 0;
    CriteriaPollingStopped = 1;
    RecordTransferStopped = 0;
    RecordTransferActive = 1;
    queueRecordRequest(true);
    ResetCriteriaDisplays();
    return 0;
}

}  // namespace wirak
