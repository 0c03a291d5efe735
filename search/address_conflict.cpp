#include "search/address_conflict.h"

#include <cctype>
#include <cstdio>

#include "contract/feature.h"
#include "engine/codes.h"
#include "engine/flags.h"
#include "engine/halfduplex.h"
#include "engine/operator.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "platform/sleep.h"
#include "runtime/runtime.h"
#include "search/reply_wait.h"
#include "search/search_state.h"
#include "ui/conflict_panel.h"
#include "ui/main_panel.h"

namespace wirak {

SharedPanelHandle<ConflictPanelControl> conflictPanel{-1};

namespace {

constexpr const char* kErrorTitle = "Błąd";
constexpr int kPasses = 10;  // progress steps of one removal pass
constexpr uint32_t kPassStepMs = 510;
constexpr uint32_t kFirstIdentifyRepeats = 3;
constexpr uint32_t kSecondIdentifyRepeats = 10;

// The newest operator event queued when the operator answered the last refusal
// of the number: a press made up to then was made before the corrected number
// could be seen (it is the very click that took the focus from the field), and
// starts nothing. User-interface thread.
long long refusalSeen = 0;

bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Checks the field; refuses, corrects and tells the operator. True when refused.
bool numberRefused() {
    if (conflictPanel < 0) return false;
    const ConflictEntryCheck check =
        checkConflictEntry(runtime().getText(conflictPanel, kConflictNumber));
    if (!check.refused) return false;
    runtime().setText(conflictPanel, kConflictNumber, check.corrected);
    ShowMessage(kErrorTitle, check.message);
    refusalSeen = runtime().lastQueuedEvent();
    return true;
}

// Command 0x10 (no answer awaited), then five seconds for the units to hold off.
void removalPass(const char* label) {
    LastCommandCode = kCmdAddressConflict;
    // Never answered: whether it reached anyone shows in the identification after it.
    (void)QueueCommand(LastCommandCode, 0, 0);
    SleepMs(200);
    const int dialog = runtime().createProgressDialog("Proszę czekać 5 sekund", label, true, "");
    for (int step = 1; step <= kPasses; ++step) {
        SleepMs(kPassStepMs);
        runtime().updateProgressDialog(dialog, step * 100 / kPasses);
        runtime().processPendingEvents();
    }
    runtime().discardProgressDialog(dialog);
}

// The identification at the number; true when one unit answered cleanly.
bool singleUnitAnswers(uint32_t repeats) {
    ReplyFailed = 0;
    ReplyDone = 0;
    LastCommandCode = kCmdReadSettings;
    if (QueueCommandEx(LastCommandCode, kCmdReadSettings, 1, repeats, 0) != QueueResult::Queued)
        return false;
    waitForExchangeEnd(40);
    return ReplyFailed == 0;
}

void tellRemoved(int n) {
    char text[256];
    std::snprintf(text, sizeof text, "%s%d%s%s", "Usunełeś konflikt występujący na adresie ", n,
                  ".\n", "Powineś zmienić numer Wiraka inny w czasie najbliższych 30 sekund!");
    ShowMessage("Informacja", text);
}

void tellNotRemoved(int n) {
    char text[512];
    if (BytesHeard == 0) {
        std::snprintf(text, sizeof text, "%s\n%s%s%d%s",
                      "\tWyłączone lub uszkodzone radio !\nSprawdz połączenie radia z portem RS232 "
                      "i podłączenie anteny.\n",
                      "\tBrak komunikacji radiowej z - Wirak - !!!",
                      "\n     Nie usunełeś konfliktu występującego na adresie ", n, " !!!\n");
        ShowMessage(kLinkTitle, text);
    } else {
        std::snprintf(text, sizeof text, "%s%d%s%s",
                      "Nie usunełeś konfliktu występującego na adresie ", n, " !!!\n",
                      "\tWystąpił błąd komunikacji.");
        ShowMessage(kErrorTitle, text);
    }
}

void discard(std::atomic<int>& handle) {
    const int h = handle.exchange(-1);
    if (h > 0) runtime().discardPanel(h);
}

void removeConflict(int n) {
    shell().setPollTimer(false);
    waitForEmptyQueue(80);
    adres_urzadzenia = static_cast<uint8_t>(n);
    LinkSuspended = 0;
    ReplyWaitMode = 1;
    removalPass("");
    if (!singleUnitAnswers(kFirstIdentifyRepeats)) removalPass("Ponowna próba usunięcia konfliktu");
    const bool removed = singleUnitAnswers(kSecondIdentifyRepeats);
    waitForIdleLine(20);
    if (removed) {
        tellRemoved(n);
        LinkSuspended = 0;
        ReplyWaitMode = 0;
        // The unit's answer fills the main panel; the poll timer runs again.
        shell().selectUnit(n);
        // The dialog sat over the search panel; both are gone now.
        discard(conflictPanel);
        discard(searchPanel);
        return;
    }
    tellNotRemoved(n);
    adres_urzadzenia = SavedAddress.load();
    runtime().setValue(mainPanel(), kMainUnit, SavedAddress.load());
    // The poll timer stays off until the search panel is closed.
    ReplyWaitMode = 0;
}

}  // namespace

ConflictEntryCheck checkConflictEntry(std::string_view text) {
    if (text.empty()) return {true, "1", "Nie podałeś numeru Wiraka !"};
    auto digitOrEnd = [&](size_t i) { return i >= text.size() || isDigit(text[i]); };
    if (isDigit(text[0]) && digitOrEnd(1) && digitOrEnd(2)) return {};
    std::string corrected = "1";
    if (isDigit(text[0])) {
        size_t end = 0;
        while (end < text.size() && isDigit(text[end])) ++end;
        corrected = std::string(text.substr(0, end));
    }
    return {true, corrected, "Podany tekst nie jest liczbą !"};
}

int Konflikt_ADR(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    if (conflictPanel < 0) {
        const int handle = runtime().loadPanel(kConflictPanelName);
        if (handle < 0) return -1;
        conflictPanel = handle;
    }
    runtime().showPanelModal(conflictPanel);
    runtime().setText(conflictPanel, kConflictNumber, std::to_string(ConflictAddress.load()));
    return 0;
}

int nr_konf(int, int, UiEvent event, int, int) {
    if (event != UiEvent::LostFocus) return 0;
    return numberRefused() ? 1 : 0;
}

int usun_konflikt(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    if (!PortOpen) {
        ShowMessage(kUnitTitle, kNoPortText);
        return 0;
    }
    if (numberRefused()) return 0;
    if (runtime().currentEvent() <= refusalSeen) return 0;
    const int n = std::stoi(runtime().getText(conflictPanel, kConflictNumber));
    if (n < 0 || n > 255) {
        ShowMessage(kErrorTitle, "Podany numer kelma jest z poza zakresu 0 - 255 !");
        return 0;
    }
    removeConflict(n);
    return 0;
}

int Zamknij_konf(int, int, UiEvent event, int, int) {
    if (event != UiEvent::LeftClick && event != UiEvent::LeftDoubleClick &&
        event != UiEvent::Commit)
        return 0;
    discard(conflictPanel);
    return 0;
}

}  // namespace wirak
