#include "settings/service_settings.h"

#include "contract/feature.h"
#include "engine/codes.h"
#include "engine/flags.h"
#include "engine/halfduplex.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "link/RS_Radio.h"
#include "platform/sleep.h"
#include "runtime/runtime.h"
#include "settings/settings_record.h"
#include "settings/settings_source.h"
#include "settings/unit_reported.h"
#include "settings/write_changes.h"
#include "ui/main_panel.h"
#include "ui/service_panel.h"

namespace wirak {

SharedPanelHandle<ServicePanelControl, ServiceRs485Control> servicePanel{-1};

namespace {

constexpr uint32_t kReplyTimeoutMs = 300;
constexpr uint32_t kStatusTimeoutMs = 500;
constexpr uint8_t kServiceDataError = 106;

// A service write is queued and its record has not come back (answer 10). Set by
// the write (user-interface thread), cleared by a record (response thread) or
// when the exchange ends without one.
std::atomic<bool> serviceWritePending{false};
// Likewise a read of the record that the operator waits for with the panel dimmed.
std::atomic<bool> serviceReadPending{false};
// The record as the pending write sent it, set against the unit's answer 10.
ServiceSettings sentService;

// The write will not be answered: the panel is the operator's again, and the
// main panel's line says the write is unconfirmed.
void forgetServiceWrite() {
    noteUnconfirmed(OtherWrite::Service);
    if (service_panel_open) UndimServiceControls();
}

// A float of the record with its control and its decimals (shown and collected alike).
struct FloatControl {
    float ServiceSettings::*field;
    ServicePanelControl control;
    int decimals;
};
constexpr FloatControl kFloats[] = {
    {&ServiceSettings::block_current, kServiceBlockCurrent, 1},
    {&ServiceSettings::battery_voltage, kServiceBatteryVoltage, 1},
    {&ServiceSettings::pulse_time, kServicePulseTime, 1},
    {&ServiceSettings::reclose_reset_time, kServiceRecloseResetTime, 1},
    {&ServiceSettings::dropout_tio, kServiceDropoutTio, 2},
    {&ServiceSettings::dropout_ti1, kServiceDropoutTi1, 2},
    {&ServiceSettings::dropout_ti2, kServiceDropoutTi2, 2},
    {&ServiceSettings::dropout_ts, kServiceDropoutTs, 2},
};

// Bytes shown and collected as whole numbers (the unit number has its own rule).
struct ByteControl {
    uint8_t ServiceSettings::*field;
    ServicePanelControl control;
};
constexpr ByteControl kWholeNumbers[] = {
    {&ServiceSettings::service_option, kServiceOption},
    {&ServiceSettings::harmonic2_factor, kServiceHarmonic2},
    {&ServiceSettings::auto_reset, kServiceAutoReset},
    {&ServiceSettings::reclose_cycles, kServiceRecloseCycles},
};
constexpr ByteControl kBlocking[] = {
    {&ServiceSettings::high_current_enable, kServiceHighCurrentBlock},
    {&ServiceSettings::overvoltage_enable, kServiceOvervoltageBlock},
    {&ServiceSettings::ro_enable, kServiceRoBlock},
};
constexpr ByteControl kAux[] = {
    {&ServiceSettings::aux_flag_1, kServiceAux1},
    {&ServiceSettings::aux_flag_2, kServiceAux2},
    {&ServiceSettings::aux_flag_3, kServiceAux3},
};
constexpr ByteControl kClearBoxes[] = {
    {&ServiceSettings::clear_request_a, kServiceClearA},
    {&ServiceSettings::events_clear, kServiceClearEvents},
    {&ServiceSettings::criteria_clear, kServiceClearCriteria},
    {&ServiceSettings::clear_request_d, kServiceClearD},
};

// Every control that a transfer dims, the further control apart.
constexpr ServicePanelControl kDimmedWithTransfer[] = {
    kServiceBlockCurrent,     kServiceBatteryVoltage, kServicePulseTime,
    kServiceRecloseResetTime, kServiceDropoutTio,     kServiceDropoutTi1,
    kServiceDropoutTi2,       kServiceDropoutTs,      kServiceHighCurrentBlock,
    kServiceOvervoltageBlock, kServiceRoBlock,        kServiceWe3Active,
    kServiceWe3Unblocked,     kServiceWe4Active,      kServiceWe4Unblocked,
    kServiceWe5Active,        kServiceWe6Active,      kServiceWe6Unblocked,
    kServiceWe7Active,        kServiceWe7Unblocked,   kServiceOption,
    kServiceHarmonic2,        kServiceAutoReset,
};

// A blocking byte is shown as stored; a byte without a name of its own reads "???".
int shownBlocking(uint8_t stored) {
    return stored == kBlockingYes || stored == kBlockingNo ? stored : kBlockingUnknown;
}

// "???" left as it was sends back the byte the unit sent; only TAK or NIE, or
// "???" picked over one of them, changes it.
uint8_t collectedBlocking(int ring, uint8_t stored) {
    if (ring == kBlockingYes || ring == kBlockingNo) return static_cast<uint8_t>(ring);
    return shownBlocking(stored) == kBlockingUnknown ? stored : kBlockingUnknown;
}

void setDimmed(bool dimmed) {
    const auto panel = servicePanel.load();
    for (auto control : kDimmedWithTransfer) runtime().setDimmed(panel, control, dimmed);
    runtime().setDimmed(panel, kServiceReread, dimmed || service_option_copy != 1);
    // While a read is on its way the panel shows values the unit has not sent:
    // a write then would send those. Nor does a second write go out before the
    // first is answered.
    runtime().setDimmed(panel, kServiceWrite, dimmed);
}

// Queues the read of the service record; the panel stays editable when nothing
// is on its way. User-interface thread.
void queueServiceRead() {
    if (!PortOpen) {  // the engine would refuse it silently
        UndimServiceControls();
        return;
    }
    DimServiceControls();
    LinkSuspended = 0;
    LastCommandCode = kCmdReadService;
    serviceReadPending = true;
    if (QueueCommandEx(LastCommandCode, kCmdReadService, 1, kCommonRepeats, kReplyTimeoutMs) !=
        QueueResult::Queued) {
        serviceReadPending = false;
        UndimServiceControls();
    }
}

}  // namespace

void showServiceRecord(int unitNumber) {
    Runtime& rt = runtime();
    const auto panel = servicePanel.load();
    const ServiceSettings& s = service;
    for (const ByteControl& b : kBlocking) rt.setValue(panel, b.control, shownBlocking(s.*b.field));
    for (const FloatControl& f : kFloats)
        rt.setValue(panel, f.control, shownValue(s.*f.field, f.decimals));
    for (int bit = 0; bit < 9; ++bit)
        rt.setValue(panel, kServiceInputToggles[bit], (s.InputFlags >> bit) & 1);
    for (const ByteControl& b : kWholeNumbers) rt.setValue(panel, b.control, s.*b.field);
    for (const ByteControl& b : kClearBoxes) rt.setValue(panel, b.control, 0);
    rt.setValue(panel, kServiceUnitNumber, unitNumber);
    for (const ByteControl& b : kAux) rt.setValue(panel, b.control, 1);
}

namespace {

// The record shown is the unit's or the file's: what the operator edits from here
// on is marked. The clear boxes are orders of a write rather than values, and the
// auxiliary flags are set on every display.
void confirmServiceRecord() {
    const auto panel = servicePanel.load();
    Runtime& rt = runtime();
    for (const FloatControl& f : kFloats) rt.confirmValue(panel, f.control);
    for (const ByteControl& b : kWholeNumbers) rt.confirmValue(panel, b.control);
    for (const ByteControl& b : kBlocking) rt.confirmValue(panel, b.control);
    for (auto control : kServiceInputToggles) rt.confirmValue(panel, control);
    rt.confirmValue(panel, kServiceUnitNumber);
}

}  // namespace

void ShowServiceSettings() {
    if (settings_from_file) {
        showServiceRecord(file_unit_number);
        confirmServiceRecord();
        return;
    }
    showServiceRecord(adres_urzadzenia);
    confirmServiceRecord();
    LastCommandCode = kCmdStatus;
    // A status request that finds the queue full is simply not asked; the poll
    // cycle asks for the status anyway.
    (void)QueueCommandEx(LastCommandCode, kCmdStatus, 1, kCommonRepeats, kStatusTimeoutMs);
}

void ParseServiceResponse() {
    takeServiceRecord();
    ShowServiceSettings();
}

void collectServicePanel() {
    const auto panel = servicePanel.load();
    if (panel < 0) return;
    const Runtime& rt = runtime();
    ServiceSettings& s = service;
    for (const FloatControl& f : kFloats)
        s.*f.field = static_cast<float>(roundDecimals(rt.getValue(panel, f.control), f.decimals));
    for (const ByteControl& b : kWholeNumbers)
        s.*b.field = static_cast<uint8_t>(rt.getInt(panel, b.control));
    s.unit_number = static_cast<uint8_t>(rt.getInt(panel, kServiceUnitNumber));
    for (const ByteControl& b : kAux)
        s.*b.field = static_cast<uint8_t>(rt.getInt(panel, b.control));
    for (const ByteControl& b : kBlocking)
        s.*b.field = collectedBlocking(rt.getInt(panel, b.control), s.*b.field);
    uint16_t flags = s.InputFlags & 0xFE00;  // bits 9-15 go back as the unit sent them
    for (int bit = 0; bit < 9; ++bit)
        flags |= static_cast<uint16_t>((rt.getInt(panel, kServiceInputToggles[bit]) & 1) << bit);
    s.InputFlags = flags;
    if (service_panel_open) {
        for (const ByteControl& b : kClearBoxes)
            s.*b.field = rt.getInt(panel, b.control) != 0 ? kClearRequested : 0;
    }
}

void DimServiceControls() {
    setDimmed(true);
}

void UndimServiceControls() {
    setDimmed(false);
}

void handleServiceRecord() {
    // A write's answer: what the operator edited and sent, as the panel shows it.
    const auto sent = serviceWritePending ? runtime().editedTexts(servicePanel)
                                          : std::vector<std::pair<int, std::string>>{};
    takeServiceRecord();
    noteReportedService(service);
    if (serviceWritePending)
        tellTakenOtherwise(serviceTakenOtherwise(sentService, service, protection.variant));
    ShowServiceSettings();
    runtime().holdValuesNotTaken(servicePanel, sent);
    UndimServiceControls();
    ResponseSeen = 1;
    service_read_done = 1;
    serviceWritePending = false;
    serviceReadPending = false;
    noteConfirmed(OtherWrite::Service);
}

void forgetUnansweredServiceTransfer(uint8_t commandCode) {
    if (commandCode == kCmdWriteService && serviceWritePending.exchange(false))
        forgetServiceWrite();
    if (commandCode == kCmdReadService && serviceReadPending.exchange(false) && service_panel_open)
        UndimServiceControls();
}

void forgetServiceTransferAtLinkLoss() {
    serviceReadPending = false;
    if (serviceWritePending.exchange(false)) noteUnconfirmed(OtherWrite::Service);
}

void serviceUnitError(uint8_t errorCode) {
    if (errorCode == kServiceDataError && service_panel_open) UndimServiceControls();
}

int ser_okno(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    service_panel_open = 1;
    runtime().showPanel(servicePanel);
    if (settings_from_file) {  // the file's record, nothing asked of the unit
        ShowServiceSettings();
        UndimServiceControls();
        return 0;
    }
    queueServiceRead();
    return 0;
}

int rereadService(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    queueServiceRead();
    return 0;
}

int nst_service(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    collectServicePanel();
    // Taken before the write is queued: its answer rewrites the record on the
    // response thread while this callback goes on.
    const uint8_t newNumber = service.unit_number;
    if (PortOpen &&
        !confirmWrite(serviceWriteQuestion(service, protection.variant, adres_urzadzenia)))
        return 0;
    // The 48 bytes are built and queued while nothing else is being prepared:
    // the poll stops and the queue drains first.
    shell().setPollTimer(false);
    while (commandQueueCount() != 0) SleepMs(40);
    if (PortOpen) {
        DimServiceControls();
        // As every other write of the operator's: after a loss of link the write
        // goes out, instead of being dropped while the program moves to the new number.
        LinkSuspended = 0;
        sentService = service;
        appendServiceWrite();
        // The write goes to the number in force so far, and the unit answers from
        // the number it is given: the program listens for that one before the
        // frame can go out, however late this thread gets on after queueing.
        addressRequestTo(adres_urzadzenia);
        adres_urzadzenia = newNumber;
        LastCommandCode = kCmdWriteService;
        serviceWritePending = true;
        if (QueueCommand(LastCommandCode, kCommonRepeats, kReplyTimeoutMs) != QueueResult::Queued &&
            serviceWritePending.exchange(false))
            forgetServiceWrite();
    }
    // The program follows the unit to its new number (also without a port).
    adres_urzadzenia = newNumber;
    runtime().setValue(mainPanel(), kMainUnit, newNumber);
    shell().setPollTimer(true);
    return 0;
}

int undoService(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    runtime().revertEdits(servicePanel);
    return 0;
}

int exit_service(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    service_panel_open = 0;
    collectServicePanel();  // closed now: the clear bytes keep their values
    runtime().hidePanel(servicePanel);
    return 0;
}

}  // namespace wirak
