#include "recorders/trajectory_view.h"

#include <span>
#include <vector>

#include "registers/criteria_file.h"
#include "registers/criteria_plot.h"
#include "runtime/runtime.h"
#include "ui/file_trajectory_view.h"
#include "ui/trajectory_view.h"

namespace wirak {

SharedPanelHandle<TrajectoryControl> trajectoryPanel{-1};
SharedPanelHandle<TrajectoryControl> fileTrajectoryPanel{-1};

namespace {

// The record the live view shows, for its cursors; user-interface thread only.
CriteriaRecord liveRecord;

constexpr int kSecondCursorSample = 20;

std::span<const float> path(const std::array<float, kRecordStorage>& trace) {
    return std::span<const float>(trace.data(), kRecordSamples);
}

void showCursorValues(int panel, const CriteriaRecord& r, int cursor, int sample) {
    const int* displays = kTrajCursorDisplays[cursor - 1];
    const size_t n = static_cast<size_t>(sample);
    runtime().setValue(panel, displays[0], r.PlaneX[n]);
    runtime().setValue(panel, displays[1], r.PlaneY[n]);
    runtime().setValue(panel, displays[2], sample * kSamplePeriod);
}

void showFlags(int panel, const CriteriaRecord& r, int sample) {
    const size_t n = static_cast<size_t>(sample);
    runtime().setValue(panel, kTrajFlag0, r.Flag0[n]);
    runtime().setValue(panel, kTrajFlag1, r.Flag1[n]);
    runtime().setValue(panel, kTrajFlag7, r.Flag7[n]);
}

// The displays of the cursor the operator moved, and the flags of its sample.
void showActiveCursor(int panel, const CriteriaRecord& r) {
    const int cursor = runtime().activeCursor(panel, kTrajGraph);
    if (cursor != 1 && cursor != 2) return;
    int plot = 0, sample = -1;
    runtime().getCursorSample(panel, kTrajGraph, cursor, &plot, &sample);
    if (sample < 0 || sample >= kRecordSamples) return;
    showCursorValues(panel, r, cursor, sample);
    showFlags(panel, r, sample);
}

int printTrajectory(int panel, const char* title) {
    std::vector<int> hidden(std::begin(kTrajZoomControls), std::end(kTrajZoomControls));
    hidden.insert(hidden.end(), std::begin(kTrajButtons), std::end(kTrajButtons));
    return printPanelWithout(panel, hidden, title);
}

}  // namespace

void drawTrajectory(int panel, const CriteriaRecord& r, const std::string& title,
                    TrajectoryStyle style) {
    const bool live = style == TrajectoryStyle::Live;
    runtime().setLabel(panel, kTrajGraph, title);
    // The graph is drawn anew; the frontend shows it when the plots are all there.
    runtime().deletePlot(panel, kTrajGraph, kAllPlots, Redraw::Later);
    const double reach = live ? 20000 : 10000;
    runtime().plotLine(panel, kTrajGraph, r.LevelX, -reach, r.LevelX, reach, kWhite);
    int marks = 0;
    if (live) {
        runtime().plotXY(panel, kTrajGraph, path(r.PlaneX), path(r.PlaneY), kNavy, PlotStyle::Line);
        marks = runtime().plotXY(panel, kTrajGraph, path(r.PlaneX), path(r.PlaneY), kYellow,
                                 PlotStyle::Points);
    } else {
        marks = runtime().plotXY(panel, kTrajGraph, path(r.PlaneX), path(r.PlaneY), kYellow,
                                 PlotStyle::LineAndPoints);
    }
    const size_t last = kRecordSamples - 1;
    runtime().plotText(panel, kTrajGraph, r.PlaneX[0], r.PlaneY[0], "P", "NIAppMetaFont", kRed);
    runtime().plotText(panel, kTrajGraph, r.PlaneX[last], r.PlaneY[last], "K", "NIAppMetaFont",
                       kRed);
    runtime().setCursorSample(panel, kTrajGraph, 1, marks, 0);
    runtime().setCursorSample(panel, kTrajGraph, 2, marks, kSecondCursorSample);
    showCursorValues(panel, r, 1, 0);
    showCursorValues(panel, r, 2, kSecondCursorSample);
    showFlags(panel, r, 0);
}

void clearTrajectory(int panel) {
    runtime().setLabel(panel, kTrajGraph, kNoRecordTitle);
    runtime().deletePlot(panel, kTrajGraph, kAllPlots, Redraw::Now);
    for (const auto& displays : kTrajCursorDisplays)
        for (int d : displays) runtime().setValue(panel, d, 0);
    // All three flags: a flag left on would belong to no record shown.
    for (int f : kTrajFlags) runtime().setValue(panel, f, 0);
}

void zoomTrajectory(int panel) {
    const float x0 = static_cast<float>(runtime().getValue(panel, kTrajCentreX));
    const float y0 = static_cast<float>(runtime().getValue(panel, kTrajCentreY));
    const float r = static_cast<float>(runtime().getValue(panel, kTrajHalfWidth));
    if (!(r > 0)) return;
    runtime().setAxisRange(panel, kTrajGraph, Axis::X, true, x0 - r, x0 + r);
    runtime().setAxisRange(panel, kTrajGraph, Axis::Left, true, y0 - r, y0 + r);
}

void drawLiveTrajectory() {
    const auto panel = trajectoryPanel.load();
    if (panel < 0) return;
    liveRecord = criteriaRecord(RecordSlot);
    drawTrajectory(panel, liveRecord, criteriaRecordTitle(), TrajectoryStyle::Live);
}

void drawFileTrajectory() {
    const auto panel = fileTrajectoryPanel.load();
    if (panel < 0) return;
    const CriteriaFileData& file = criteriaFileData();
    if (file.FileVariant > 2) {
        drawTrajectory(panel, file.record, file.title, TrajectoryStyle::File);
    } else {
        clearTrajectory(panel);
        runtime().setLabel(panel, kTrajGraph, "Zdarzenie nr. xxxx ");
    }
}

int rejestrator_imp(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    if (trajectoryPanel >= 0) {
        runtime().showPanel(trajectoryPanel);
        return 0;
    }
    const int panel = runtime().loadPanel(kTrajectoryPanelName);
    if (panel < 0) return -1;
    trajectoryPanel = panel;
    zoomTrajectory(panel);
    runtime().showPanel(panel);
    drawLiveTrajectory();
    return 0;
}

int koniec_imp(int panel, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    trajectoryPanel = -1;
    runtime().discardPanel(panel);
    return 0;
}

int kursor_imp(int panel, int, UiEvent event, int, int) {
    if (event == UiEvent::Commit) showActiveCursor(panel, liveRecord);
    return 0;
}

int skala_imp_rej(int panel, int, UiEvent event, int, int) {
    if (event == UiEvent::ValueChanged) zoomTrajectory(panel);
    return 0;
}

int drukuj_imp(int panel, int, UiEvent event, int, int) {
    if (event == UiEvent::Commit) printTrajectory(panel, "Trajektoria");
    return 0;
}

int pokaz_imp(int, int, UiEvent event, int, int) {
    if (event == UiEvent::Commit) drawLiveTrajectory();
    return 0;
}

int koniec_imp_plik(int panel, int, UiEvent event, int, int) {
    if (event == UiEvent::Commit) runtime().hidePanel(panel);
    return 0;
}

int kursor_imp_plik(int panel, int, UiEvent event, int, int) {
    if (event == UiEvent::Commit) showActiveCursor(panel, criteriaFileData().record);
    return 0;
}

int skala_imp_rej_plik(int panel, int, UiEvent event, int, int) {
    if (event == UiEvent::ValueChanged) zoomTrajectory(panel);
    return 0;
}

int drukuj_imp_plik(int panel, int, UiEvent event, int, int) {
    if (event == UiEvent::Commit) printTrajectory(panel, "Trajektoria z pliku");
    return 0;
}

int pokaz_imp_plik(int, int, UiEvent event, int, int) {
    if (event == UiEvent::Commit) drawFileTrajectory();
    return 0;
}

}  // namespace wirak
