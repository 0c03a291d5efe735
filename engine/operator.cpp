#include "engine/operator.h"

#include <atomic>
#include <cstdio>

#include "engine/flags.h"

namespace wirak {

namespace {

// Used until the shell installs its run-time: a headless program still says
// what went wrong on standard error and never waits for an operator.
class StandardErrorOperator final : public OperatorInterface {
  public:
    void messageBox(const std::string& title, const std::string& text, BoxIcon) override {
        std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
    }
    BoxAnswer retryCancelBox(const std::string& title, const std::string& text) override {
        std::fprintf(stderr, "[%s] %s (Cancel)\n", title.c_str(), text.c_str());
        return BoxAnswer::Cancel;
    }
    void linkActivity(bool) override {}
    void linkQuality(int) override {}
    void linkResponding(bool) override {}
    void unitStatus(const UnitStatus&) override {}
    void activeBankConfirmed(int) override {}
    void pollingStopped() override {}
};

StandardErrorOperator standardErrorOperator;
std::atomic<OperatorInterface*> installedOperator{
    nullptr};  // the shell's interface; written by setOperatorInterface

// Counts a box in MessageBoxOpen for as long as it is shown.
class BoxOpenMark {
  public:
    BoxOpenMark() { ++MessageBoxOpen; }
    ~BoxOpenMark() { --MessageBoxOpen; }
    BoxOpenMark(const BoxOpenMark&) = delete;
    BoxOpenMark& operator=(const BoxOpenMark&) = delete;
};

}  // namespace

void setOperatorInterface(OperatorInterface* op) {
    installedOperator = op;
}

OperatorInterface& operatorInterface() {
    OperatorInterface* op = installedOperator;
    return op ? *op : standardErrorOperator;
}

void ShowMessage(const std::string& title, const std::string& text) {
    showSystemBox(title, text, BoxIcon::None);
}

bool AskRetry(const std::string& title, const std::string& text) {
    BoxOpenMark mark;
    return operatorInterface().retryCancelBox(title, text) == BoxAnswer::Retry;
}

void showErrorBox(const std::string& text) {
    showSystemBox("Błąd", text, BoxIcon::Error);
}

void showSystemBox(const std::string& title, const std::string& text, BoxIcon icon) {
    // Counted from now until the box is closed, which may be after this returns.
    ++MessageBoxOpen;
    operatorInterface().postMessageBox(title, text, icon, [] { --MessageBoxOpen; });
}

}  // namespace wirak
