#pragma once
// The record of a criteria entry on the criteria panel: the current graph (IMAX
// and the levels I> and I>> on the left axis, Io and its level on the right), the
// nine binary traces below it on the same time axis, a cursor on each graph kept
// at the same sample, the six displays at that sample and the zoom of the current
// graph's two axes. The criteria file panel draws a record read from a file with
// the same functions (registers/criteria_file.h).

#include <atomic>
#include <string>

#include "platform/i18n.h"
#include "registers/criteria_register.h"
#include "runtime/graph_model.h"
#include "runtime/types.h"

namespace wirak {

// The title of the current graph while no record is shown.
inline constexpr const char* kNoRecordTitle = N_(" Zdarzenie nr. xxxx ");

// Colours of the record's traces (RRGGBB).
inline constexpr int kRed = 0xFF0000;
inline constexpr int kYellow = 0xFFFF00;
inline constexpr int kWhite = 0xFFFFFF;
inline constexpr int kDarkRed = 0x800000;
// Binary1 to Binary9.
inline constexpr int kBinaryColours[kBinaryTraces] = {
    kYellow, kDarkRed, kYellow, kDarkRed, kYellow, kDarkRed, kRed, kDarkRed, kYellow};

// The sample under the cursors of the criteria panel; negative: none.
// Written and read by the panel's callbacks and the poll step (user-interface thread).
extern std::atomic<int> CriteriaCursorIndex;

// The plots a panel's cursors follow each other on.
struct RecordPlots {
    std::atomic<int> imax{0};     // the Imax plot of the current graph
    std::atomic<int> binary1{0};  // the Binary1 plot of the binary graph
};

// " Wirak nr : [%s]. Zdarzenie nr %s " from the unit name and a list row's text.
std::string formatRecordTitle(const std::string& unitName, const std::string& rowText);
// The title of a record picked from a list row: the row's text made again from
// its position and the date the record keeps.
std::string formatRecordTitle(const std::string& unitName, int row, const CriteriaRecord& record);

// The title last formatted by PlotCriteriaRecord, kNoRecordTitle before the first
// (user-interface thread).
std::string criteriaRecordTitle();

// The list row an entry was picked from, which the record's title names; kept at
// the pick, because the selection may move while the record comes in
// (user-interface thread).
void rememberPickedRow(int row);

// Start-up: no record shown, the cursor index and the title at their start values.
void resetCriteriaPlotToStartup();

// Draws the record of RecordSlot with its title; called when a transfer completes.
void PlotCriteriaRecord();
// Clears the graphs, the title, the displays and the live trajectory view. Any thread.
void ResetCriteriaDisplays();
// The six displays at sample CriteriaCursorIndex of RecordSlot; nothing when negative.
void ShowRecordValues();

// ---- Shared with the criteria file panel (user-interface thread) ----

// Draws a record's traces and levels on a panel with the record view's controls;
// Binary9 only when `withBinary9`. Remembers the plots for the cursors.
void drawRecord(int panel, const CriteriaRecord& record, bool withBinary9, RecordPlots* plots);
// Deletes every plot of both graphs and sets the six displays to 0.
void clearRecordView(int panel);
// The six displays at a sample of the record; nothing for a negative index.
void showRecordValuesOn(int panel, const CriteriaRecord& record, int index);
// The sample a record shows first, and both graphs' cursors put on a sample.
inline constexpr int kFirstShownSample = 15;
void placeRecordCursors(int panel, const RecordPlots& plots, int sample);
// The sample of cursor 1 of `fromGraph`, with cursor 1 of `toGraph` moved there on
// `toPlot`; -1 when the cursor sits on no sample.
int followCursor(int panel, int fromGraph, int toGraph, int toPlot);
// Sets an axis of the current graph to -10/z .. 100/z, z from the zoom control.
void zoomRecordAxis(int panel, int zoomControl, YAxis axis);

// ---- Callbacks of the criteria panel ----
int wartosc_IMAX(int panel, int control, UiEvent event, int data1, int data2);
int wartosc_BI(int panel, int control, UiEvent event, int data1, int data2);
int skala_imax(int panel, int control, UiEvent event, int data1, int data2);
int skala_io(int panel, int control, UiEvent event, int data1, int data2);

}  // namespace wirak
