#pragma once
// The engine's boxes and main-panel indicators, served by the user-interface run-time.

#include "engine/operator.h"

namespace wirak {

class ShellOperator final : public OperatorInterface {
  public:
    void messageBox(const std::string& title, const std::string& text, BoxIcon icon) override;
    // Off the user-interface thread the box is posted to the run-time's popup
    // thread; on it the box waits for the operator, as the callbacks expect.
    void postMessageBox(const std::string& title, const std::string& text, BoxIcon icon,
                        std::function<void()> closed) override;
    BoxAnswer retryCancelBox(const std::string& title, const std::string& text) override;
    void setCommunicationLed(bool on) override;
    void setLinkQuality(int count) override;
    void setLinkQualityColour(uint32_t rgb) override;
    void setSwitchPosition(int value) override;
    void setControlMode(int value) override;
    void setBit4Indicator(int value) override;
    void setActiveBank(int bank) override;
    void setActiveBankDimmed(bool dimmed) override;
    void setPollTimerEnabled(bool enabled) override;
};

}  // namespace wirak
