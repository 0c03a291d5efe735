#pragma once
// The service panel "Serwis": the unit's service record (blocking current,
// battery voltage, drop-out and pulse times, auto-reclose, the inputs WE3 to WE7,
// the blocking of single protections, the unit's address number), the requests
// to clear the unit's registers, and at the bottom the RS485 orders.

#include "platform/i18n.h"
#include "runtime/types.h"

namespace wirak {

inline constexpr const char* kServicePanelName = "Serwis";
inline constexpr const char* kServicePanelTitle = N_("Nastawy serwisowe - Wirak -");

// Control ids of the service panel.
enum ServicePanelControl : int {
    // times and levels
    kServiceFrameTimes = 1,
    kServiceBlockCurrent,
    kServiceBatteryVoltage,
    kServicePulseTime,
    kServiceRecloseResetTime,
    kServiceDropoutTio,
    kServiceDropoutTi1,
    kServiceDropoutTi2,
    kServiceDropoutTs,
    // auto-reclose, address and options
    kServiceFrameNumbers,
    kServiceRecloseCycles,
    kServiceUnitNumber,
    kServiceHarmonic2,
    kServiceOption,
    kServiceAutoReset,
    // blocking of single protections: the stored byte, 0 "TAK", 1 "NIE", else "???"
    kServiceFrameBlocking,
    kServiceHighCurrentBlock,
    kServiceOvervoltageBlock,
    kServiceRoBlock,
    // the inputs, in the bit order of InputFlags
    kServiceFrameInputs,
    kServiceFrameInputBlocking,
    kServiceWe3Active,
    kServiceWe3Unblocked,
    kServiceWe4Active,
    kServiceWe4Unblocked,
    kServiceWe5Active,
    kServiceWe6Active,
    kServiceWe6Unblocked,
    kServiceWe7Active,
    kServiceWe7Unblocked,
    // auxiliary flags, set on every display
    kServiceFrameAux,
    kServiceAux1,
    kServiceAux2,
    kServiceAux3,
    // register clear requests
    kServiceFrameClear,
    kServiceClearA,
    kServiceClearEvents,
    kServiceClearCriteria,
    kServiceClearD,
    // buttons
    kServiceWrite,
    kServiceReread,  // enabled only for a unit whose service option is 1
    kServiceClose,
    // the RS485 orders: a frame whose controls another feature claims
    kServiceFrameRs485,
    // puts back the record the unit (or the file) gave
    kServiceUndoEdits,
};

// The RS485 orders stand inside this frame, below the service record, with ids
// from kServiceRs485FirstControl on. They are dimmed until a feature claims them.
inline constexpr Rect kServiceRs485Area = {10, 500, 800, 125};
inline constexpr int kServiceRs485FirstControl = 100;

// The RS485 orders group: six toggles in interlocked pairs, a further toggle and
// the send button. The toggles stand in the bit order of the orders byte, so a
// toggle's bit is its id less kServiceRs485SignalMode.
enum ServiceRs485Control : int {
    kServiceRs485SignalMode = kServiceRs485FirstControl,  // bit 0, paired with the trip mode
    kServiceRs485TripMode,                                // bit 1
    kServiceRs485Bank1,                                   // bit 2, paired with bank 2
    kServiceRs485Bank2,                                   // bit 3
    kServiceRs485Open,                                    // bit 4, paired with the close order
    kServiceRs485Close,                                   // bit 5
    kServiceRs485Further,                                 // bit 6, in no pair
    kServiceRs485Send,
};

// The InputFlags toggles, bit 0 first.
inline constexpr ServicePanelControl kServiceInputToggles[] = {
    kServiceWe3Active,    kServiceWe3Unblocked, kServiceWe4Active,
    kServiceWe4Unblocked, kServiceWe5Active,    kServiceWe6Active,
    kServiceWe6Unblocked, kServiceWe7Active,    kServiceWe7Unblocked,
};

// The items of the three blocking rings.
inline constexpr int kBlockingYes = 0;      // "TAK": the protection is blocked
inline constexpr int kBlockingNo = 1;       // "NIE"
inline constexpr int kBlockingUnknown = 2;  // "???": any other stored byte

// The callbacks of the settings feature that the panel calls.
struct ServicePanelCallbacks {
    UiCallback nst_service;    // write the record
    UiCallback rereadService;  // read it again (the further control)
    UiCallback exit_service;   // close the panel (also the window's close box)
    UiCallback undoService;    // "Cofnij zmiany"
};

PanelDef servicePanelDefinition(const ServicePanelCallbacks& callbacks);

}  // namespace wirak
