/*
 * Keeps one process-wide pointer to the shell's context, with an inert context answering while
 * that pointer is null. Pausing and restoring the readers work as a pair over the flags of the
 * context's features. The question about dropping edited values goes to the run-time alone.
 */
#include "contract/feature.h"

#include "platform/i18n.h"
#include "runtime/runtime.h"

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
        // A reader already off is saved as 1 and so comes back off. Nested pauses save the 1s set
        // by the outer one, so restore them in reverse order.
        paused.saved_.emplace_back(f, f->pollingStopped->load());
        *f->pollingStopped = 1;
    }
    return paused;
}

void ShellContext::restoreReaders(const PausedReaders& paused) {
    for (const auto& [f, value] : paused.saved_) {
        if (f->staysStoppedAfterPause) continue;
        *f->pollingStopped = value;
        // The flag is stored before resume runs, so the callback finds its reader running.
        if (value == 0 && f->resume) f->resume();
    }
}

void setShellContext(ShellContext* context) {
    installed = context;
}

ShellContext& shell() {
    // Loaded once, so the null test and the dereference see the same pointer even if another
    // thread installs a new one.
    ShellContext* c = installed.load();
    return c ? *c : noShell;
}

bool dropUnwrittenChanges() {
    Runtime& rt = runtime();
    const int edited = rt.editedCount();
    if (edited == 0) return true;
    const std::string text = format(
        tr("Zmienione wartości nie zostały zapisane do Wiraka (%1).\nPorzucić zmiany?"), edited);
    // Just the answer 1 drops the edits; with another answer nothing is reverted.
    if (rt.confirmPopup(tr("Niezapisane zmiany"), text, true) != 1) return false;
    for (int panel : rt.loadedPanels()) rt.revertEdits(panel);
    return true;
}

}  // namespace wirak
