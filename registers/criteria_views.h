#pragma once
// What the criteria register asks of the trajectory views, which live a layer up
// (recorders/) and install themselves here at start-up. Until they do (and in
// tests of the register alone) the views are absent: nothing is drawn, the live
// view cannot be opened and the file panel opens without one.

namespace wirak {

class CriteriaViews {
  public:
    virtual ~CriteriaViews() = default;

    // The live view of the record last transferred (user-interface thread unless said).
    // Shows the view, loading and drawing it first when it is not loaded; -1 when
    // it cannot be loaded.
    virtual int openLiveTrajectory() = 0;
    virtual bool liveTrajectoryLoaded() const = 0;  // any thread
    // Draws the record of RecordSlot under the title the criteria panel last plotted.
    virtual void drawLiveTrajectory() = 0;
    // Clears the graph, its title, displays and flags (any thread).
    virtual void clearLiveTrajectory() = 0;
    virtual void discardLiveTrajectory() = 0;

    // The view of the record read from a criteria file, which lives as long as the
    // criteria file panel. Loads it hidden: 0 or more, negative on failure.
    virtual int loadFileTrajectory() = 0;
    virtual void showFileTrajectory() = 0;
    // Draws the file's record (registers/criteria_file.h: criteriaFileData()).
    virtual void drawFileTrajectory() = 0;
    virtual void discardFileTrajectory() = 0;
};

// Installed by the trajectory feature at start-up (null: absent again).
void setCriteriaViews(CriteriaViews* views);
CriteriaViews& criteriaViews();

}  // namespace wirak
