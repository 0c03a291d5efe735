#pragma once
// Two one-shot diagnostics from the main panel, each shown in a message box:
// the unit's statistics of its link to the program (command 0x0f) and the two
// supply voltages it measures inside (command 0x13).

#include <cstdint>
#include <string>

#include "runtime/types.h"

namespace wirak {

// The unit's counters, in wire order (five unsigned 16-bit little-endian values).
struct LinkStatistics {
    uint16_t SilenceErrors = 0;     // times the required silence was not kept
    uint16_t CrcErrors = 0;         // frames with a wrong CRC
    uint16_t FrameGaps = 0;         // gaps inside transmitted frames
    uint16_t SwitchTimeErrors = 0;  // transmit/receive switch-over time exceeded
    uint16_t FramesSent = 0;        // frames sent correctly
};

// Volts; each comes as a signed 16-bit count of 5/1024 V.
struct SupplyVoltages {
    float DigitalSupply = 0;  // the digital part's supply
    float AdcReference = 0;   // the analogue-to-digital converter's reference
};

inline constexpr float kSupplyCountVolts = 0.0048828125f;  // 5/1024

// Main-panel callbacks: each waits for room in the queue, then asks.
int wyswietl_radio_KELM(int panel, int control, UiEvent event, int data1, int data2);
int napiecia_zas(int panel, int control, UiEvent event, int data1, int data2);

// The message texts.
std::string linkStatisticsText(const LinkStatistics& s);
std::string supplyVoltagesText(const SupplyVoltages& v);

// Answers 0x0f and 0x13: taken and shown. Response thread.
void handleLinkStatistics();
void handleSupplyVoltages();

}  // namespace wirak
