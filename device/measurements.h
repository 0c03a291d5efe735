#pragma once
// The measurement panel: the unit's present measured values, six counters and
// the status lamps, read with command 9 and, while continuous reading is on,
// asked for again on every tick of the poll timer.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/panel_handle.h"
#include "runtime/types.h"
#include "ui/measurement_panel.h"

namespace wirak {

// 1: answers 9 are ignored and the poll asks for nothing (1 at start-up).
// Written by the panel's callbacks (user-interface thread) and the loss-of-link
// handling (execution or response thread); read by the poll step and the handler.
extern std::atomic<uint32_t> MeasurementPollingStopped;
// The panel's handle, -1 while it is not loaded. Written on the user-interface
// thread, read by the answer handler before it draws.
extern SharedPanelHandle<MeasurementPanelControl> measurementPanel;

// The last measurements received, kept so that the panel can be drawn again.
// Fields come off the wire little-endian, byte for byte. Written and read only
// by the answer handler (response thread, one at a time).
struct MeasurementRecord {
    float V1 = 0, V2 = 0, V3 = 0, V4 = 0, V5 = 0, V6 = 0, V7 = 0, V8 = 0;
    uint32_t UnitStatusWord = 0;
    uint16_t C1 = 0, C2 = 0, C3 = 0, C4 = 0, C5 = 0, C6 = 0;
    int32_t X1 = 0, X2 = 0;  // variant 4 only; shown x 0.000125
    uint32_t X3 = 0;         // variant 4 only, unsigned; shown x 1/3220
};
extern MeasurementRecord measurementRecord;

// Scales of the variant-4 fields. 1/3220 is kept as the unit's single-precision constant.
inline constexpr double kXScale = 0.000125;
inline constexpr float kX3Scale = 0.000310559f;

// Callbacks: the main panel's button, the continuous-reading switch, the close button.
int pom_okno(int panel, int control, UiEvent event, int data1, int data2);
int odczyt_pom(int panel, int control, UiEvent event, int data1, int data2);
int exit_pomiar(int panel, int control, UiEvent event, int data1, int data2);

// Sends one measurement request with the panel's option byte; with continuous
// off the reader stops at once, so its answer is not shown. User-interface thread.
void sendMeasurementRequest(bool continuous);

// The poll cycle's step: one request while the reader runs. User-interface thread.
void pollMeasurements();

// Answer 9: the record in the layout of the unit's variant, then the panel. Response thread.
void handleMeasurementAnswer();
// Payload bytes of answer 9 from a unit of the variant it reported (unitIdentity).
size_t measurementAnswerLength();

// Loss of link: the reader stops and its switch goes off; the panel stays.
void stopMeasurementsOnLinkLoss();

void resetMeasurementsToStartup();

}  // namespace wirak
