#include "registers/criteria_views.h"

#include <atomic>

namespace wirak {

namespace {

class NoViews final : public CriteriaViews {
  public:
    int openLiveTrajectory() override { return -1; }
    bool liveTrajectoryLoaded() const override { return false; }
    void drawLiveTrajectory() override {}
    void clearLiveTrajectory() override {}
    void discardLiveTrajectory() override {}
    int loadFileTrajectory() override { return 0; }
    void showFileTrajectory() override {}
    void drawFileTrajectory() override {}
    void discardFileTrajectory() override {}
};

NoViews noViews;
// The installed views; written at start-up (and by tests), read by every thread.
std::atomic<CriteriaViews*> installed{nullptr};

}  // namespace

void setCriteriaViews(CriteriaViews* views) {
    installed = views;
}

CriteriaViews& criteriaViews() {
    CriteriaViews* v = installed.load();
    return v ? *v : noViews;
}

}  // namespace wirak
