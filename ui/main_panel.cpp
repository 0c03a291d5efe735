#include "ui/main_panel.h"

#include "platform/i18n.h"
#include "ui/controls.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace wirak {

namespace {

// A button of a feature: dimmed until the feature that owns it attaches its callback.
ControlDef featureButton(int id, const char* name, const char* label, Rect r) {
    ControlDef def = button(id, name, label, r);
    def.dimmed = true;
    return def;
}

// A protection setting: real value shown at its resolution.
ControlDef setting(int id, const char* name, const char* label, Rect r, int precision,
                   double maximum) {
    return {.id = id,
            .name = name,
            .kind = ControlKind::Numeric,
            .label = label,
            .rect = r,
            .numericType = NumericType::Real,
            .minimum = 0,
            .maximum = maximum,
            .precision = precision,
            .backColour = kTransparent};
}

ControlDef ring(int id, const char* name, const char* label, Rect r, std::vector<RingItem> items,
                bool indicator, UiCallback cb = {}, int initialIndex = 0) {
    return {.id = id,
            .name = name,
            .kind = ControlKind::Ring,
            .label = label,
            .rect = r,
            .callback = std::move(cb),
            .initial = double(initialIndex),
            .indicator = indicator,
            .items = std::move(items)};
}

void addLinkFrame(PanelDef& p, const MainPanelCallbacks& cb, int port, int unit) {
    p.controls.push_back(frame(kMainFrameLink, "frameLink", N_("Połączenie"), {10, 10, 300, 150}));
    p.controls.push_back({.id = kMainPort,
                          .name = "port",
                          .kind = ControlKind::Numeric,
                          .label = N_("Port COM"),
                          .rect = {25, 45, 80, 24},
                          .callback = cb.wolaj_nr_portu,
                          .minimum = 1,
                          .maximum = 999,
                          .initial = double(port)});
    p.controls.push_back({.id = kMainUnit,
                          .name = "unit",
                          .kind = ControlKind::Numeric,
                          .label = N_("Numer Wiraka"),
                          .rect = {115, 45, 80, 24},
                          .callback = cb.num_slk_siec,
                          .minimum = 0,
                          .maximum = 255,
                          .initial = double(unit)});
    p.controls.push_back({.id = kMainCommLed,
                          .name = "comm",
                          .kind = ControlKind::Led,
                          .label = N_("Łączność"),
                          .rect = {210, 45, 24, 24}});
    p.controls.push_back({.id = kMainLinkQuality,
                          .name = "linkQuality",
                          .kind = ControlKind::Numeric,
                          .label = N_("Jakość łącza"),
                          .rect = {25, 110, 80, 24},
                          .minimum = 0,
                          .maximum = 10,
                          .indicator = true,
                          .textColour = 0x009900});
    p.controls.push_back({.id = kMainPollTimer,
                          .name = "pollTimer",
                          .kind = ControlKind::Timer,
                          .callback = cb.Powtarzanie,
                          .interval = 0.333,
                          .enabled = false});
    p.controls.push_back(button(kMainExit, "exit", N_("Koniec"), {205, 108, 90, 28}, cb.exit_prog));
    p.controls.push_back(featureButton(kMainPorts, "ports", N_("Porty..."), {25, 71, 80, 21}));
}

void addUnitFrame(PanelDef& p) {
    p.controls.push_back(
        frame(kMainFrameUnit, "frameUnit", N_("Zabezpieczenie"), {320, 10, 630, 150}));
    p.controls.push_back({.id = kMainName,
                          .name = "name",
                          .kind = ControlKind::TextBox,
                          .label = N_("Nazwa zabezpieczenia"),
                          .rect = {335, 45, 160, 24},
                          .initialText = "Wraklv1",
                          .maxLength = 10});
    p.controls.push_back({.id = kMainVariant,
                          .name = "variant",
                          .kind = ControlKind::TextDisplay,
                          .label = N_("Wersja"),
                          .rect = {510, 45, 60, 24},
                          .initialText = "2"});
    p.controls.push_back(ring(kMainActiveBank, "activeBank", N_("Aktywny bank"), {585, 45, 110, 24},
                              {{N_("Bank 1"), 1}, {N_("Bank 2"), 2}}, false));
    p.controls.push_back({.id = kMainFileLed,
                          .name = "fromFile",
                          .kind = ControlKind::Led,
                          .label = N_("Nastawy z pliku"),
                          .rect = {715, 45, 24, 24},
                          .onColour = 0xE0A000,
                          .offColour = 0x504830});
    p.controls.push_back(
        featureButton(kMainWriteName, "writeName", N_("Zapisz nazwę"), {335, 108, 160, 28}));
    p.controls.push_back(
        featureButton(kMainSetClock, "setClock", N_("Ustaw datę i czas"), {510, 108, 185, 28}));
}

void addSettingsFrame(PanelDef& p) {
    p.controls.push_back(
        frame(kMainFrameSettings, "frameSettings", N_("Nastawy"), {10, 170, 620, 470}));
    const int left = 25, right = 330, w = 120, h = 24;
    auto row = [](int r) { return 205 + r * 50; };
    auto add = [&](int id, const char* name, const char* label, int x, int r, int precision,
                   double maximum) {
        p.controls.push_back(setting(id, name, label, {x, row(r), w, h}, precision, maximum));
    };
    add(kMainEarthCurrent, "earthCurrent", N_("Prąd Io> [A]"), left, 0, 1, 1000);
    add(kMainEarthDelay, "earthDelay", N_("Czas opz. to> [s]"), right, 0, 1, 100);
    add(kMainOvercurrent, "overcurrent", N_("Prąd I> [A]"), left, 1, 1, 10000);
    add(kMainOvercurrentDelay, "overcurrentDelay", N_("Czas opz. t> [s]"), right, 1, 2, 100);
    add(kMainHighCurrent, "highCurrent", N_("Prąd I>> [A]"), left, 2, 1, 10000);
    add(kMainHighCurrentDelay, "highCurrentDelay", N_("Czas opz. t>> [s]"), right, 2, 2, 100);
    add(kMainAsymmetry, "asymmetry", N_("Asymetria Ia> [%]"), left, 3, 1, 100);
    add(kMainAsymmetryDelay, "asymmetryDelay", N_("Czas opz. ta> [s]"), right, 3, 2, 100);
    add(kMainCtRatio, "ctRatio", N_("Przekładnik prądowy"), left, 4, 2, 10000);
    add(kMainSwitchStateTime, "switchStateTime", N_("Stan rozłącznika ts [s]"), right, 4, 2, 100);
    add(kMainOvervoltage, "overvoltage", N_("Zab. U> [V]"), left, 5, 2, 100000);
    add(kMainVtRatio, "vtRatio", N_("Przekładnik napięciowy"), right, 5, 2, 10000);
    add(kMainResidualVoltage, "residualVoltage", N_("Nap. Uo> [V]"), left, 6, 2, 100000);
    p.controls.push_back(ring(kMainRoDirection, "roDirection", N_("Zab. kierunkowe Ro"),
                              {right, row(6), w, h}, {{N_("Ro<"), 0}, {N_("Ro>"), 1}, {"???", 2}},
                              false));

    p.controls.push_back(ring(kMainBank, "bank", N_("Bank nastaw"), {left, 565, 100, h},
                              {{N_("Bank 1"), 1}, {N_("Bank 2"), 2}}, false));
    p.controls.push_back(
        featureButton(kMainReadBank1, "readBank1", N_("Odczyt banku 1"), {140, 563, 115, 28}));
    p.controls.push_back(
        featureButton(kMainReadBank2, "readBank2", N_("Odczyt banku 2"), {260, 563, 115, 28}));
    p.controls.push_back(
        featureButton(kMainWriteBank1, "writeBank1", N_("Zapis banku 1"), {380, 563, 115, 28}));
    p.controls.push_back(
        featureButton(kMainWriteBank2, "writeBank2", N_("Zapis banku 2"), {500, 563, 115, 28}));
    p.controls.push_back(
        featureButton(kMainUndoEdits, "undoEdits", N_("Cofnij zmiany"), {500, 600, 115, 28}));
}

void addSwitchFrame(PanelDef& p) {
    p.controls.push_back(
        frame(kMainFrameSwitch, "frameSwitch", N_("Rozłącznik"), {640, 170, 310, 200}));
    p.controls.push_back(ring(kMainSwitchPosition, "switchPosition", N_("Stan rozłącznika"),
                              {655, 205, 135, 24},
                              {{N_("Zamknięty"), 1},
                               {N_("Otwarty"), 2},
                               {N_("Stan błędny"), 3},
                               {N_("Brak łączności"), 4}},
                              true, {}, 3));
    p.controls.push_back(
        ring(kMainControlMode, "controlMode", N_("Sterowanie"), {800, 205, 135, 24},
             {{N_("Lokalne"), 1}, {N_("Zdalne"), 2}, {N_("Brak łączności"), 3}}, true, {}, 2));
    p.controls.push_back(ring(kMainBit4, "tripped", N_("Zadziałanie"), {655, 260, 135, 24},
                              {{N_("Brak"), 1}, {N_("Zadziałało"), 2}, {N_("Brak łączności"), 3}},
                              true, {}, 2));
    // The switch orders come with the switch-control feature.
    ControlDef open = {.id = kMainOpenOrder,
                       .name = "openOrder",
                       .kind = ControlKind::Toggle,
                       .label = "",
                       .rect = {655, 320, 90, 28},
                       .onText = N_("Otwórz"),
                       .offText = N_("Otwórz"),
                       .dimmed = true};
    ControlDef close = open;
    close.id = kMainCloseOrder;
    close.name = "closeOrder";
    close.onText = close.offText = N_("Zamknij");
    close.rect.left = 750;
    p.controls.push_back(open);
    p.controls.push_back(close);
    p.controls.push_back(featureButton(kMainExecute, "execute", N_("Wykonaj"), {845, 320, 90, 28}));
}

// The frame grows downwards with its rows of buttons; returns its bottom edge.
int addFunctionsFrame(PanelDef& p, std::span<const FunctionButton> functions) {
    std::vector<FunctionButton> byPlace(functions.begin(), functions.end());
    std::stable_sort(
        byPlace.begin(), byPlace.end(),
        [](const FunctionButton& a, const FunctionButton& b) { return a.control < b.control; });
    const int rows = byPlace.empty() ? 0 : (byPlace.back().control - kMainFirstFunction) / 2 + 1;
    const int height = std::max(272, 25 + rows * 27 + 4);
    p.controls.push_back(
        frame(kMainFrameFunctions, "frameFunctions", N_("Funkcje"), {640, 380, 310, height}));
    for (const FunctionButton& f : byPlace) {
        const int place = f.control - kMainFirstFunction;
        const int column = place % 2, rowIndex = place / 2;
        ControlDef def = featureButton(f.control, f.name, f.caption,
                                       {655 + column * 145, 405 + rowIndex * 27, 140, 25});
        def.callback = f.callback;
        def.dimmed = !f.callback;
        p.controls.push_back(def);
    }
    return 380 + height;
}

// One line below everything: where the settings shown come from and when, so
// that old values are never taken for current ones.
void addSettingsSource(PanelDef& p, int top) {
    p.controls.push_back({.id = kMainSettingsSource,
                          .name = "settingsSource",
                          .kind = ControlKind::TextDisplay,
                          .rect = {10, top, 940, 22},
                          .initialText = N_("Nastawy: brak odczytu")});
    p.height = top + 30;
}

}  // namespace

PanelDef mainPanelDefinition(const MainPanelCallbacks& callbacks, int initialPort, int initialUnit,
                             std::span<const FunctionButton> functions) {
    PanelDef p{.name = kMainPanelName, .title = kMainPanelTitle, .width = 960, .height = 690};
    addLinkFrame(p, callbacks, initialPort, initialUnit);
    addUnitFrame(p);
    addSettingsFrame(p);
    addSwitchFrame(p);
    const int functionsBottom = addFunctionsFrame(p, functions);
    addSettingsSource(p, std::max(660, functionsBottom + 8));
    p.closeControl = "exit";
    return p;
}

}  // namespace wirak
