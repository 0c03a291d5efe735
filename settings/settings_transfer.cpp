#include "settings/settings_transfer.h"

#include <ctime>

#include "contract/feature.h"
#include "contract/unit_identity.h"
#include "engine/codes.h"
#include "engine/flags.h"
#include "engine/halfduplex.h"
#include "engine/operator.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "link/RS_Radio.h"
#include "platform/cp1250.h"
#include "platform/i18n.h"
#include "platform/sleep.h"
#include "protocol/dispatch.h"
#include "protocol/status.h"
#include "runtime/runtime.h"
#include "settings/settings_panel.h"
#include "settings/settings_record.h"
#include "settings/settings_source.h"
#include "settings/unit_reported.h"
#include "settings/write_changes.h"
#include "ui/main_panel.h"

namespace wirak {

namespace {

constexpr const char* kUnitTitle = N_("komunikat - Wirak -");
// The two texts differ in one word; each is used where the operator expects it.
constexpr const char* kNoPortText =
    N_("Błednie wybrany port komunikacyjny.\nKomunikacja jest zatrzymana.\nWbierz prawidłowy port "
       "komunikacyjny.");
constexpr const char* kNoPortActiveBankText =
    N_("Błednie wybrany port komunikacyjny.\nKomunikacja jest zatrzymana.\nWybierz prawidłowy port "
       "komunikacyjny.");
constexpr uint32_t kReplyTimeoutMs = 300;

// The bank of the write that is pending; written by the write callback (user-
// interface thread), read when the write is forgotten (execution thread).
std::atomic<uint8_t> pendingWriteBank{1};
// The record as the pending write sent it, set against the unit's answer 2.
ProtectionSettings sentProtection;

// An active-bank change and a name write that are queued and not yet answered
// (answers 0x14 and 8). Set by the callbacks (user-interface thread), cleared by
// the answers (response thread) or when the exchange ends without one.
std::atomic<bool> activeBankPending{false};
std::atomic<bool> namePending{false};

constexpr uint8_t kActiveBankBit = 0x20;  // of the status flags: bank 2

// The unit did not confirm the operator's pick: the ring shows again the bank the
// unit's status last reported, the one it works with.
void ringBackToUnitsBank() {
    protection.active_bank = (unitStatusFlags & kActiveBankBit) != 0 ? 2 : 1;
    operatorInterface().activeBankConfirmed(protection.active_bank);
}

void forgetActiveBankPick() {
    noteUnconfirmed(OtherWrite::ActiveBank);
    ringBackToUnitsBank();
}

uint8_t bankOfButton(int control, int bank1Button) {
    return control == bank1Button ? 1 : 2;
}

void communicationLedOn() {
    operatorInterface().linkActivity(true);
}

// The read that identifies the unit shown is queued or under way. Set by the
// user-interface thread, cleared when that read's exchange ends.
std::atomic<bool> identifying{false};

// What the unit reported with answer 1 or 2 (response thread).
void noteReportedRecord(bool withName) {
    noteReportedProtection(protection);
    noteReportedActiveBank(protection.active_bank);
    if (withName) noteReportedName(cp1250ToUtf8(unit_name));
}

// The record the unit sent (answers 1 and 2) as the identity every feature reads:
// its variant and ratio, and with answer 1 its name.

void publishIdentity(bool withName) {
    UnitIdentity identity = unitIdentity();
    identity.reported = true;
    identity.variant = protection.variant;
    identity.ctRatio = protection.ct_ratio;
    if (withName) identity.name = cp1250ToUtf8(unit_name);
    setUnitIdentity(identity);
}

}  // namespace

// A refused read gives the settings back to the operator, who would otherwise
// face dimmed controls with nothing coming to undim them.
void queueIdentification(uint8_t bank) {
    appendValue(bank);
    LastCommandCode = kCmdReadSettings;
    identifying = true;
    if (QueueCommandEx(LastCommandCode, kCmdReadSettings, 1, kCommonRepeats, kReplyTimeoutMs) !=
        QueueResult::Queued) {
        identifying = false;
        UndimSettingsControls();
    }
}

bool identificationUnderWay() {
    return identifying;
}

void identificationEnded(uint8_t commandCode) {
    if (commandCode == kCmdReadSettings) identifying = false;
}

// Answer 1: the record and the name of the bank asked for.
void handleSettingsRead() {
    ParseSettingsResponse(kCmdReadSettings);
    publishIdentity(true);
    noteReportedRecord(true);
    ShowSettings();
    confirmShownSettings(true);
    noteSettingsFromUnit(adres_urzadzenia, protection.bank, false);
    // The record brings the unit's name and active bank as it holds them now.
    noteConfirmed(OtherWrite::ActiveBank);
    noteConfirmed(OtherWrite::Name);
    UndimSettingsControls();
    ResponseSeen = 1;
    if (service_panel_open) {
        LastCommandCode = kCmdReadService;
        (void)QueueCommandEx(LastCommandCode, kCmdReadService, 1, kCommonRepeats, kReplyTimeoutMs);
    }
}

// Answer 2: the unit sends back what it now holds for the bank written.
void handleSettingsWritten() {
    const bool answersOurWrite = settings_write_pending.exchange(0) != 0;
    // What the operator edited and the write sent, as the panel still shows it;
    // the name goes with a write of its own.
    auto sent = runtime().editedTexts(mainPanel());
    std::erase_if(sent, [](const auto& edited) { return edited.first == kMainName; });
    ParseSettingsResponse(kCmdWriteSettings);
    publishIdentity(false);
    noteReportedRecord(false);
    if (answersOurWrite) tellTakenOtherwise(protectionTakenOtherwise(sentProtection, protection));
    ShowSettings();
    confirmShownSettings(false);
    runtime().holdValuesNotTaken(mainPanel(), sent);
    noteSettingsFromUnit(adres_urzadzenia, protection.bank, true);
    UndimSettingsControls();
    ResponseSeen = 1;
}

// Answer 8: the name as the unit now holds it.
void handleNameWritten() {
    takeUnitName();
    UnitIdentity identity = unitIdentity();
    identity.name = cp1250ToUtf8(unit_name);
    setUnitIdentity(identity);
    noteReportedName(identity.name);
    const std::string typed = runtime().getText(mainPanel(), kMainName);
    runtime().resetTextBox(mainPanel(), kMainName, cp1250ToUtf8(unit_name));
    runtime().confirmValue(mainPanel(), kMainName,
                           runtime().getText(mainPanel(), kMainName) == typed);
    namePending = false;
    noteConfirmed(OtherWrite::Name);
}

// Answer 0x14: the bank the unit now uses.
void handleActiveBankSet() {
    TakeFromResponse(&protection.active_bank, 1);
    noteReportedActiveBank(protection.active_bank);
    operatorInterface().activeBankConfirmed(protection.active_bank);
    activeBankPending = false;
    noteConfirmed(OtherWrite::ActiveBank);
    ResponseSeen = 1;
}

void forgetUnconfirmedWrite(uint8_t commandCode, bool) {
    if (commandCode == kCmdWriteSettings && settings_write_pending.exchange(0) != 0) {
        noteUnconfirmedWrite(pendingWriteBank);
        UndimSettingsControls();
    }
    if (commandCode == kCmdSetActiveBank && activeBankPending.exchange(false))
        forgetActiveBankPick();
    // The name box keeps what the operator typed.
    if (commandCode == kCmdWriteName && namePending.exchange(false))
        noteUnconfirmed(OtherWrite::Name);
}

void forgetWriteAtLinkLoss() {
    if (settings_write_pending.exchange(0) != 0) noteUnconfirmedWrite(pendingWriteBank);
    if (activeBankPending.exchange(false)) forgetActiveBankPick();
    if (namePending.exchange(false)) noteUnconfirmed(OtherWrite::Name);
}

int odczyt_nst(int, int control, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    protection.bank = bankOfButton(control, kMainReadBank1);
    if (!PortOpen) {
        ShowMessage(kUnitTitle, kNoPortText);
        return 0;
    }
    DimSettingsControls();
    appendValue(protection.bank);
    LinkSuspended = 0;
    LastCommandCode = kCmdReadSettings;
    if (QueueCommandEx(LastCommandCode, kCmdReadSettings, 1, kCommonRepeats, kReplyTimeoutMs) ==
        QueueResult::Queued) {
        shell().setPollTimer(true);
        communicationLedOn();
    } else {
        UndimSettingsControls();  // nothing is on its way to undim them
    }
    return 0;
}

int zapis_nst(int, int control, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    CollectSettings();
    protection.bank = bankOfButton(control, kMainWriteBank1);
    if (!PortOpen) {
        ShowMessage(kUnitTitle, kNoPortText);
        return 0;
    }
    // One write at a time: a second press before the answer queues nothing, nor asks.
    if (settings_write_pending) return 0;
    // The record as collected is what goes on the wire, byte for byte.
    if (!confirmWrite(protectionWriteQuestion(protection))) return 0;
    DimSettingsControls();
    LinkSuspended = 0;
    if (!settings_write_pending) {
        sentProtection = protection;
        appendProtectionWrite();
        LastCommandCode = kCmdWriteSettings;
        pendingWriteBank = protection.bank;
        if (QueueCommand(LastCommandCode, kCommonRepeats, kReplyTimeoutMs) == QueueResult::Queued)
            settings_write_pending = 1;
        else
            UndimSettingsControls();  // nothing is on its way to undim them
    }
    communicationLedOn();
    return 0;
}

int zapis_daty(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    if (!PortOpen) {
        ShowMessage(kUnitTitle, kNoPortText);
        return 0;
    }
    if (!confirmWrite(clockQuestion(local))) return 0;
    appendDateTime(local);
    LinkSuspended = 0;
    LastCommandCode = kCmdSetClock;
    (void)QueueCommand(LastCommandCode, kCommonRepeats, kReplyTimeoutMs);
    shell().setPollTimer(true);
    return 0;
}

int zapis_nazwy(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    if (!PortOpen) return 0;
    const std::string name = utf8ToCp1250(runtime().getFirstLine(mainPanel(), kMainName));
    // The unit keeps ten characters: the question shows the name as it goes out.
    if (!confirmWrite(nameWriteQuestion(cp1250ToUtf8(name.substr(0, 10))))) return 0;
    setUnitName(name.c_str());
    appendUnitName();
    // As every other write of the operator's: after a loss of link it goes out.
    LinkSuspended = 0;
    LastCommandCode = kCmdWriteName;
    // The box keeps the typed name until the unit's answer shows the name it holds,
    // so a write that is never answered loses nothing of it.
    namePending = true;
    if (QueueCommand(LastCommandCode, kCommonRepeats, kReplyTimeoutMs) != QueueResult::Queued &&
        namePending.exchange(false))
        noteUnconfirmed(OtherWrite::Name);
    return 0;
}

int ustaw_act_bank(int panel, int control, UiEvent event, int, int) {
    if (event != UiEvent::ValueChanged) return 0;
    const auto bank = static_cast<uint8_t>(runtime().getInt(panel, control));
    if (!PortOpen) {
        protection.active_bank = bank;
        ShowMessage(kUnitTitle, kNoPortActiveBankText);
        return 0;
    }
    if (!confirmWrite(activeBankQuestion(bank))) {
        ringBackToUnitsBank();
        return 0;
    }
    protection.active_bank = bank;
    appendValue(protection.active_bank);
    LinkSuspended = 0;
    LastCommandCode = kCmdSetActiveBank;
    activeBankPending = true;
    if (QueueCommand(LastCommandCode, kCommonRepeats, kReplyTimeoutMs) != QueueResult::Queued &&
        activeBankPending.exchange(false))
        forgetActiveBankPick();
    communicationLedOn();
    SleepMs(500);
    return 0;
}

}  // namespace wirak
