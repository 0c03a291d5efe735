#pragma once
// The measurement panel "Pomiary": the unit's measured values, six counters and
// 28 status lamps, the continuous-reading switch, the option sent with each
// request and the close button.

#include "runtime/types.h"

namespace wirak {

inline constexpr const char* kMeasurementPanelName = "Pomiary";

enum MeasurementPanelControl : int {
    kPomFrameValues = 1,
    kPomV1,
    kPomV2,
    kPomV3,
    kPomV4,
    kPomV5,
    kPomV6,
    kPomV7,
    kPomV8,
    kPomX1,
    kPomX2,
    kPomX3,
    kPomFrameCounters,
    kPomC1,
    kPomC2,
    kPomC3,
    kPomC4,
    kPomC5,
    kPomC6,
    kPomFrameStatus,
    kPomContinuous,  // odczyt_pom
    kPomOption,      // the byte sent with each request; the unit gives it its meaning
    kPomClose,       // exit_pomiar, also the window's close box
    kPomFirstLamp,   // the 28 status lamps follow, in the order of kStatusLamps
};

inline constexpr int kPomV[8] = {kPomV1, kPomV2, kPomV3, kPomV4, kPomV5, kPomV6, kPomV7, kPomV8};
inline constexpr int kPomC[6] = {kPomC1, kPomC2, kPomC3, kPomC4, kPomC5, kPomC6};

// A status lamp: the bit of the unit's status word it shows, whether it is lit
// when the bit is set or when it is clear, and the group-enable bit that must be
// set for the lamp to change (-1: always applied).
struct StatusLamp {
    int bit;
    bool litWhenSet;
    int groupBit;
    const char* caption;
};

// Bits 2-4 (group bit 1), bits 6-12 with the pairs of 8, 11 and 12 (group bit
// 5), bits 13-27 always.
inline constexpr StatusLamp kStatusLamps[] = {
    {2, true, 1, "Pobudzenie I>"},
    {3, true, 1, "Pobudzenie I>>"},
    {4, true, 1, "Pobudzenie Io>"},
    {6, true, 5, "Wejście 1"},
    {7, true, 5, "Wejście 2"},
    {8, false, 5, "Rozłącznik otwarty"},
    {8, true, 5, "Rozłącznik zamknięty"},
    {9, true, 5, "Sterowanie lokalne"},
    {10, true, 5, "Słaby akumulator"},
    {11, true, 5, "Zasilanie sieciowe"},
    {11, false, 5, "Brak zasilania sieciowego"},
    {12, false, 5, "Bank 1"},
    {12, true, 5, "Bank 2"},
    {13, true, -1, "Zadziałanie zabezp."},
    {14, true, -1, "Prąd blokady"},
    {15, true, -1, "Blokada mechaniczna"},
    {16, true, -1, "Błędny stan rozłącznika"},
    {17, true, -1, "System Error"},
    {18, true, -1, "Sterowanie RS485"},
    {19, true, -1, "Sygnał 19"},
    {20, true, -1, "Sygnał 20"},
    {21, true, -1, "Sygnał 21"},
    {22, true, -1, "Sygnał 22"},
    {23, true, -1, "Sygnał 23"},
    {24, true, -1, "Sygnał 24"},
    {25, true, -1, "Sygnał 25"},
    {26, true, -1, "Sygnał 26"},
    {27, true, -1, "Sygnał 27"},
};
inline constexpr int kStatusLampCount = sizeof kStatusLamps / sizeof kStatusLamps[0];

struct MeasurementPanelCallbacks {
    UiCallback odczyt_pom;
    UiCallback exit_pomiar;
};

PanelDef measurementPanelDefinition(const MeasurementPanelCallbacks& callbacks);

}  // namespace wirak
