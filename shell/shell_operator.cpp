/*
 * Shows the engine's boxes and puts what it learns of the link and the unit on the main panel, by
 * way of runtime(). The static helpers first turn engine states into icon or ring values, and an
 * unknown state becomes the ring's no-link value. The class holds no state of its own: the
 * indicator calls write to panelHandle, so the controls themselves keep the last report.
 */
#include "shell/shell_operator.h"

#include "runtime/runtime.h"
#include "shell/Wrakl_v01.h"
#include "ui/main_panel.h"

namespace wirak {

static MessageIcon messageIcon(BoxIcon icon) {
    return icon == BoxIcon::Error ? MessageIcon::Error : MessageIcon::None;
}

void ShellOperator::messageBox(const std::string& title, const std::string& text, BoxIcon icon) {
    runtime().messagePopup(title, text, messageIcon(icon));
}

void ShellOperator::postMessageBox(const std::string& title, const std::string& text, BoxIcon icon,
                                   std::function<void()> closed) {
    // On the user-interface thread closed runs before this call returns. From another thread it
    // travels with the posted box, so it must own what it uses instead of referring to the
    // caller's locals.
    if (runtime().isUiThread()) {
        messageBox(title, text, icon);
        closed();
        return;
    }
    runtime().postMessagePopup(title, text, messageIcon(icon), std::move(closed));
}

BoxAnswer ShellOperator::retryCancelBox(const std::string& title, const std::string& text) {
    return runtime().retryCancelPopup(title, text) ? BoxAnswer::Retry : BoxAnswer::Cancel;
}

void ShellOperator::linkActivity(bool answered) {
    runtime().setValue(panelHandle, kMainCommLed, answered);
}

void ShellOperator::linkQuality(int answered) {
    runtime().setValue(panelHandle, kMainLinkQuality, answered);
}

void ShellOperator::linkResponding(bool responding) {
    const uint32_t colour = responding ? kLinkQualityNormal : kLinkQualitySilent;
    // Only the colour changes; the figure stays as linkQuality last wrote it.
    runtime().setTextColour(panelHandle, kMainLinkQuality, static_cast<int>(colour));
}

// The rings' values: their items in ui/main_panel.cpp.
static int switchRingValue(SwitchState state) {
    switch (state) {
        case SwitchState::Closed:
            return 1;
        case SwitchState::Open:
            return 2;
        case SwitchState::Faulty:
            return 3;
        case SwitchState::Unknown:
            break;
    }
    return kSwitchPositionNoLink;
}

static int controlModeRingValue(ControlMode mode) {
    switch (mode) {
        case ControlMode::Local:
            return 1;
        case ControlMode::Remote:
            return 2;
        case ControlMode::Unknown:
            break;
    }
    return kControlModeNoLink;
}

static int tripRingValue(TripState trip) {
    switch (trip) {
        case TripState::NotTripped:
            return 1;
        case TripState::Tripped:
            return 2;
        case TripState::Unknown:
            break;
    }
    return kBit4NoLink;
}

void ShellOperator::unitStatus(const UnitStatus& status) {
    // An empty switchState leaves the ring where it was, whereas SwitchState::Unknown moves it to
    // the no-link position.
    if (status.switchState)
        runtime().setValue(panelHandle, kMainSwitchPosition, switchRingValue(*status.switchState));
    runtime().setValue(panelHandle, kMainControlMode, controlModeRingValue(status.controlMode));
    runtime().setValue(panelHandle, kMainBit4, tripRingValue(status.trip));
    // Bank 0 leaves both the bank ring and its dimming as they were, even if activeBankLocked
    // differs.
    if (status.activeBank == 0) return;
    activeBankConfirmed(status.activeBank);
    runtime().setDimmed(panelHandle, kMainActiveBank, status.activeBankLocked);
}

void ShellOperator::activeBankConfirmed(int bank) {
    runtime().setValue(panelHandle, kMainActiveBank, bank);
}

void ShellOperator::pollingStopped() {
    setPollTimer(false);
}

}  // namespace wirak
