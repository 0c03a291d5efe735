#include "ui/test_panel.h"

#include "platform/i18n.h"
#include "ui/controls.h"

#include <string>

namespace wirak {

namespace {

ControlDef toggle(int id, const std::string& name, const std::string& caption, Rect r,
                  const UiCallback& cb) {
    return {.id = id,
            .name = name,
            .kind = ControlKind::Toggle,
            .label = "",
            .rect = r,
            .callback = cb,
            .onText = format(tr("%1 wł."), caption),
            .offText = format(tr("%1 wył."), caption)};
}

ControlDef lamp(int id, const std::string& name, const std::string& caption, int left, int top) {
    return {.id = id,
            .name = name,
            .kind = ControlKind::Led,
            .label = caption,
            .rect = {left, top, 18, 18}};
}

// A row of a switch and the lamp that shows what the unit reports for it.
void addSwitchRows(PanelDef& p, int count, int firstSwitch, int firstLamp, int left, int top,
                   const char* caption, const char* name, const UiCallback& cb) {
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i + 1);
        const int y = top + i * 31;
        p.controls.push_back(
            toggle(firstSwitch + i, name + n, tr(caption) + (" " + n), {left, y, 130, 26}, cb));
        p.controls.push_back(
            lamp(firstLamp + i, name + n + "Lamp", tr(caption) + (" " + n), left + 145, y + 4));
    }
}

}  // namespace

PanelDef testPanelDefinition(const TestPanelCallbacks& callbacks) {
    PanelDef p{
        .name = kTestPanelName, .title = N_("Test wejść i wyjść"), .width = 830, .height = 445};
    p.controls.push_back(
        frame(kTestFrameOutputs, "frameOutputs", N_("Wyjścia"), {10, 10, 330, 420}));
    addSwitchRows(p, kTestOutputs, kTestFirstOutputSwitch, kTestFirstOutputLamp, 25, 45,
                  N_("Wyjście"), "output", callbacks.setup_test);
    p.controls.push_back(
        frame(kTestFrameSignals, "frameSignals", N_("Sygnalizacja"), {350, 10, 330, 225}));
    addSwitchRows(p, kTestSignals, kTestFirstSignalSwitch, kTestFirstSignalLamp, 365, 45,
                  N_("Sygnalizacja"), "signal", callbacks.setup_test);
    p.controls.push_back(
        frame(kTestFrameInputs, "frameInputs", N_("Wejścia"), {690, 10, 130, 345}));
    for (int i = 0; i < kTestInputs; ++i) {
        const std::string n = std::to_string(i + 1);
        p.controls.push_back(lamp(kTestFirstInputLamp + i, "input" + n, format(tr("Wejście %1"), n),
                                  705, 45 + i * 30));
    }
    p.controls.push_back({.id = kTestOnOff,
                          .name = "onOff",
                          .kind = ControlKind::Toggle,
                          .label = "",
                          .rect = {365, 260, 170, 32},
                          .callback = callbacks.Test_wewy,
                          .onText = N_("Test włączony"),
                          .offText = N_("Test wyłączony")});
    p.controls.push_back({.id = kTestClose,
                          .name = "close",
                          .kind = ControlKind::Button,
                          .label = N_("Zamknij"),
                          .rect = {365, 390, 110, 32},
                          .callback = callbacks.exit_test});
    p.closeControl = "close";
    return p;
}

}  // namespace wirak
