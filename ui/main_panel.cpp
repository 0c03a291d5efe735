#include "ui/main_panel.h"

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
    p.controls.push_back(frame(kMainFrameLink, "frameLink", "Połączenie", {10, 10, 300, 150}));
    p.controls.push_back({.id = kMainPort,
                          .name = "port",
                          .kind = ControlKind::Numeric,
                          .label = "Port COM",
                          .rect = {25, 45, 80, 24},
                          .callback = cb.wolaj_nr_portu,
                          .minimum = 1,
                          .maximum = 999,
                          .initial = double(port)});
    p.controls.push_back({.id = kMainUnit,
                          .name = "unit",
                          .kind = ControlKind::Numeric,
                          .label = "Numer Wiraka",
                          .rect = {115, 45, 80, 24},
                          .callback = cb.num_slk_siec,
                          .minimum = 0,
                          .maximum = 255,
                          .initial = double(unit)});
    p.controls.push_back({.id = kMainCommLed,
                          .name = "comm",
                          .kind = ControlKind::Led,
                          .label = "Łączność",
                          .rect = {210, 45, 24, 24}});
    p.controls.push_back({.id = kMainLinkQuality,
                          .name = "linkQuality",
                          .kind = ControlKind::Numeric,
                          .label = "Jakość łącza",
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
    p.controls.push_back(button(kMainExit, "exit", "Koniec", {205, 108, 90, 28}, cb.exit_prog));
    p.controls.push_back(featureButton(kMainPorts, "ports", "Porty...", {25, 71, 80, 21}));
}

void addUnitFrame(PanelDef& p) {
    p.controls.push_back(frame(kMainFrameUnit, "frameUnit", "Zabezpieczenie", {320, 10, 630, 150}));
    p.controls.push_back({.id = kMainName,
                          .name = "name",
                          .kind = ControlKind::TextBox,
                          .label = "Nazwa zabezpieczenia",
                          .rect = {335, 45, 160, 24},
                          .initialText = "Wraklv1",
                          .maxLength = 10});
    p.controls.push_back({.id = kMainVariant,
                          .name = "variant",
                          .kind = ControlKind::TextDisplay,
                          .label = "Wersja",
                          .rect = {510, 45, 60, 24},
                          .initialText = "2"});
    p.controls.push_back(ring(kMainActiveBank, "activeBank", "Aktywny bank", {585, 45, 110, 24},
                              {{"Bank 1", 1}, {"Bank 2", 2}}, false));
    p.controls.push_back({.id = kMainFileLed,
                          .name = "fromFile",
                          .kind = ControlKind::Led,
                          .label = "Nastawy z pliku",
                          .rect = {715, 45, 24, 24},
                          .onColour = 0xE0A000,
                          .offColour = 0x504830});
    p.controls.push_back(
        featureButton(kMainWriteName, "writeName", "Zapisz nazwę", {335, 108, 160, 28}));
    p.controls.push_back(
        featureButton(kMainSetClock, "setClock", "Ustaw datę i czas", {510, 108, 185, 28}));
}

void addSettingsFrame(PanelDef& p) {
    p.controls.push_back(
        frame(kMainFrameSettings, "frameSettings", "Nastawy", {10, 170, 620, 470}));
    const int left = 25, right = 330, w = 120, h = 24;
    auto row = [](int r) { return 205 + r * 50; };
    auto add = [&](int id, const char* name, const char* label, int x, int r, int precision,
                   double maximum) {
        p.controls.push_back(setting(id, name, label, {x, row(r), w, h}, precision, maximum));
    };
    add(kMainEarthCurrent, "earthCurrent", "Prąd Io> [A]", left, 0, 1, 1000);
    add(kMainEarthDelay, "earthDelay", "Czas opz. to> [s]", right, 0, 1, 100);
    add(kMainOvercurrent, "overcurrent", "Prąd I> [A]", left, 1, 1, 10000);
    add(kMainOvercurrentDelay, "overcurrentDelay", "Czas opz. t> [s]", right, 1, 2, 100);
    add(kMainHighCurrent, "highCurrent", "Prąd I>> [A]", left, 2, 1, 10000);
    add(kMainHighCurrentDelay, "highCurrentDelay", "Czas opz. t>> [s]", right, 2, 2, 100);
    add(kMainAsymmetry, "asymmetry", "Asymetria Ia> [%]", left, 3, 1, 100);
    add(kMainAsymmetryDelay, "asymmetryDelay", "Czas opz. ta> [s]", right, 3, 2, 100);
    add(kMainCtRatio, "ctRatio", "Przekładnik prądowy", left, 4, 2, 10000);
    add(kMainSwitchStateTime, "switchStateTime", "Stan rozłącznika ts [s]", right, 4, 2, 100);
    add(kMainOvervoltage, "overvoltage", "Zab. U> [V]", left, 5, 2, 100000);
    add(kMainVtRatio, "vtRatio", "Przekładnik napięciowy", right, 5, 2, 10000);
    add(kMainResidualVoltage, "residualVoltage", "Nap. Uo> [V]", left, 6, 2, 100000);
    p.controls.push_back(ring(kMainRoDirection, "roDirection", "Zab. kierunkowe Ro",
                              {right, row(6), w, h}, {{"Ro<", 0}, {"Ro>", 1}, {"???", 2}}, false));

    p.controls.push_back(ring(kMainBank, "bank", "Bank nastaw", {left, 565, 100, h},
                              {{"Bank 1", 1}, {"Bank 2", 2}}, false));
    p.controls.push_back(
        featureButton(kMainReadBank1, "readBank1", "Odczyt banku 1", {140, 563, 115, 28}));
    p.controls.push_back(
        featureButton(kMainReadBank2, "readBank2", "Odczyt banku 2", {260, 563, 115, 28}));
    p.controls.push_back(
        featureButton(kMainWriteBank1, "writeBank1", "Zapis banku 1", {380, 563, 115, 28}));
    p.controls.push_back(
        featureButton(kMainWriteBank2, "writeBank2", "Zapis banku 2", {500, 563, 115, 28}));
}

void addSwitchFrame(PanelDef& p) {
    p.controls.push_back(
        frame(kMainFrameSwitch, "frameSwitch", "Rozłącznik", {640, 170, 310, 200}));
    p.controls.push_back(
        ring(kMainSwitchPosition, "switchPosition", "Stan rozłącznika", {655, 205, 135, 24},
             {{"Zamknięty", 1}, {"Otwarty", 2}, {"Stan błędny", 3}, {"Brak łączności", 4}}, true,
             {}, 3));
    p.controls.push_back(ring(kMainControlMode, "controlMode", "Sterowanie", {800, 205, 135, 24},
                              {{"Lokalne", 1}, {"Zdalne", 2}, {"Brak łączności", 3}}, true, {}, 2));
    p.controls.push_back(ring(kMainBit4, "tripped", "Zadziałanie", {655, 260, 135, 24},
                              {{"Brak", 1}, {"Zadziałało", 2}, {"Brak łączności", 3}}, true, {},
                              2));
    // The switch orders come with the switch-control feature.
    ControlDef open = {.id = kMainOpenOrder,
                       .name = "openOrder",
                       .kind = ControlKind::Toggle,
                       .label = "",
                       .rect = {655, 320, 90, 28},
                       .onText = "Otwórz",
                       .offText = "Otwórz",
                       .dimmed = true};
    ControlDef close = open;
    close.id = kMainCloseOrder;
    close.name = "closeOrder";
    close.onText = close.offText = "Zamknij";
    close.rect.left = 750;
    p.controls.push_back(open);
    p.controls.push_back(close);
    p.controls.push_back(featureButton(kMainExecute, "execute", "Wykonaj", {845, 320, 90, 28}));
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
        frame(kMainFrameFunctions, "frameFunctions", "Funkcje", {640, 380, 310, height}));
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
                          .initialText = "Nastawy: brak odczytu"});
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
