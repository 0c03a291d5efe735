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

void ShellOperator::setCommunicationLed(bool on) {
    runtime().setValue(panelHandle, kMainCommLed, on);
}

void ShellOperator::setLinkQuality(int count) {
    runtime().setValue(panelHandle, kMainLinkQuality, count);
}

void ShellOperator::setLinkQualityColour(uint32_t rgb) {
    runtime().setTextColour(panelHandle, kMainLinkQuality, static_cast<int>(rgb));
}

void ShellOperator::setSwitchPosition(int value) {
    runtime().setValue(panelHandle, kMainSwitchPosition, value);
}

void ShellOperator::setControlMode(int value) {
    runtime().setValue(panelHandle, kMainControlMode, value);
}

void ShellOperator::setBit4Indicator(int value) {
    runtime().setValue(panelHandle, kMainBit4, value);
}

void ShellOperator::setActiveBank(int bank) {
    runtime().setValue(panelHandle, kMainActiveBank, bank);
}

void ShellOperator::setActiveBankDimmed(bool dimmed) {
    runtime().setDimmed(panelHandle, kMainActiveBank, dimmed);
}

void ShellOperator::setPollTimerEnabled(bool enabled) {
    setPollTimer(enabled);
}

}  // namespace wirak
