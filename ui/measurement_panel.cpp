#include "ui/measurement_panel.h"

#include "platform/i18n.h"
#include "ui/controls.h"

#include <string>

namespace wirak {

namespace {

// A value the unit measures, shown at `precision` decimals.
ControlDef reading(int id, const char* name, const char* label, Rect r, int precision) {
    return {.id = id,
            .name = name,
            .kind = ControlKind::Numeric,
            .label = label,
            .rect = r,
            .numericType = precision > 0 ? NumericType::Real : NumericType::Integer,
            .precision = precision,
            .indicator = true};
}

void addValues(PanelDef& p) {
    p.controls.push_back(
        frame(kPomFrameValues, "frameValues", N_("Wartości mierzone"), {10, 10, 480, 255}));
    struct Value {
        int id;
        const char* name;
        const char* label;
        int column, row, precision;
    } values[] = {
        {kPomV1, "v1", N_("Prąd IL1 [A]"), 0, 0, 2},
        {kPomV2, "v2", N_("Prąd IL2 [A]"), 0, 1, 2},
        {kPomV3, "v3", N_("Prąd IL3 [A]"), 0, 2, 2},
        {kPomV4, "v4", N_("Prąd Io [A]"), 0, 3, 2},
        {kPomV5, "v5", N_("Napięcie linii [kV]"), 1, 0, 2},
        {kPomV6, "v6", N_("Częstotliwość [Hz]"), 1, 1, 2},
        {kPomV7, "v7", N_("Akumulator [V]"), 1, 2, 2},
        {kPomV8, "v8", N_("Temperatura [°C]"), 1, 3, 2},
        {kPomX1, "x1", N_("Punkt pracy X1"), 2, 0, 3},
        {kPomX2, "x2", N_("Punkt pracy X2"), 2, 1, 3},
        {kPomX3, "x3", N_("Energia [MWh]"), 2, 2, 1},
    };
    for (const Value& v : values)
        p.controls.push_back(reading(v.id, v.name, v.label,
                                     {25 + v.column * 155, 50 + v.row * 55, 130, 24}, v.precision));
}

void addCounters(PanelDef& p) {
    p.controls.push_back(
        frame(kPomFrameCounters, "frameCounters", N_("Liczniki"), {10, 275, 480, 140}));
    const char* labels[6] = {N_("Wyłączenia I>"), N_("Wyłączenia I>>"), N_("Wyłączenia Io>"),
                             N_("Otwarcia"),      N_("Zamknięcia"),     N_("Cykle SPZ")};
    const char* names[6] = {"c1", "c2", "c3", "c4", "c5", "c6"};
    for (int i = 0; i < 6; ++i)
        p.controls.push_back(reading(kPomC[i], names[i], labels[i],
                                     {25 + (i % 3) * 155, 315 + (i / 3) * 55, 130, 24}, 0));
}

void addStatusLamps(PanelDef& p) {
    p.controls.push_back(
        frame(kPomFrameStatus, "frameStatus", N_("Stan zabezpieczenia"), {500, 10, 410, 485}));
    for (int i = 0; i < kStatusLampCount; ++i) {
        const int column = i / 14, row = i % 14;
        p.controls.push_back({.id = kPomFirstLamp + i,
                              .name = "lamp" + std::to_string(i + 1),
                              .kind = ControlKind::Led,
                              .label = kStatusLamps[i].caption,
                              .rect = {515 + column * 200, 45 + row * 32, 18, 18}});
    }
}

void addControls(PanelDef& p, const MeasurementPanelCallbacks& cb) {
    p.controls.push_back({.id = kPomContinuous,
                          .name = "continuous",
                          .kind = ControlKind::Toggle,
                          .label = "",
                          .rect = {25, 450, 160, 30},
                          .callback = cb.odczyt_pom,
                          .onText = N_("Odczyt ciągły"),
                          .offText = N_("Odczyt wstrzymany")});
    p.controls.push_back({.id = kPomOption,
                          .name = "option",
                          .kind = ControlKind::Numeric,
                          .label = N_("Opcja pomiaru"),
                          .rect = {210, 453, 80, 24},
                          .minimum = 0,
                          .maximum = 255});
    p.controls.push_back({.id = kPomClose,
                          .name = "close",
                          .kind = ControlKind::Button,
                          .label = N_("Zamknij"),
                          .rect = {375, 450, 100, 30},
                          .callback = cb.exit_pomiar});
}

}  // namespace

PanelDef measurementPanelDefinition(const MeasurementPanelCallbacks& callbacks) {
    PanelDef p{.name = kMeasurementPanelName, .title = N_("Pomiary"), .width = 920, .height = 505};
    addValues(p);
    addCounters(p);
    addStatusLamps(p);
    addControls(p, callbacks);
    p.closeControl = "close";
    return p;
}

}  // namespace wirak
