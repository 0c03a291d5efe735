// List boxes and graphs of the user-interface run-time.

#include "runtime/runtime.h"
#include "runtime/text.h"

#include <algorithm>
#include <optional>

namespace wirak {

// ---- List boxes ----

// Like the system's list boxes, a list that has rows always has a selected one.
static int fixSelection(int selected, int count) {
    // Must come before the clamp: with no rows its upper bound would be -1, below its lower bound
    // 0, and std::clamp is undefined for that.
    if (count == 0) return -1;
    // A negative selection becomes the first row and one past the end becomes the last: of 3 rows,
    // -1 gives 0 and 5 gives 2.
    return std::clamp(selected < 0 ? 0 : selected, 0, count - 1);
}

// The counts below have always read a panel that is not loaded as a control
// that is not there.
static int asMissingControl(int status) {
    // Counts and the other statuses pass through unchanged.
    return status == kUiBadPanel ? kUiBadControl : status;
}

// What the list operations apply to.
static constexpr ControlKind kList = ControlKind::ListBox;

// Index -1 or the row count appends; an index in between inserts before that row. The selection
// follows its row, and an empty list gets its first row selected.
int Runtime::insertListItem(int panel, int control, int index, std::string_view text, int value) {
    return withControl(panel, control, kindsOf({kList}), [&](Panel& p, Control& c) {
        ListState& list = c.list;
        int count = static_cast<int>(list.items.size());
        if (index < -1 || index > count) return kUiBadArgument;
        // The colour escape is parsed once, when the text is stored. The item keeps the full text
        // beside the colour and the offset where the visible part begins, which listRow cuts at
        // and listItemText ignores.
        ColourEscape escape = parseColourEscape(text);
        ListItem item{std::string(text), value, escape.colour, static_cast<uint32_t>(escape.shown)};
        uint32_t bits = kChangeItems;
        if (index == -1 || index == count) {
            list.items.push_back(std::move(item));  // appends keep the rows a view already has
        } else {
            // An insertion renumbers the rows behind it, so structureSerial grows here. An append
            // leaves both serials alone and shows only in the count that listShape returns.
            list.items.insert(list.items.begin() + index, std::move(item));
            ++list.structureSerial;
            // A selection at the insertion point moves too, because its row is pushed down: with
            // row 2 selected, an insertion at 2 makes it 3.
            if (list.selected >= index) ++list.selected;
        }
        // count was taken before the insertion, hence the + 1. For the first row of an empty list
        // this turns -1 into 0, and the value is then marked as changed along with the items.
        int selected = fixSelection(list.selected, count + 1);
        if (selected != list.selected) bits |= kChangeValue;
        list.selected = selected;
        markLocked(p, &c, bits);
        return kUiOk;
    });
}

int Runtime::appendListItem(int panel, int control, std::string_view text, int value) {
    return insertListItem(panel, control, -1, text, value);
}

// Swaps text, value and colour of one existing row. Unlike insertListItem it takes no -1 and no
// index equal to the count. Row numbers and selection stay, so contentSerial grows instead of
// structureSerial.
int Runtime::replaceListItem(int panel, int control, int index, std::string_view text, int value) {
    return withControl(panel, control, kindsOf({kList}), [&](Panel& p, Control& c) {
        ListState& list = c.list;
        if (index < 0 || index >= static_cast<int>(list.items.size())) return kUiBadArgument;
        ColourEscape escape = parseColourEscape(text);
        list.items[index] =
            ListItem{std::string(text), value, escape.colour, static_cast<uint32_t>(escape.shown)};
        ++list.contentSerial;
        markLocked(p, &c, kChangeItems);
        return kUiOk;
    });
}

// Deletes count rows from index on, or all the rest for a count of -1. A count past the end is cut
// to the rows there are; a start at or behind the last row's successor is refused, so an empty
// list gives kUiBadArgument.
int Runtime::deleteListItems(int panel, int control, int index, int count) {
    return withControl(panel, control, kindsOf({kList}), [&](Panel& p, Control& c) {
        ListState& list = c.list;
        int size = static_cast<int>(list.items.size());
        if (index < 0 || index >= size || count < -1) return kUiBadArgument;
        int end = count == -1 ? size : std::min(size, index + count);
        list.items.erase(list.items.begin() + index, list.items.begin() + end);
        ++list.structureSerial;
        // Rows behind the gap move up, and a deleted selection passes to the row that takes its
        // place. Deleting rows 1 and 2 of 5 (end is 3) turns selection 4 into 2 and selection 2
        // into 1.
        if (list.selected >= end)
            list.selected -= end - index;
        else if (list.selected >= index)
            list.selected = index;
        // Needed when the tail is deleted: removing rows 3 and 4 of 5 with row 4 selected leaves 3
        // from the step above, which becomes 2, the last row left. A list left empty gets -1.
        list.selected = fixSelection(list.selected, static_cast<int>(list.items.size()));
        markLocked(p, &c, kChangeItems | kChangeValue);
        return kUiOk;
    });
}

// Unlike deleteListItems this also succeeds on an empty list. The selection is set to -1 directly,
// the value fixSelection gives for no rows.
int Runtime::clearList(int panel, int control) {
    return withControl(panel, control, kindsOf({kList}), [this](Panel& p, Control& c) {
        c.list.items.clear();
        c.list.selected = -1;
        ++c.list.structureSerial;
        markLocked(p, &c, kChangeItems | kChangeValue);
        return kUiOk;
    });
}

int Runtime::listItemCount(int panel, int control) const {
    return asMissingControl(withControl(
        panel, control, kindsOf({kList}),
        [](const Panel&, const Control& c) { return static_cast<int>(c.list.items.size()); }));
}

// Works on a panel and control that the caller has already looked up, as setListIndex does through
// withControl. An index of -1 is refused, so a selection can't be taken away from a list that has
// rows. Selecting the current row again still marks a change.
int Runtime::setListSelectionLocked(Panel& p, Control& c, int index) {
    if (index < 0 || index >= static_cast<int>(c.list.items.size())) return kUiBadArgument;
    c.list.selected = index;
    markLocked(p, &c, kChangeValue);
    return kUiOk;
}

int Runtime::setListIndex(int panel, int control, int index) {
    return withControl(panel, control, kindsOf({kList}),
                       [&](Panel& p, Control& c) { return setListSelectionLocked(p, c, index); });
}

// -1 stands both for a list without rows and for a control that can't be read.
int Runtime::listIndex(int panel, int control) const {
    return readControl(panel, control, -1, [](const Control& c) { return c.list.selected; });
}

// Returns the text as it was stored, colour escape included; listRow gives the part that is shown.
// A row out of range reads as an empty text.
std::string Runtime::listItemText(int panel, int control, int index) const {
    return readControl(panel, control, std::string(), [index](const Control& c) {
        if (index < 0 || index >= static_cast<int>(c.list.items.size())) return std::string();
        return c.list.items[index].text;
    });
}

// A row out of range reads as 0, which a stored value may be as well; listItemCount tells the two
// apart.
int Runtime::listItemValue(int panel, int control, int index) const {
    return readControl(panel, control, 0, [index](const Control& c) {
        if (index < 0 || index >= static_cast<int>(c.list.items.size())) return 0;
        return c.list.items[index].value;
    });
}

// Count, selection and both serials come from one read, so they belong together. If only the count
// has grown and the serials are the same, rows were appended and the earlier ones are unchanged.
ListShape Runtime::listShape(int panel, int control) const {
    return readControl(panel, control, ListShape{}, [](const Control& c) {
        return ListShape{static_cast<int>(c.list.items.size()), c.list.selected,
                         c.list.structureSerial, c.list.contentSerial};
    });
}

ListRow Runtime::listRow(int panel, int control, int row) const {
    return readControl(panel, control, ListRow{}, [row](const Control& c) {
        if (row < 0 || row >= static_cast<int>(c.list.items.size())) return ListRow{};
        const ListItem& item = c.list.items[row];
        // shown must not exceed the length of the text, or substr throws. It was computed from
        // this same text when the row was stored, so text and offset have to be replaced together.
        return ListRow{item.text.substr(item.shown), item.colour};
    });
}

// ---- Graphs ----

// What the graph operations apply to.
static constexpr ControlKind kGraph = ControlKind::Graph;

// The common end of the plot calls: adds the plot to the graph and returns the handle that
// deletePlot, extendWaveform and setCursorSample take. The plot is passed by value so that its
// sample arrays can be moved into the graph.
int Runtime::addPlotTo(int panel, int control, Plot plot, const char* operation) {
    return withControl(
        panel, control, kindsOf({kGraph}),
        [&](Panel& p, Control& c) {
            int handle = addPlot(*c.graph, std::move(plot));
            markLocked(p, &c, kChangePlots);
            return handle;
        },
        operation);
}

// A trace of samples: x = start + i * step, y = raw * gain + offset. None for no samples.
template <typename T>
static std::optional<Plot> tracePlot(std::span<const T> y, double gain, double offset, double start,
                                     double step, int colour, PlotStyle style) {
    // No value at all, rather than an empty plot, lets addPlotOrRefuse tell refused samples from a
    // plot to add.
    if (y.empty()) return std::nullopt;
    Plot p;
    p.kind = PlotKind::Trace;
    p.colour = colour;
    p.style = style;
    p.x.resize(y.size());
    p.y.resize(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
        // Computed from the index instead of adding step each time, so rounding errors don't pile
        // up over long traces. With start 10 and step 0.5, sample 3 lies at 11.5; a raw 100 with
        // gain 0.5 and offset 2 becomes 52.
        p.x[i] = start + static_cast<double>(i) * step;
        p.y[i] = static_cast<double>(y[i]) * gain + offset;
    }
    return p;
}

// A path through x-y pairs in sample order. None when the arrays are empty or differ in length.
template <typename T>
static std::optional<Plot> curvePlot(std::span<const T> x, std::span<const T> y, int colour,
                                     PlotStyle style) {
    // An empty y needs no test of its own: beside a filled x it fails the length comparison.
    if (x.empty() || x.size() != y.size()) return std::nullopt;
    Plot p;
    p.kind = PlotKind::Curve;
    p.colour = colour;
    p.style = style;
    // assign converts each element, so float input is stored as double.
    p.x.assign(x.begin(), x.end());
    p.y.assign(y.begin(), y.end());
    return p;
}

int Runtime::addPlotOrRefuse(int panel, int control, std::optional<Plot> plot,
                             const char* operation) {
    // Unusable samples are refused before the panel and control are looked up. The operation name
    // goes along on both paths.
    if (!plot) return refused(kUiBadArgument, panel, control, nullptr, operation);
    return addPlotTo(panel, control, std::move(*plot), operation);
}

// Gain 1, offset 0, start 0 and step 1 make a trace of the plain samples: sample i lies at x = i
// with its own value as y.
int Runtime::plotY(int panel, int control, std::span<const float> y, int colour, PlotStyle style) {
    return addPlotOrRefuse(panel, control, tracePlot(y, 1, 0, 0, 1, colour, style));
}

int Runtime::plotY(int panel, int control, std::span<const double> y, int colour, PlotStyle style) {
    return addPlotOrRefuse(panel, control, tracePlot(y, 1, 0, 0, 1, colour, style));
}

int Runtime::plotY(int panel, int control, std::span<const int16_t> y, int colour,
                   PlotStyle style) {
    return addPlotOrRefuse(panel, control, tracePlot(y, 1, 0, 0, 1, colour, style));
}

int Runtime::plotXY(int panel, int control, std::span<const float> x, std::span<const float> y,
                    int colour, PlotStyle style) {
    return addPlotOrRefuse(panel, control, curvePlot(x, y, colour, style));
}

int Runtime::plotXY(int panel, int control, std::span<const double> x, std::span<const double> y,
                    int colour, PlotStyle style) {
    return addPlotOrRefuse(panel, control, curvePlot(x, y, colour, style));
}

int Runtime::plotWaveform(int panel, int control, std::span<const int16_t> y, double gain,
                          double offset, double start, double step, int colour, PlotStyle style) {
    return addPlotOrRefuse(panel, control, tracePlot(y, gain, offset, start, step, colour, style));
}

int Runtime::plotWaveform(int panel, int control, std::span<const float> y, double gain,
                          double offset, double start, double step, int colour, PlotStyle style) {
    return addPlotOrRefuse(panel, control, tracePlot(y, gain, offset, start, step, colour, style));
}

// Appends samples to an existing plot and keeps its handle. Only the step is passed, since the
// start follows from the last x already there; a plot without points has none and is refused, as
// are empty samples.
int Runtime::extendWaveform(int panel, int control, int plot, std::span<const int16_t> y,
                            double gain, double offset, double step) {
    return withControl(panel, control, kindsOf({kGraph}), [&](Panel& p, Control& c) {
        const Plot* trace = findPlot(*c.graph, plot);
        if (trace == nullptr || trace->x.empty() || y.empty()) return kUiBadArgument;
        std::vector<double> xs(y.size()), ys(y.size());
        for (std::size_t i = 0; i < y.size(); ++i) {
            // i + 1 puts the first new sample one step behind the last old one: after x = 9 with
            // step 1, three samples get 10, 11 and 12. The arrays are complete before extendPlot
            // changes the plot that trace points to.
            xs[i] = trace->x.back() + static_cast<double>(i + 1) * step;
            ys[i] = static_cast<double>(y[i]) * gain + offset;
        }
        if (!extendPlot(*c.graph, plot, xs, ys)) return kUiBadArgument;
        markLocked(p, &c, kChangePlots);
        return kUiOk;
    });
}

// A single point has nothing to connect, so the style is fixed to Points and the caller chooses
// only the marker.
int Runtime::plotPoint(int panel, int control, double x, double y, int colour, PointStyle style) {
    Plot p;
    p.kind = PlotKind::Point;
    p.colour = colour;
    p.style = PlotStyle::Points;
    p.pointStyle = style;
    p.x = {x};
    p.y = {y};
    return addPlotTo(panel, control, std::move(p));
}

// A segment held as two x-y pairs; the line style stays at the default of Plot.
int Runtime::plotLine(int panel, int control, double x1, double y1, double x2, double y2,
                      int colour) {
    Plot p;
    p.kind = PlotKind::Line;
    p.colour = colour;
    p.x = {x1, x2};
    p.y = {y1, y2};
    return addPlotTo(panel, control, std::move(p));
}

int Runtime::plotText(int panel, int control, double x, double y, std::string_view text,
                      std::string_view font, int colour, int backColour) {
    Plot p;
    p.kind = PlotKind::Text;
    p.colour = colour;
    p.x = {x};
    p.y = {y};
    p.text = text;
    p.font = font;
    p.backColour = backColour;
    return addPlotTo(panel, control, std::move(p));
}

// An unknown plot handle gives kUiBadArgument. The plot is gone from the graph's data at once
// whatever redraw says; only the change mark depends on it.
int Runtime::deletePlot(int panel, int control, int plot, Redraw redraw) {
    return withControl(panel, control, kindsOf({kGraph}), [&](Panel& p, Control& c) {
        if (!removePlot(*c.graph, plot)) return kUiBadArgument;
        // A later redraw leaves the old picture until the graph changes again.
        if (redraw == Redraw::Now) markLocked(p, &c, kChangePlots | kChangeGraph);
        return kUiOk;
    });
}

int Runtime::plotCount(int panel, int control) const {
    return asMissingControl(withControl(
        panel, control, kindsOf({kGraph}),
        [](const Panel&, const Control& c) { return static_cast<int>(c.graph->plots.size()); }));
}

// Right is accepted only where the control's definition has a right axis, as in setAxisRange and
// setAxisLabels. Unlike those, this call marks no change.
int Runtime::setActiveYAxis(int panel, int control, YAxis axis) {
    return withControl(panel, control, kindsOf({kGraph}), [&](Panel&, Control& c) {
        if (axis == YAxis::Right && !c.def.rightAxis) return kUiBadArgument;
        c.graph->activeAxis = axis;
        return kUiOk;
    });
}

int Runtime::setAxisRange(int panel, int control, Axis axis, bool manual, double minimum,
                          double maximum) {
    return withControl(panel, control, kindsOf({kGraph}), [&](Panel& p, Control& c) {
        if (axis == Axis::Right && !c.def.rightAxis) return kUiBadArgument;
        // Written as a negated comparison so that NaN limits are refused too, along with equal and
        // reversed ones. Limits are ignored when the axis goes to automatic, and the stored ones
        // stay.
        if (manual && !(minimum < maximum)) return kUiBadArgument;
        AxisRange& range = c.graph->axes[static_cast<int>(axis)];
        range.manual = manual;
        if (manual) {
            range.minimum = minimum;
            range.maximum = maximum;
        }
        markLocked(p, &c, kChangeGraph);
        return kUiOk;
    });
}

// Replaces all labels of the axis; an empty vector removes them.
int Runtime::setAxisLabels(int panel, int control, Axis axis, std::vector<AxisLabel> labels) {
    return withControl(panel, control, kindsOf({kGraph}), [&](Panel& p, Control& c) {
        if (axis == Axis::Right && !c.def.rightAxis) return kUiBadArgument;
        c.graph->labels[static_cast<int>(axis)] = std::move(labels);
        markLocked(p, &c, kChangeGraph);
        return kUiOk;
    });
}

int Runtime::setGraphLegend(int panel, int control, std::vector<LegendEntry> legend) {
    return withControl(panel, control, kindsOf({kGraph}), [&](Panel& p, Control& c) {
        c.graph->legend = std::move(legend);
        markLocked(p, &c, kChangeGraph);
        return kUiOk;
    });
}

// Each output may be null when it isn't wanted. On a failed lookup none of them is written, so
// callers have to check the status first.
int Runtime::getAxisRange(int panel, int control, Axis axis, bool* manual, double* minimum,
                          double* maximum) const {
    return withControl(panel, control, kindsOf({kGraph}), [&](const Panel&, const Control& c) {
        const AxisRange& range = c.graph->axes[static_cast<int>(axis)];
        if (manual != nullptr) *manual = range.manual;
        if (minimum != nullptr) *minimum = range.minimum;
        if (maximum != nullptr) *maximum = range.maximum;
        return kUiOk;
    });
}

// placeCursor decides whether cursor, plot and sample fit together; when it refuses, no change is
// marked.
int Runtime::setCursorSample(int panel, int control, int cursor, int plot, int sample) {
    return withControl(panel, control, kindsOf({kGraph}), [&](Panel& p, Control& c) {
        if (!placeCursor(*c.graph, cursor, plot, sample)) return kUiBadArgument;
        markLocked(p, &c, kChangeGraph);
        return kUiOk;
    });
}

int Runtime::getCursorSample(int panel, int control, int cursor, int* plot, int* sample) const {
    return withControl(panel, control, kindsOf({kGraph}), [&](const Panel&, const Control& c) {
        if (cursor < 1 || cursor > c.graph->cursorCount) return kUiBadArgument;
        // Cursors are numbered from 1 for callers but stored from 0, so the range check above has
        // to come first.
        const GraphCursor& gc = c.graph->cursors[cursor - 1];
        if (plot != nullptr) *plot = gc.plot;
        if (sample != nullptr) *sample = gc.sample;
        return kUiOk;
    });
}

// Gives the cursor's stored coordinates, where getCursorSample gives its plot and sample. Both
// outputs may be null.
int Runtime::getCursorPosition(int panel, int control, int cursor, double* x, double* y) const {
    return withControl(panel, control, kindsOf({kGraph}), [&](const Panel&, const Control& c) {
        if (cursor < 1 || cursor > c.graph->cursorCount) return kUiBadArgument;
        const GraphCursor& gc = c.graph->cursors[cursor - 1];
        if (x != nullptr) *x = gc.x;
        if (y != nullptr) *y = gc.y;
        return kUiOk;
    });
}

int Runtime::setActiveCursor(int panel, int control, int cursor) {
    return withControl(panel, control, kindsOf({kGraph}), [&](Panel& p, Control& c) {
        if (cursor < 1 || cursor > c.graph->cursorCount) return kUiBadArgument;
        c.graph->activeCursor = cursor;
        markLocked(p, &c, kChangeGraph);
        return kUiOk;
    });
}

int Runtime::activeCursor(int panel, int control) const {
    return asMissingControl(
        withControl(panel, control, kindsOf({kGraph}), [](const Panel&, const Control& c) {
            // A graph without cursors has no active one, so the stored number isn't handed out.
            return c.graph->cursorCount == 0 ? kUiBadArgument : c.graph->activeCursor;
        }));
}

// Returns a copy of the whole state, so the caller can go through plots and axes while the graph
// changes. The copy includes the sample arrays and costs accordingly.
std::optional<GraphState> Runtime::graphSnapshot(int panel, int control) const {
    return readControl(panel, control, std::optional<GraphState>(),
                       [](const Control& c) -> std::optional<GraphState> {
                           // readControl is given no control kind, so a control without a graph
                           // can get here and must not be dereferenced.
                           if (!c.graph) return std::nullopt;
                           return *c.graph;
                       });
}

}  // namespace wirak
