#include "search/device_search.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "contract/feature.h"
#include "engine/codes.h"
#include "engine/flags.h"
#include "engine/halfduplex.h"
#include "engine/operator.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "platform/cp1250.h"
#include "platform/i18n.h"
#include "platform/sleep.h"
#include "protocol/dispatch.h"
#include "protocol/settings_answer.h"
#include "runtime/runtime.h"
#include "search/radio_level.h"
#include "search/reply_wait.h"
#include "search/search_state.h"
#include "ui/search_panel.h"

namespace wirak {

FoundUnit FoundUnits[kMaxFoundUnits];
std::atomic<int> FoundCount{0};
std::atomic<uint8_t> SavedAddress{0};
std::atomic<uint8_t> ConflictAddress{1};
SharedPanelHandle<SearchPanelControl> searchPanel{-1};

namespace {

enum class Method { Radio, Rs485 };

// What an examination of the present number leads to.
enum class Step {
    Next,   // on to the next number
    Again,  // the same number is probed and examined again
    Stop,   // the queue refused a request: the line cannot be used any more
};

// The state of one search; the user-interface thread alone runs a search.
RadioLevel level;
int IdentifyRetries = 0;
bool SearchAbort = false;
bool searching = false;        // a search runs; a second press waiting behind it is ignored
uint32_t portFailingSeen = 0;  // PortFailing as the search looked at it last

// CRC errors of the exchanges at the present number that ended without an
// answer: added by the engine's reporter (execution thread), taken by the
// search once the number is done (user-interface thread).
std::atomic<uint32_t> crcErrorsHere{0};
// The present number has had its message in this search (user-interface thread).
bool numberReported = false;

// The port the units in FoundUnits were found on (user-interface thread).
int foundOnPort = 0;
std::string foundOnDevice;

// The probe: three back-to-back transmissions, one wait of 140 ms.
constexpr uint8_t kProbeTransmissions = 3;
constexpr uint32_t kProbeRepeats = 1;
constexpr uint32_t kProbeTimeoutMs = 40;
// The identification: the settings request without a bank.
constexpr uint32_t kRadioIdentifyRepeats = 5;
constexpr uint32_t kRadioIdentifyTimeoutMs = 20;
constexpr uint32_t kRs485IdentifyRepeats = 2;
constexpr uint32_t kRs485IdentifyTimeoutMs = 5;
constexpr int kIdentifyRetries = 3;  // the fourth failure reports a conflict

// Two lines of one message, each a sentence of its own.
std::string formatted2(const char* a, const char* b) {
    char text[256];
    std::snprintf(text, sizeof text, "%s\n%s", tr(a), tr(b));
    return text;
}

// ---- the unit buttons ----

SearchPanelControl unitButton(int index) {
    return static_cast<SearchPanelControl>(kSearchFirstUnit + index);
}

// "Kelm nr 5." and a line break, then the name as the unit sent it.
void showEntry(int index) {
    const FoundUnit& f = FoundUnits[index];
    const std::string caption = format(tr("Kelm nr %1."), f.address) + "\n" + cp1250ToUtf8(f.name);
    runtime().setOnOffText(searchPanel, unitButton(index), caption, caption);
    runtime().setDimmed(searchPanel, unitButton(index), false);
}

// A new search starts with no unit chosen: a button left on from the last one
// would connect to a unit this search has not found.
void clearUnitButtons() {
    for (int i = 0; i < kSearchUnitButtons; ++i) {
        runtime().setValue(searchPanel, unitButton(i), 0);
        runtime().setDimmed(searchPanel, unitButton(i), true);
    }
}

int chooseUnit(int index, UiEvent event) {
    if (event != UiEvent::Commit) return 0;
    for (int i = 0; i < kSearchUnitButtons; ++i)
        if (i != index) runtime().setValue(searchPanel, unitButton(i), 0);
    return 0;
}

// ---- requests ----

bool queued(QueueResult r) {
    return r == QueueResult::Queued;
}

bool sendProbe() {
    LastCommandCode = kCmdSearch;
    return queued(QueueCommandEx(LastCommandCode, kRespSearch, kProbeTransmissions, kProbeRepeats,
                                 kProbeTimeoutMs));
}

bool sendIdentification(uint32_t repeats, uint32_t timeoutMs) {
    ReplyShort = 0;
    LastCommandCode = kCmdReadSettings;
    return queued(QueueCommandEx(LastCommandCode, kCmdReadSettings, 1, repeats, timeoutMs));
}

// The unit answered its identification: its number and name into the next
// entry. The receiver keeps the answer until the next frame, and nothing else
// is on the line while the search waits; the dispatcher has seen that the
// answer holds the record and the name after it.
void storeIdentifiedUnit() {
    const uint8_t* payload = ASC1_receive_bufor + 2;
    FoundUnit& f = FoundUnits[FoundCount];
    f.address = adres_urzadzenia;
    std::memcpy(f.name, payload + settingsRecordLength(payload[kSettingsVariantOffset]),
                kUnitNameLength);
    f.name[10] = 0;
    showEntry(FoundCount);
    ++FoundCount;
}

// ---- examining one number ----

Step identifyByRadio() {
    if (!sendIdentification(kRadioIdentifyRepeats, kRadioIdentifyTimeoutMs)) return Step::Stop;
    waitForReplyDone(10);
    ReplyDone = 0;
    if (ReplyFailed && ReplyShort) {
        // A unit answered, too briefly to give its name: not one the search can
        // list, and no sign of a second unit at the number either.
        ReplyFailed = 0;
        IdentifyRetries = 0;
        return Step::Next;
    }
    if (ReplyFailed) {
        ReplyFailed = 0;
        if (IdentifyRetries < kIdentifyRetries) {
            ++IdentifyRetries;
            return Step::Again;
        }
        // It answers the probe but never cleanly: more than one unit has this
        // number. This message is the number's one report; the CRC errors of
        // its garbled answers are not told again.
        IdentifyRetries = 0;
        ConflictAddress = adres_urzadzenia.load();
        char text[128];
        std::snprintf(text, sizeof text, "%s%d%s\n", "Numer ", adres_urzadzenia.load(),
                      " jest przypisany wiecej jak jednemu Wiraku !!!");
        ShowMessage(kLinkTitle, text);
        numberReported = true;
        return Step::Next;
    }
    IdentifyRetries = 0;
    storeIdentifiedUnit();
    SleepMs(100);
    return Step::Next;
}

Step examineByRadio() {
    waitForReplyDone(10);
    ReplyFailed = 0;
    ReplyDone = 0;
    const ProbeJudgement j = judgeProbe(level, BytesHeard, adres_urzadzenia);
    switch (j.verdict) {
        case ProbeVerdict::Overload:
            if (j.abort) {
                ShowMessage(kLinkTitle,
                            formatted2(N_("Komputer nie nadąża odbierać komunikatów radiowych !!!"),
                                       N_("Zamknij inne programy, które są wykonywane na tym "
                                          "komputerze\ni spróbuj ponownie.")));
                SearchAbort = true;
            }
            return Step::Again;
        case ProbeVerdict::Silence:
            if (!j.abort) return Step::Again;
            ShowMessage(kLinkTitle,
                        formatted2(N_("          Wyłączone lub uszkodzone radio !"),
                                   N_("Sprawdź czy wybrany jest właściwy port RS232.")));
            SearchAbort = true;
            return Step::Next;
        case ProbeVerdict::Unsteady:
            return Step::Again;
        case ProbeVerdict::NoUnit:
            IdentifyRetries = 0;
            return Step::Next;
        case ProbeVerdict::MayBeUnit:
            return identifyByRadio();
    }
    return Step::Next;
}

// On a clean bus a unit answers its identification at once, and nobody else
// does: no level, no second try, no conflict.
Step examineByRs485() {
    ReplyDone = 0;
    if (!sendIdentification(kRs485IdentifyRepeats, kRs485IdentifyTimeoutMs)) return Step::Stop;
    waitForReplyDone(10);
    SleepMs(10);
    ReplyDone = 0;
    if (ReplyFailed) {
        ReplyFailed = 0;
        return Step::Next;
    }
    storeIdentifiedUnit();
    return Step::Next;
}

// ---- one report per number ----

// The engine's reporter while a search runs: garbled answers at the present
// number are counted, not shown one message per exchange.
void countCrcErrors(uint32_t errors) {
    crcErrorsHere += errors;
}

// The present number is done: CRC errors that no conflict message has named
// are told once, with their count over every exchange at the number.
void reportNumberDone() {
    const uint32_t errors = crcErrorsHere.exchange(0);
    if (errors > 0 && !numberReported)
        ShowMessage(kLinkTitle, replyWaitCrcText(errors, adres_urzadzenia));
    numberReported = false;
}

// ---- the units of another port ----

void rememberSearchedPort() {
    foundOnPort = ttyInfo.portNumber;
    foundOnDevice = ttyInfo.devicePath;
}

// Units found on another port than the one now chosen are none of this one's:
// the list is emptied (and its buttons, if shown, dimmed).
void forgetUnitsOfAnotherPort() {
    if (ttyInfo.portNumber == foundOnPort && ttyInfo.devicePath == foundOnDevice) return;
    FoundCount = 0;
    for (FoundUnit& f : FoundUnits) f = FoundUnit{};
    if (searchPanel > 0) clearUnitButtons();
    rememberSearchedPort();
}

// ---- the search ----

// The port is gone or failing, or the queue refused a request: the operator is
// told that the search stopped with the line (the engine has already said what
// happened to the port).
void lineGone() {
    ShowMessage(kUnitTitle, kNoPortText);
}

// The port has begun to fail since the search looked last (a converter pulled
// out): every further request would only pile up the engine's boxes while the
// port's question waits, so the search ends. A failure from before the search,
// which the operator has already been told of, does not count.
bool portStartedFailing() {
    const uint32_t now = PortFailing;
    const bool started = now != 0 && portFailingSeen == 0;
    portFailingSeen = now;
    return started;
}

// Numbers 0 to 255 from the current one; returns when the search must end.
void scan(Method method, int dialog) {
    for (;;) {
        const bool last = adres_urzadzenia == 255;
        const Step step = method == Method::Radio ? examineByRadio() : examineByRs485();
        if (step == Step::Stop || portStartedFailing()) {
            lineGone();
            return;
        }
        if (last) return;
        if (step == Step::Next) {
            reportNumberDone();
            ++adres_urzadzenia;
        }
        bool aborted = runtime().updateProgressDialog(dialog, adres_urzadzenia * 100 / 255) == 1;
        if (SearchAbort) {
            SearchAbort = false;
            aborted = true;
        }
        // The program is asked to end (a signal, the desktop going away): the
        // search ends as if aborted, so the exit does not wait minutes for it.
        if (runtime().exitPending()) aborted = true;
        if (aborted) return;
        if (FoundCount == kMaxFoundUnits) {
            ShowMessage(kLinkTitle,
                        N_("Za dużo Wiraków !!!\nLiczba znalezionych Wiraków przekracza 8\n"));
            return;
        }
        runtime().processPendingEvents();
        waitForEmptyQueue(40);
        SleepMs(80);
        BytesHeard = 0;
        if (method == Method::Radio) {
            if (!sendProbe()) {
                lineGone();
                return;
            }
            SleepMs(20);
        }
    }
}

// Every end of a search: the unit number and the readers as before, and the
// engine out of reply-wait mode once the last exchange is over. The poll timer
// stays off until the panel is closed.
void finish(int dialog, const PausedReaders& readers) {
    waitForIdleLine(20);
    reportNumberDone();
    setReplyWaitCrcReporter(nullptr);
    adres_urzadzenia = SavedAddress.load();
    runtime().discardProgressDialog(dialog);
    ReplyWaitMode = 0;
    SilentWaitsCostTries = 0;
    shell().restoreReaders(readers);
    SleepMs(20);
}

void search(Method method) {
    if (searching) return;
    if (!PortOpen) {
        ShowMessage(kUnitTitle, kNoPortText);
        return;
    }
    searching = true;
    portFailingSeen = PortFailing;
    rememberSearchedPort();
    LinkSuspended = 0;
    const PausedReaders readers = shell().pauseReaders();
    FoundCount = 0;
    ReplyDone = 0;
    IdentifyRetries = 0;
    clearUnitButtons();
    const int dialog = runtime().createProgressDialog(
        N_("Proszę czekać trzy minuty"), N_("Postęp wyszukiwania Wiraków"), true, N_("Przerwij"));
    waitForEmptyQueue(80);
    crcErrorsHere = 0;
    numberReported = false;
    setReplyWaitCrcReporter(countCrcErrors);
    // On a bus every silent wait is a number without a unit: at most as many
    // waits as the identification's tries, so that 256 numbers fit the minutes
    // the progress window promises.
    SilentWaitsCostTries = method == Method::Rs485 ? 1 : 0;
    ReplyWaitMode = 1;
    adres_urzadzenia = 0;
    SearchAbort = false;
    bool lineUp = true;
    if (method == Method::Radio) {
        level = RadioLevel{};
        BytesHeard = 0;
        lineUp = sendProbe();
        SleepMs(20);
    }
    if (lineUp)
        scan(method, dialog);
    else
        lineGone();
    finish(dialog, readers);
    searching = false;
}

}  // namespace

int wysz_okno(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    if (searchPanel < 0) {
        const int handle = runtime().loadPanel(kSearchPanelName);
        if (handle < 0) return -1;
        searchPanel = handle;
    }
    SavedAddress = adres_urzadzenia.load();
    runtime().showPanel(searchPanel);
    forgetUnitsOfAnotherPort();
    for (int i = 0; i < FoundCount && i < kMaxFoundUnits; ++i) showEntry(i);
    return 0;
}

int Szukaj_ADR(int, int, UiEvent event, int, int) {
    if (event == UiEvent::Commit) search(Method::Radio);
    return 0;
}

int wysz_RS485(int, int, UiEvent event, int, int) {
    if (event == UiEvent::Commit) search(Method::Rs485);
    return 0;
}

int Kelm_nr1(int, int, UiEvent event, int, int) {
    return chooseUnit(0, event);
}
int Kelm_nr2(int, int, UiEvent event, int, int) {
    return chooseUnit(1, event);
}
int Kelm_nr3(int, int, UiEvent event, int, int) {
    return chooseUnit(2, event);
}
int Kelm_nr4(int, int, UiEvent event, int, int) {
    return chooseUnit(3, event);
}
int Kelm_nr5(int, int, UiEvent event, int, int) {
    return chooseUnit(4, event);
}
int Kelm_nr6(int, int, UiEvent event, int, int) {
    return chooseUnit(5, event);
}
int Kelm_nr7(int, int, UiEvent event, int, int) {
    return chooseUnit(6, event);
}
int Kelm_nr8(int, int, UiEvent event, int, int) {
    return chooseUnit(7, event);
}

int Zamknij_ADR(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    waitForEmptyQueue(20);
    forgetUnitsOfAnotherPort();
    uint8_t unit = SavedAddress;
    for (int i = 0; i < FoundCount && i < kMaxFoundUnits; ++i) {
        if (runtime().getInt(searchPanel, unitButton(i)) != 0) {
            unit = FoundUnits[i].address;
            break;
        }
    }
    // The unit's answer fills the main panel; the poll timer runs again.
    shell().selectUnit(unit);
    const auto handle = searchPanel.exchange(-1);
    if (handle > 0) runtime().discardPanel(handle);
    return 0;
}

void resetSearchToStartup() {
    for (FoundUnit& f : FoundUnits) f = FoundUnit{};
    FoundCount = 0;
    foundOnPort = 0;
    foundOnDevice.clear();
    SavedAddress = 0;
    ConflictAddress = 1;
}

}  // namespace wirak
