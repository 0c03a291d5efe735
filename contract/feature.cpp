#include "contract/feature.h"

namespace wirak {

namespace {

// What a feature sees before the shell is up (and in tests that drive a feature alone).
class NoShell final : public ShellContext {
  public:
    int mainPanel() const override { return -1; }
    void setPollTimer(bool) override {}
    void setPollInterval(double) override {}
    void selectUnit(int) override {}
    std::span<const FeatureModule* const> features() const override { return {}; }
};

NoShell noShell;
// The installed context; written at start-up (and by tests), read by every thread.
std::atomic<ShellContext*> installed{nullptr};

}  // namespace

void setShellContext(ShellContext* context) {
    installed = context;
}

ShellContext& shell() {
    ShellContext* c = installed.load();
    return c ? *c : noShell;
}

}  // namespace wirak
