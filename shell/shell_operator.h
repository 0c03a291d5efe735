#pragma once
// The engine's boxes, served by the user-interface run-time, and what it learns of
// the link and of the unit, shown on the main panel's lamps and rings.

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
    void linkActivity(bool answered) override;
    void linkQuality(int answered) override;
    void linkResponding(bool responding) override;
    void unitStatus(const UnitStatus& status) override;
    void activeBankConfirmed(int bank) override;
    void pollingStopped() override;
};

}  // namespace wirak
