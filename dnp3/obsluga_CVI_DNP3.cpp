#include "dnp3/obsluga_CVI_DNP3.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "contract/unit_identity.h"
#include "contract/write_question.h"
#include "engine/codes.h"
#include "engine/flags.h"
#include "engine/halfduplex.h"
#include "engine/operator.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "link/RS_Radio.h"
#include "platform/i18n.h"
#include "runtime/runtime.h"
#include "ui/dnp3_panel.h"

namespace wirak {

Dnp3Record dnp3Record;
SharedPanelHandle<Dnp3PanelControl> dnp3Panel{-1};

namespace {

constexpr const char* kNoPortTitle = N_("komunikat - Wirak -");
constexpr const char* kNoPortText =
    N_("Błednie wybrany port komunikacyjny.\nKomunikacja jest zatrzymana.\nWbierz prawidłowy port "
       "komunikacyjny.");

// Both answers come without a reply time-out of their own: 100 ms for each wait.
constexpr uint32_t kReplyTimeoutMs = 0;

// The record as the unit last reported it, with the connection it came in (an
// earlier connection's is as none). Response thread writes, user-interface
// thread reads; the queue's one exchange at a time keeps them apart.
Dnp3Record reportedRecord;
std::atomic<unsigned> reportedConnection{0};

// A read or write is queued and its answer not yet shown. Each wait for a DNP3
// answer lasts 100 ms, so a unit that answers later hears the request again and
// answers it twice; the second answer must not overwrite what the operator has
// typed since the first was shown.
std::atomic<bool> answerAwaited{false};

// A write is queued and not answered yet, and the record it sent.
std::atomic<bool> writePending{false};
Dnp3Record sentRecord;

constexpr const char* kWriteTitle = N_("Zapis do Wiraka");

std::optional<Dnp3Record> unitsRecord() {
    if (reportedConnection != unitConnection()) return std::nullopt;
    return reportedRecord;
}

std::vector<int> fieldsOf(const Dnp3Record& r) {
    return {r.DnpWord1, r.DnpWord2, r.DnpWord3, r.DnpWord4,
            r.DnpByte1, r.DnpByte2, r.DnpByte3, r.DnpByte4};
}

std::string fieldLabel(size_t i) {
    return i < 4 ? format(tr("Słowo %1"), i + 1) : format(tr("Bajt %1"), i - 3);
}

// What the write changes against what the unit last reported.
WriteQuestion writeQuestion(const Dnp3Record& next) {
    const std::optional<Dnp3Record> old = unitsRecord();
    WriteQuestion q;
    q.unitValuesKnown = old.has_value();
    const std::vector<int> after = fieldsOf(next);
    const std::vector<int> before = old ? fieldsOf(*old) : std::vector<int>{};
    for (size_t i = 0; i < after.size(); ++i) {
        if (!old)
            q.lines.push_back(writtenLine(fieldLabel(i), std::to_string(after[i])));
        else if (before[i] != after[i])
            q.lines.push_back(
                changeLine(fieldLabel(i), std::to_string(before[i]), std::to_string(after[i])));
    }
    return q;
}

// The box after a write that the unit kept otherwise than sent.
void tellTakenOtherwise(const Dnp3Record& sent, const Dnp3Record& answered) {
    const std::vector<int> was = fieldsOf(sent);
    const std::vector<int> is = fieldsOf(answered);
    std::string text;
    for (size_t i = 0; i < was.size(); ++i)
        if (was[i] != is[i])
            text += "\n" + format(tr("%1 : jednostka przyjęła %2 zamiast %3"), fieldLabel(i), is[i],
                                  was[i]);
    if (text.empty()) return;
    runtime().postMessagePopup(
        kWriteTitle, tr("Jednostka przyjęła inne wartości niż wysłane:") + text, MessageIcon::None);
}

template <class T>
void take(T& field) {
    TakeFromResponse(&field, sizeof field);
}

Dnp3Record recordFromPanel(int panel) {
    auto word = [panel](int control) {
        return static_cast<uint16_t>(runtime().getInt(panel, control));
    };
    auto byte = [panel](int control) {
        return static_cast<uint8_t>(runtime().getInt(panel, control));
    };
    return Dnp3Record{word(kDnpWord1), word(kDnpWord2), word(kDnpWord3), word(kDnpWord4),
                      byte(kDnpByte1), byte(kDnpByte2), byte(kDnpByte3), byte(kDnpByte4)};
}

// The record shown is the unit's: what the operator edits from here on is marked.
void showRecord(int panel, const Dnp3Record& r) {
    const int values[8] = {r.DnpWord1, r.DnpWord2, r.DnpWord3, r.DnpWord4,
                           r.DnpByte1, r.DnpByte2, r.DnpByte3, r.DnpByte4};
    for (int i = 0; i < 8; ++i) {
        runtime().setValue(panel, kDnpFields[i], values[i]);
        runtime().confirmValue(panel, kDnpFields[i]);
    }
}

// "Cofnij zmiany" is dimmed while the panel has nothing changed. Any thread.
void showEditedState() {
    const int panel = dnp3Panel.load();
    if (panel > 0) runtime().setDimmed(panel, kDnpUndo, runtime().editedCount(panel) == 0);
}

void setDimmed(bool dimmed) {
    const auto panel = dnp3Panel.load();
    for (auto control : kDnpFields) runtime().setDimmed(panel, control, dimmed);
}

// The request is queued; one that the queue refuses gives the controls back, as
// no answer will come to undim them.
bool queue(uint8_t code) {
    LinkSuspended = 0;
    LastCommandCode = code;
    answerAwaited = true;
    if (QueueCommandEx(LastCommandCode, code, 1, kCommonRepeats, kReplyTimeoutMs) !=
        QueueResult::Queued) {
        answerAwaited = false;
        UndimDnp3Controls();
        return false;
    }
    return true;
}

}  // namespace

void appendDnp3Record(const Dnp3Record& r) {
    appendValue(r.DnpWord1);
    appendValue(r.DnpWord2);
    appendValue(r.DnpWord3);
    appendValue(r.DnpWord4);
    appendValue(r.DnpByte1);
    appendValue(r.DnpByte2);
    appendValue(r.DnpByte3);
    appendValue(r.DnpByte4);
}

Dnp3Record takeDnp3Record() {
    Dnp3Record r;
    take(r.DnpWord1);
    take(r.DnpWord2);
    take(r.DnpWord3);
    take(r.DnpWord4);
    take(r.DnpByte1);
    take(r.DnpByte2);
    take(r.DnpByte3);
    take(r.DnpByte4);
    return r;
}

namespace {

// The answer taken; true when it was shown (the answer the panel waited for).
bool takeAndShowAnswer() {
    const Dnp3Record answered = takeDnp3Record();
    // What the unit holds is noted whenever it tells it; the panel only shows it
    // for the request it waits for.
    reportedRecord = answered;
    reportedConnection = unitConnection();
    if (!answerAwaited.exchange(false)) return false;
    dnp3Record = answered;
    if (writePending.exchange(false)) tellTakenOtherwise(sentRecord, dnp3Record);
    showRecord(dnp3Panel, dnp3Record);
    UndimDnp3Controls();
    return true;
}

}  // namespace

void handleDnp3Answer() {
    (void)takeAndShowAnswer();
}

void handleDnp3Written() {
    const auto sent = runtime().editedTexts(dnp3Panel);
    if (takeAndShowAnswer()) runtime().holdValuesNotTaken(dnp3Panel, sent);
}

void DimDnp3Controls() {
    setDimmed(true);
}

void UndimDnp3Controls() {
    setDimmed(false);
}

int wyswietl_DNP3(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    static const bool watching = [] {
        runtime().addEditObserver(showEditedState);
        return true;
    }();
    (void)watching;
    if (dnp3Panel < 0) {
        const int handle = runtime().loadPanel(kDnp3PanelName);
        if (handle < 0) return -1;
        dnp3Panel = handle;
    }
    runtime().showPanel(dnp3Panel);
    return 0;
}

int odczyt_DNP3(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    if (!PortOpen) {
        ShowMessage(kNoPortTitle, kNoPortText);
        return 0;
    }
    DimDnp3Controls();
    writePending = false;
    (void)queue(kCmdReadDnp3);
    return 0;
}

int zapis_DNP3(int panel, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    dnp3Record = recordFromPanel(panel);
    if (!PortOpen) {
        ShowMessage(kNoPortTitle, kNoPortText);
        return 0;
    }
    if (!confirmWrite(writeQuestion(dnp3Record))) return 0;
    DimDnp3Controls();
    sentRecord = dnp3Record;
    appendDnp3Record(dnp3Record);
    writePending = true;
    if (!queue(kCmdWriteDnp3)) writePending = false;
    return 0;
}

int Cofnij_DNP3(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    runtime().revertEdits(dnp3Panel);
    return 0;
}

int Zamknij_DNP3(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    const auto handle = dnp3Panel.exchange(-1);
    if (handle > 0) runtime().discardPanel(handle);
    return 0;
}

}  // namespace wirak
