/*
 * Passes the engine's user-interface calls on to ui(): boxes become popups, and indicators become
 * values of the main panel's controls. The indicator setters take ready control values and hand
 * them on unchecked; only the box icon and the Retry/Cancel answer are translated. The poll timer
 * goes through setPollTimer instead.
 */
#include "shell/shell_ui.h"

#include "runtime/ui_runtime.h"
#include "shell/Wrakl_v01.h"
#include "ui/main_panel.h"

namespace wirak {

static MessageIcon messageIcon(BoxIcon icon) {
    return icon == BoxIcon::Error ? MessageIcon::Error : MessageIcon::None;
}

void ShellEngineUi::messageBox(const std::string& title, const std::string& text, BoxIcon icon) {
    ui().messagePopup(title, text, messageIcon(icon));
}

void ShellEngineUi::postMessageBox(const std::string& title, const std::string& text, BoxIcon icon,
                                   std::function<void()> closed) {
    // On this thread closed runs before the call returns; from another thread it is handed over
    // with the box and may run after the caller's locals are gone.
    if (ui().isUiThread()) {
        messageBox(title, text, icon);
        closed();
        return;
    }
    ui().postMessagePopup(title, text, messageIcon(icon), std::move(closed));
}

BoxAnswer ShellEngineUi::retryCancelBox(const std::string& title, const std::string& text) {
    return ui().retryCancelPopup(title, text) ? BoxAnswer::Retry : BoxAnswer::Cancel;
}

void ShellEngineUi::setCommunicationLed(bool on) {
    ui().setValue(panelHandle, kMainCommLed, on);
}

void ShellEngineUi::setLinkQuality(int count) {
    ui().setValue(panelHandle, kMainLinkQuality, count);
}

void ShellEngineUi::setLinkQualityColour(uint32_t rgb) {
    // Count and colour belong to the same control, so either can change without the other.
    ui().setTextColour(panelHandle, kMainLinkQuality, static_cast<int>(rgb));
}

void ShellEngineUi::setSwitchPosition(int value) {
    ui().setValue(panelHandle, kMainSwitchPosition, value);
}

void ShellEngineUi::setControlMode(int value) {
    ui().setValue(panelHandle, kMainControlMode, value);
}

void ShellEngineUi::setBit4Indicator(int value) {
    ui().setValue(panelHandle, kMainBit4, value);
}

void ShellEngineUi::setActiveBank(int bank) {
    ui().setValue(panelHandle, kMainActiveBank, bank);
}

void ShellEngineUi::setActiveBankDimmed(bool dimmed) {
    ui().setDimmed(panelHandle, kMainActiveBank, dimmed);
}

void ShellEngineUi::setPollTimerEnabled(bool enabled) {
    setPollTimer(enabled);
}

}  // namespace wirak
