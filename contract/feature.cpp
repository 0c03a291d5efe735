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

PausedReaders ShellContext::pauseReaders() {
    setPollTimer(false);
    PausedReaders paused;
    for (const FeatureModule* f : features()) {
        if (!f->pollingStopped) continue;
        paused.saved_.emplace_back(f, f->pollingStopped->load());
        *f->pollingStopped = 1;
    }
    return paused;
}

void ShellContext::restoreReaders(const PausedReaders& paused) {
    for (const auto& [f, value] : paused.saved_) {
        if (f->staysStoppedAfterPause) continue;
        *f->pollingStopped = value;
        if (value == 0 && f->resume) f->resume();
    }
}

void setShellContext(ShellContext* context) {
    installed = context;
}

ShellContext& shell() {
    ShellContext* c = installed.load();
    return c ? *c : noShell;
}

}  // namespace wirak
