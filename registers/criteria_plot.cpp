#include "registers/criteria_plot.h"

#include <span>
#include <string>
#include <vector>

#include "contract/unit_identity.h"
#include "platform/cp1250.h"
#include "registers/criteria_views.h"
#include "runtime/runtime.h"
#include "settings/settings_record.h"
#include "ui/criteria_panel.h"

namespace wirak {

std::atomic<int> CriteriaCursorIndex{0};

namespace {

// The Imax and Binary1 plots of the criteria panel, which its cursors follow.
RecordPlots livePlots;
// The title last plotted and the row of the entry picked; user-interface thread only.
std::string recordTitle = kNoRecordTitle;
int pickedRow = 0;

constexpr double kRecordEnd = 100;  // the level lines run from x = 0 to here

template <class T, size_t N>
std::span<const T> samples(const std::array<T, N>& trace) {
    return std::span<const T>(trace.data(), kRecordSamples);
}

// Both graphs share the time axis of the 100 samples; the binary traces keep
// their levels in view.
void setRecordAxes(int panel) {
    runtime().setAxisRange(panel, kRecCurrentGraph, Axis::X, true, 0, kRecordEnd);
    runtime().setAxisRange(panel, kRecBinaryGraph, Axis::X, true, 0, kRecordEnd);
    runtime().setAxisRange(panel, kRecBinaryGraph, Axis::Left, true, -30, 160);
    // The binary graph's axis names its traces, each between its two levels
    // (what they mean is the unit's).
    std::vector<AxisLabel> names;
    for (int t = 0; t < kBinaryTraces; ++t) {
        const BinaryLevel& level = kBinaryLevels[t];
        names.push_back({(level.low + level.high) / 2.0, "Binary" + std::to_string(t + 1)});
    }
    runtime().setAxisLabels(panel, kRecBinaryGraph, Axis::Left, std::move(names));
}

}  // namespace

std::string formatRecordTitle(const std::string& unitName, const std::string& rowText) {
    return " Wirak nr : [" + unitName + "]. Zdarzenie nr " + rowText + " ";
}

std::string formatRecordTitle(const std::string& unitName, int row, const CriteriaRecord& r) {
    return formatRecordTitle(unitName, formatEntryRow(row, formatEntryDate(r.Date)));
}

std::string criteriaRecordTitle() {
    return recordTitle;
}

void rememberPickedRow(int row) {
    pickedRow = row;
}

void drawRecord(int panel, const CriteriaRecord& r, bool withBinary9, RecordPlots* plots) {
    setRecordAxes(panel);
    const int current = kRecCurrentGraph;
    runtime().setActiveYAxis(panel, current, YAxis::Right);
    runtime().plotY(panel, current, samples(r.Io), kRed);
    runtime().setActiveYAxis(panel, current, YAxis::Left);
    plots->imax = runtime().plotY(panel, current, samples(r.Imax), kYellow);
    runtime().plotLine(panel, current, 0, r.LevelA, kRecordEnd, r.LevelA, kYellow);
    runtime().plotLine(panel, current, 0, r.LevelB, kRecordEnd, r.LevelB, kWhite);
    runtime().setActiveYAxis(panel, current, YAxis::Right);
    runtime().plotLine(panel, current, 0, r.LevelIo, kRecordEnd, r.LevelIo, kRed);
    runtime().setActiveYAxis(panel, current, YAxis::Left);

    const int traces = withBinary9 ? kBinaryTraces : kBinaryTraces - 1;
    for (int t = 0; t < traces; ++t) {
        const int plot = runtime().plotY(panel, kRecBinaryGraph, samples(r.Binary[size_t(t)]),
                                         kBinaryColours[t]);
        if (t == 0) plots->binary1 = plot;
    }
}

void clearRecordView(int panel) {
    runtime().deletePlot(panel, kRecCurrentGraph, kAllPlots, Redraw::Now);
    runtime().deletePlot(panel, kRecBinaryGraph, kAllPlots, Redraw::Now);
    for (int display : kRecValueDisplays) runtime().setValue(panel, display, 0);
    setRecordAxes(panel);
}

void placeRecordCursors(int panel, const RecordPlots& plots, int sample) {
    runtime().setCursorSample(panel, kRecCurrentGraph, 1, plots.imax, sample);
    runtime().setCursorSample(panel, kRecBinaryGraph, 1, plots.binary1, sample);
}

void showRecordValuesOn(int panel, const CriteriaRecord& r, int index) {
    if (index < 0 || index >= kRecordStorage) return;
    const size_t n = static_cast<size_t>(index);
    runtime().setValue(panel, kRecCurrent1, r.Current1[n]);
    runtime().setValue(panel, kRecCurrent2, r.Current2[n]);
    runtime().setValue(panel, kRecCurrent3, r.Current3[n]);
    runtime().setValue(panel, kRecImax, r.Imax[n]);
    runtime().setValue(panel, kRecIo, r.Io[n]);
    runtime().setValue(panel, kRecTime, index * kSamplePeriod);
}

int followCursor(int panel, int fromGraph, int toGraph, int toPlot) {
    int plot = 0, sample = -1;
    if (runtime().getCursorSample(panel, fromGraph, 1, &plot, &sample) < 0 || sample < 0) return -1;
    // Refused while the other graph has nothing plotted; the displays still follow.
    runtime().setCursorSample(panel, toGraph, 1, toPlot, sample);
    return sample;
}

void zoomRecordAxis(int panel, int zoomControl, YAxis axis) {
    const float z = static_cast<float>(runtime().getValue(panel, zoomControl));
    if (!(z > 0)) return;
    runtime().setActiveYAxis(panel, kRecCurrentGraph, axis);
    runtime().setAxisRange(panel, kRecCurrentGraph, axis == YAxis::Left ? Axis::Left : Axis::Right,
                           true, -10.0f / z, 100.0f / z);
}

void resetCriteriaPlotToStartup() {
    recordTitle = kNoRecordTitle;
    pickedRow = 0;
    CriteriaCursorIndex = 0;
    runtime().setLabel(criteriaPanel, kRecCurrentGraph, kNoRecordTitle);
    clearRecordView(criteriaPanel);
}

void PlotCriteriaRecord() {
    const auto panel = criteriaPanel.load();
    const CriteriaRecord record = criteriaRecord(RecordSlot);
    recordTitle = formatRecordTitle(cp1250ToUtf8(unit_name), pickedRow, record);
    runtime().setLabel(panel, kRecCurrentGraph, recordTitle);
    drawRecord(panel, record, true, &livePlots);
    CriteriaCursorIndex = kFirstShownSample;
    // The cursor lines stand at the sample whose values the displays show.
    placeRecordCursors(panel, livePlots, kFirstShownSample);
    ShowRecordValues();
    if (unitIdentity().variant == 4 && criteriaViews().liveTrajectoryLoaded())
        criteriaViews().drawLiveTrajectory();
}

void ResetCriteriaDisplays() {
    const auto panel = criteriaPanel.load();
    runtime().setLabel(panel, kRecCurrentGraph, kNoRecordTitle);
    criteriaViews().clearLiveTrajectory();
    clearRecordView(panel);
}

void ShowRecordValues() {
    showRecordValuesOn(criteriaPanel, criteriaRecord(RecordSlot), CriteriaCursorIndex);
}

int wartosc_IMAX(int panel, int control, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    CriteriaCursorIndex = followCursor(panel, control, kRecBinaryGraph, livePlots.binary1);
    ShowRecordValues();
    return 0;
}

int wartosc_BI(int panel, int control, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    CriteriaCursorIndex = followCursor(panel, control, kRecCurrentGraph, livePlots.imax);
    ShowRecordValues();
    return 0;
}

int skala_imax(int panel, int, UiEvent event, int, int) {
    if (event == UiEvent::ValueChanged) zoomRecordAxis(panel, kRecZoomImax, YAxis::Left);
    return 0;
}

int skala_io(int panel, int, UiEvent event, int, int) {
    if (event == UiEvent::ValueChanged) zoomRecordAxis(panel, kRecZoomIo, YAxis::Right);
    return 0;
}

}  // namespace wirak
