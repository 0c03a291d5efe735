#include "registers/criteria_register.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "contract/feature.h"
#include "contract/unit_identity.h"
#include "engine/codes.h"
#include "engine/flags.h"
#include "engine/halfduplex.h"
#include "engine/operator.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "link/RS_Radio.h"
#include "registers/criteria_plot.h"
#include "registers/criteria_requests.h"
#include "registers/criteria_views.h"
#include "runtime/runtime.h"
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
std::atomic<uint8_t> RecordIncomplete{0};
SharedPanelHandle<CriteriaPanelControl, RecordViewControl> criteriaPanel{-1};
std::atomic<float> CriteriaCtRatio{0};

namespace {

constexpr uint32_t kEntryTimeoutMs = 300;
constexpr uint32_t kStatusTimeoutMs = 500;
constexpr double kTransferInterval = 0.1;  // s between ticks while a record comes in
constexpr double kNormalInterval = 0.333;

// Raised by every restart of entry reading (the panel opened again, the toggle,
// a reset of the list, a pick, the panel closed, a loss of link): an answer to a
// request of an earlier epoch belongs to a pass that has been left and is dropped.
std::atomic<uint32_t> entryEpoch{0};
// Raised by every pick and by a loss of link: the blocks of a transfer that was
// left behind are not stored into the record now coming in.
std::atomic<uint32_t> transferEpoch{0};
// Held while an answer is judged and taken, and while the list is reset or a pick
// starts a transfer, so that neither lands half in the old pass and half in the
// new. Never held while a box is open.
std::mutex passMutex;

// Guards `slots`: written by the record and entry handlers (response thread), read
// by the plot, the file save and the trajectory view (user-interface thread).
std::mutex storageMutex;
std::array<CriteriaRecord, kCriteriaSlots> slots;
// The date each list row shows, which a pick gives the record; under passMutex.
std::array<EntryDate, kCriteriaSlots> rowDates{};

template <class T>
T take() {
    T value{};
    TakeFromResponse(&value, sizeof value);
    return value;
}

// Queues an entry request for a slot (or, with no slot, the request without a
// payload that follows a completed record: the unit then answers with the entry
// it was last asked for, which the reader cannot name, so that answer fills no row).
void queueEntryRequest(const uint8_t* slot) {
    if (slot != nullptr) appendValue(*slot);
    LastCommandCode = kCmdReadCriteria;
    const AskedFor asked{.epoch = entryEpoch, .slot = slot != nullptr ? *slot : -1};
    const uint64_t ticket = recordAsked(kCmdReadCriteria, asked);
    // Entries are asked for again on the next tick; a refusal loses nothing.
    if (QueueCommand(LastCommandCode, kCommonRepeats, kEntryTimeoutMs) != QueueResult::Queued)
        withdrawAsked(kCmdReadCriteria, ticket);
}

// A record request for the block at RecordSampleIndex, or without a payload (the
// unit goes on with its own next block, which the reader cannot name either).
void queueRecordRequest(bool withPosition) {
    AskedFor asked{.epoch = transferEpoch};
    if (withPosition) {
        asked.slot = RecordSlot;
        asked.index = RecordSampleIndex;
        appendValue(RecordSlot.load());
        appendValue(RecordSampleIndex.load());
    }
    LastCommandCode = kCmdReadRecordSamples;
    const uint64_t ticket = recordAsked(kCmdReadRecordSamples, asked);
    // A lost or refused block is asked for again on a later tick, at the same index.
    if (QueueCommand(LastCommandCode, kCommonRepeats, kEntryTimeoutMs) != QueueResult::Queued)
        withdrawAsked(kCmdReadRecordSamples, ticket);
}

// Whether an answer 7 is the one the reader waits for: asked in the present epoch
// for the slot the next entry fills. An answer handed in without any request on
// record is taken as the reader's own.
bool entryAnswerCounts() {
    const std::optional<AskedFor> asked = askedNow(kCmdReadCriteria);
    if (!asked) return true;
    return asked->epoch == entryEpoch && asked->slot == CriteriaReadSlot;
}

// Whether an answer 12 is the block the transfer waits for: asked in the present
// transfer for its slot at the next sample expected.
bool recordAnswerCounts() {
    const std::optional<AskedFor> asked = askedNow(kCmdReadRecordSamples);
    if (!asked) return true;
    return asked->epoch == transferEpoch && asked->slot == RecordSlot &&
           asked->index == RecordSampleIndex;
}

// Every row of the list shows no entry; a list that has fewer than twenty rows
// (at start-up) gets them.
void emptyCriteriaRows(int panel) {
    const int count = runtime().listItemCount(panel, kCritList);
    for (int row = 0; row < kCriteriaSlots; ++row) {
        if (row < count)
            runtime().replaceListItem(panel, kCritList, row, kEmptyCriteriaRow, -1);
        else
            runtime().appendListItem(panel, kCritList, kEmptyCriteriaRow, -1);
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
    ++entryEpoch;  // what was asked before the pick is of no use now
    CriteriaPollingStopped = 0;
    RecordTransferStopped = 1;
    queueEntryRequest(nullptr);
    PlotCriteriaRecord();
    RecordSampleIndex = 0;
    // Every sample is in and the title names the entry: the record may be saved.
    RecordIncomplete = 0;
    RecordDataPresent = 1;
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

std::string formatEntryDate(std::span<const uint8_t, 6> d) {
    char text[32];
    std::snprintf(text, sizeof text, " %02x-%02x-%02x %02x:%02x:%02x", d[0], d[1], d[2], d[3], d[4],
                  d[5]);
    return text;
}

bool entryDateFromText(const std::string& text, EntryDate* date) {
    static constexpr char kShape[] = "00-00-00 00:00:00";
    const size_t length = sizeof kShape - 1;
    for (size_t at = 0; at + length <= text.size(); ++at) {
        bool fits = true;
        for (size_t i = 0; i < length && fits; ++i) {
            const char c = text[at + i];
            fits = kShape[i] == '0' ? c >= '0' && c <= '9' : c == kShape[i];
        }
        if (!fits) continue;
        // Each pair of digits one BCD byte, as the unit sends it.
        for (size_t k = 0; k < date->size(); ++k) {
            const size_t i = at + 3 * k;
            (*date)[k] = static_cast<uint8_t>((text[i] - '0') << 4 | (text[i + 1] - '0'));
        }
        return true;
    }
    return false;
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
    // Answers to the requests asked so far are dropped: this request asks again.
    ++entryEpoch;
    CriteriaPollingStopped = 0;
    queueEntryRequest(&slot);
    if (on != 0) return;
    // Switched off: the answer to the request above is ignored.
    ++entryEpoch;
    CriteriaPollingStopped = 1;
    LastCommandCode = kCmdStatus;
    (void)QueueCommand(LastCommandCode, kCommonRepeats, kStatusTimeoutMs);
}

void ResetCriteriaList() {
    {
        std::lock_guard lock(passMutex);
        // The answers still to come belong to the pass before: the unit's answer
        // does not name its slot, so one of them would be shown as the new pass's first.
        ++entryEpoch;
        const auto panel = criteriaPanel.load();
        emptyCriteriaRows(panel);
        runtime().setListIndex(panel, kCritList, 0);
        RecordDataPresent = 0;
        RecordIncomplete = 0;
        ResetCriteriaDisplays();
        CriteriaEmptyCount = 0;
        CriteriaReadStarted = 0;
        CriteriaReadSlot = 0;
        CriteriaListPosition = 0;
        CriteriaWrapSeek = 0;
        // Written only when set: the entry handler reads it on the response thread.
        if (service.criteria_clear != 0) service.criteria_clear = 0;
        service_read_done = 0;
    }
    // A fresh connection waits for its first status reply, which resets the list
    // and must not send a request of its own.
    if (FreshConnection != 0) return;
    const uint8_t first = 0;
    queueEntryRequest(&first);
}

void forgetEndedCriteriaRequest(uint8_t commandCode, bool) {
    forgetOldestAsked(commandCode);
}

bool ShowCriteriaEntry(uint8_t criteriaCount) {
    if (CriteriaEmptyCount.fetch_add(1) == 3) return CriteriaErrorCount.fetch_add(1) == 2;
    if (criteriaCount >= 21) return false;  // a damaged register
    CriteriaEmptyCount = 0;
    CriteriaErrorCount = 0;

    EntryDate date{};
    TakeFromResponse(date.data(), date.size());
    const float ct = CriteriaCtRatio;
    CriteriaRecord levels;
    levels.LevelA = scaledCurrent(take<uint16_t>(), PhaseScale, ct);
    levels.LevelB = scaledCurrent(take<uint16_t>(), PhaseScale, ct);
    levels.LevelIo = scaledCurrent(take<uint16_t>(), EarthScale, ct);
    if (unitIdentity().variant >= 3)
        levels.LevelX = static_cast<float>(take<int16_t>()) * PlaneScale;
    const uint8_t slot = CriteriaReadSlot;
    storeLevels(slot, levels);

    const auto panel = criteriaPanel.load();
    const uint8_t position = CriteriaListPosition;
    if (position == 0) emptyCriteriaRows(panel);
    runtime().setListIndex(panel, kCritList, position);
    runtime().replaceListItem(panel, kCritList, position,
                              formatEntryRow(position, formatEntryDate(date)), slot);
    rowDates[position % kCriteriaSlots] = date;
    CriteriaListPosition = position == kCriteriaSlots - 1 ? 0 : position + 1;
    return false;
}

size_t criteriaEntryAnswerLength() {
    return unitIdentity().variant >= 3 ? 16 : 14;
}

size_t criteriaRecordAnswerLength() {
    return unitIdentity().variant >= 3 ? 10 * 8 * 2 : 6 * 2;
}

namespace {

// What the entry handler leaves to be done once the pass lock is given back.
enum class AfterEntry { Nothing, ResetList, WarnOperator };

AfterEntry takeEntryAnswer() {
    if (!entryAnswerCounts()) return AfterEntry::Nothing;  // overtaken by a restart
    if (CriteriaPollingStopped != 0) return AfterEntry::Nothing;
    if (service.criteria_clear == kClearDone) return AfterEntry::ResetList;  // emptied by the unit
    const auto count = take<uint8_t>();
    const auto wrapped = take<uint8_t>();
    if (count == 0 && wrapped == 0) return AfterEntry::Nothing;

    bool warn = false;
    if (CriteriaReadStarted == 0) {
        if (wrapped == 0) {
            CriteriaReadStarted = 1;
            warn = ShowCriteriaEntry(count);
            CriteriaReadSlot = 1;
        } else if (CriteriaWrapSeek == 0) {
            // A wrapped ring is read from its oldest entry, which the count names.
            CriteriaReadSlot = count;
            CriteriaWrapSeek = 1;
            queueEntryRequest(&count);
            return AfterEntry::Nothing;
        } else {
            warn = ShowCriteriaEntry(count);
            ++CriteriaReadSlot;
            CriteriaReadStarted = 1;
        }
    } else if (CriteriaReadSlot != count) {
        warn = ShowCriteriaEntry(count);
        ++CriteriaReadSlot;
    }
    if (CriteriaReadSlot > kCriteriaSlots - 1) CriteriaReadSlot = 0;

    // Entry reading was switched on again during a transfer: the transfer goes on.
    if (RecordTransferActive == 1) {
        queueRecordRequest(false);
        CriteriaPollingStopped = 1;
    }
    return warn ? AfterEntry::WarnOperator : AfterEntry::Nothing;
}

}  // namespace

void handleCriteriaEntry() {
    AfterEntry after;
    {
        std::lock_guard lock(passMutex);
        after = takeEntryAnswer();
    }
    if (after == AfterEntry::ResetList) ResetCriteriaList();
    if (after == AfterEntry::WarnOperator)
        ShowMessage("komunikat - Wirak -",
                    " === Błąd odczytu danych z rejestratora kryterialnego !!! ===\nWyzeruj rej. "
                    "kryt.");
}

void handleCriteriaRecord() {
    const int variant = unitIdentity().variant;
    const int samples = variant >= 3 ? 10 : 1;
    const int words = variant >= 3 ? 8 : 6;
    const float ct = CriteriaCtRatio;
    {
        std::lock_guard pass(passMutex);
        // A block asked for by an earlier pick, or twice, is not this record's.
        if (!recordAnswerCounts()) return;
        const int slot = RecordSlot;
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
    runtime().setValue(criteriaPanel, kCritProgress, RecordSampleIndex);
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

void finishTransferIfWhole() {
    if (RecordTransferStopped == 0 && RecordSampleIndex >= kRecordSamples) finishRecordTransfer();
}

void hideCriteriaProgress() {
    runtime().setVisible(criteriaPanel, kCritProgress, false);
}

void stopCriteriaReaders() {
    ++entryEpoch;
    ++transferEpoch;
    RecordTransferActive = 0;
    CriteriaEmptyCount = 0;
    CriteriaErrorCount = 0;
    CriteriaWrapSeek = 0;
    RecordTransferStopped = 1;
    CriteriaPollingStopped = 1;
    runtime().setValue(criteriaPanel, kCritReading, 0);
}

void resetCriteriaToStartup() {
    {
        std::lock_guard lock(storageMutex);
        slots = {};
    }
    CriteriaPollingStopped = 1;
    RecordTransferStopped = 1;
    forgetAllAsked();
    for (auto* v :
         {&CriteriaReadSlot, &CriteriaReadStarted, &CriteriaWrapSeek, &CriteriaListPosition,
          &CriteriaEmptyCount, &CriteriaErrorCount, &RecordSlot, &RecordSampleIndex,
          &RecordTransferActive, &RecordDataPresent, &RecordIncomplete})
        *v = 0;
    CriteriaCtRatio = 0;
    const auto panel = criteriaPanel.load();
    emptyCriteriaRows(panel);
    runtime().setListIndex(panel, kCritList, 0);
    resetCriteriaPlotToStartup();
}

int rej_kryt(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    // The register's currents are scaled with the ratio the main panel shows: with
    // none (0, as after a settings file that holds none) every level and record
    // would read as zeros.
    const float ctRatio = static_cast<float>(runtime().getValue(mainPanel(), kMainCtRatio));
    if (!(ctRatio > 0)) {
        ShowMessage("Uwaga",
                    "--- Przekładnik prądowy = 0 ---\nPrądy rejestru kryteriów nie mogą być "
                    "przeliczone.\nOdczytaj nastawy lub wpisz przekładnik na panelu głównym.");
        return 0;
    }
    const auto panel = criteriaPanel.load();
    runtime().setValue(panel, kCritReading, 1);
    CriteriaCtRatio = ctRatio;
    runtime().setVisible(panel, kCritTrajectory, unitIdentity().variant == 4);
    runtime().showPanel(panel);
    StartCriteriaReading(1);
    return 0;
}

int odczyt_rej_kryt(int panel, int control, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    StartCriteriaReading(runtime().getInt(panel, control));
    return 0;
}

int hide_kryt(int panel, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    ++entryEpoch;
    CriteriaPollingStopped = 1;
    runtime().hidePanel(panel);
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
    if (runtime().getInt(panel, kCritReading) == 0) {
        ShowMessage("Uwaga", "--- Włącz przycisk -> Odczyt Zdarzeń ---");
        return 0;
    }
    runtime().setValue(panel, kCritProgress, 0);
    runtime().setVisible(panel, kCritProgress, true);
    const int row = runtime().listIndex(panel, control);
    if (row < 0) return 0;
    const int slot = runtime().listItemValue(panel, control, row);
    if (slot < 0 || slot >= kCriteriaSlots) return 0;  // an empty row
    rememberPickedRow(row);
    {
        std::lock_guard lock(passMutex);
        {
            // The record now coming in is of the entry the row shows: its date goes
            // with it, whatever the slot's entry is read as later.
            std::lock_guard storage(storageMutex);
            CriteriaRecord& r = slots[static_cast<size_t>(slot)];
            r.Date = rowDates[static_cast<size_t>(row % kCriteriaSlots)];
            r.DateKnown = true;
        }
        // The blocks still on their way belong to the record picked before.
        ++transferEpoch;
        ++entryEpoch;
        RecordSlot = static_cast<uint8_t>(slot);
        RecordSampleIndex = 0;
        // The slot's storage is overwritten from now on: nothing may be saved of it
        // until every sample is in.
        RecordDataPresent = 0;
        RecordIncomplete = 1;
        CriteriaPollingStopped = 1;
        RecordTransferStopped = 0;
        RecordTransferActive = 1;
    }
    queueRecordRequest(true);
    ResetCriteriaDisplays();
    return 0;
}

}  // namespace wirak
