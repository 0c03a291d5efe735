#include "dnp3/obsluga_CVI_DNP3.h"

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
void queue(uint8_t code) {
    LinkSuspended = 0;
    LastCommandCode = code;
    if (QueueCommandEx(LastCommandCode, code, 1, kCommonRepeats, kReplyTimeoutMs) !=
        QueueResult::Queued)
        UndimDnp3Controls();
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

void handleDnp3Answer() {
    dnp3Record = takeDnp3Record();
    showRecord(dnp3Panel, dnp3Record);
    UndimDnp3Controls();
}

void handleDnp3Written() {
    const auto sent = runtime().editedTexts(dnp3Panel);
    handleDnp3Answer();
    runtime().holdValuesNotTaken(dnp3Panel, sent);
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
    queue(kCmdReadDnp3);
    return 0;
}

int zapis_DNP3(int panel, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    dnp3Record = recordFromPanel(panel);
    if (!PortOpen) {
        ShowMessage(kNoPortTitle, kNoPortText);
        return 0;
    }
    DimDnp3Controls();
    appendDnp3Record(dnp3Record);
    queue(kCmdWriteDnp3);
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
