#pragma once
// What a graph control holds: its plots, the ranges of its three axes and its
// cursors. Plain data with the operations on it; the run-time guards it with its
// lock and the frontends draw from copies of it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wirak {

enum class YAxis { Left, Right };
enum class Axis { X, Left, Right };

enum class PlotKind {
    Trace,  // points in x order (arrays and waveforms), drawn as a line or as marks
    Curve,  // x-y pairs in sample order (a path in the plane)
    Point,  // one mark
    Line,   // one segment between two points
    Text,   // a text anchored at a point
};

enum class PlotStyle { Line, Points, LineAndPoints };
enum class PointStyle { Dot, Circle, Square, Cross };

inline constexpr int kAllPlots = -1;  // deletePlot: every plot of the graph

// Whether deleting plots redraws the graph at once or leaves the old picture
// until the next change of the graph.
enum class Redraw { Now, Later };

struct Plot {
    int handle = 0;
    PlotKind kind = PlotKind::Trace;
    YAxis axis = YAxis::Left;
    int colour = 0xFFFFFF;
    PlotStyle style = PlotStyle::Line;
    PointStyle pointStyle = PointStyle::Circle;
    std::vector<double> x;  // the points; a line has two, a point and a text one
    std::vector<double> y;
    std::string text;  // Text: the text and its font ("" is the frontend's default)
    std::string font;
    int backColour = -1;  // Text: fill behind the text, -1 none
};

struct AxisRange {
    bool manual = false;  // false: the frontend fits the axis to its plots
    double minimum = 0;
    double maximum = 10;
};

// A named place on a y axis, drawn as its tick label in place of a number.
struct AxisLabel {
    double value = 0;
    std::string text;
};

// One line of a graph's legend: a signal's name (with its unit) in its colour.
struct LegendEntry {
    int colour = 0xFFFFFF;
    std::string text;
};

struct GraphCursor {
    double x = 0;
    double y = 0;
    int plot = 0;     // the plot the cursor sits on, 0 when none
    int sample = -1;  // its sample on that plot, -1 when none
};

struct GraphState {
    std::vector<std::shared_ptr<const Plot>>
        plots;  // in drawing order; a plot shared is never changed
    int nextHandle = 1;
    YAxis activeAxis = YAxis::Left;    // the axis that new plots use
    AxisRange axes[3];                 // indexed by Axis
    std::vector<AxisLabel> labels[3];  // by Axis: named ticks; empty: the axis shows numbers
    std::vector<LegendEntry> legend;   // empty: no legend
    int cursorCount = 0;
    GraphCursor cursors[2];
    int activeCursor = 1;     // 1 or 2
    uint64_t plotSerial = 0;  // raised by every change of the plots
};

// Adds the plot with the graph's next handle on the active axis; returns the handle.
int addPlot(GraphState& graph, Plot plot);

// Removes one plot (or kAllPlots). A cursor on a removed plot stays where it is
// and no longer belongs to a plot. Returns false for an unknown handle.
bool removePlot(GraphState& graph, int handle);

const Plot* findPlot(const GraphState& graph, int handle);

// Adds points at the end of a trace (a live signal that grows as it comes). The
// trace is made anew with the points added, so a copy taken before keeps the
// trace it had. False for an unknown handle, a plot that is not a trace, or
// points of unequal count.
bool extendPlot(GraphState& graph, int handle, const std::vector<double>& x,
                const std::vector<double>& y);

// Puts cursor (1-based) on a sample of a plot. False when the cursor, the plot
// or the sample does not exist.
bool placeCursor(GraphState& graph, int cursor, int plot, int sample);

// The plot a cursor moved by the operator without naming one lands on: the one
// it sits on, else the first plot with samples; 0 when the graph has none.
int defaultCursorPlot(const GraphState& graph, int cursor);

}  // namespace wirak
