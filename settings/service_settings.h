#pragma once
// The service record on the service panel: showing it, taking the operator's
// values back into it, reading and writing it (the unit may get a new address
// number, and the program follows it), the register clear requests, and the
// dimming while a transfer runs.

#include <atomic>
#include <cstdint>

#include "runtime/panel_handle.h"
#include "runtime/types.h"
#include "ui/service_panel.h"

namespace wirak {

// The service panel's handle: loaded (hidden) at start-up, -1 before. Written
// once by the shell at start-up; read by every thread that shows the record.
extern SharedPanelHandle<ServicePanelControl, ServiceRs485Control> servicePanel;

// Takes the service record of an answer 0x0b or 10, keeps the copy of
// service_option and shows the record (response thread).
void ParseServiceResponse();

// Shows the service record on the panel: the unit-number control shows the
// number the program addresses, or the one of the settings file when the
// settings came from a file. For a record from the unit it then asks for the
// unit's status, so that a failed read or write (error 106) reaches the operator.
// Any thread.
void ShowServiceSettings();

// The record on the panel without asking for the status: at start-up, with the
// unit number the program is about to address.
void showServiceRecord(int unitNumber);

// Takes the panel's values into the record, rounded as the unit keeps them. The
// four clear boxes are read only while the panel is open (0xAA for a ticked box,
// 0 for an empty one); otherwise the clear bytes keep their values. Bits 9-15 of
// InputFlags stay as received. Nothing happens while the panel is not loaded.
void collectServicePanel();

// Dims the record's controls and the write button while a transfer runs; the
// reclose cycles, the unit number, the auxiliary flags and the clear boxes stay
// enabled. Undimming enables the further control only for a unit whose service
// option was 1.
void DimServiceControls();
void UndimServiceControls();

// Answers 0x0b and 10: the record as the unit holds it (response thread).
void handleServiceRecord();
// A status reply with an explained error code: 106 gives the panel back.
void serviceUnitError(uint8_t errorCode);
// A service read or write whose exchange ended without the record coming back (a
// wrong code, an answer taken for another, a port closed under it, dropped
// unsent): the panel is given back, and a write is named unconfirmed. Execution thread.
void forgetUnansweredServiceTransfer(uint8_t commandCode);
// The loss of link (which gives the panel back itself) forgets a pending transfer.
void forgetServiceTransferAtLinkLoss();

// Callbacks (user-interface thread, commit): the main panel's service button
// opens the panel; on the panel, write, read again and close.
int ser_okno(int panel, int control, UiEvent event, int data1, int data2);
int nst_service(int panel, int control, UiEvent event, int data1, int data2);
int rereadService(int panel, int control, UiEvent event, int data1, int data2);
int exit_service(int panel, int control, UiEvent event, int data1, int data2);
// "Cofnij zmiany": the record back to what the unit or the file gave, nothing sent.
int undoService(int panel, int control, UiEvent event, int data1, int data2);

}  // namespace wirak
