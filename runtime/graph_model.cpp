#include "runtime/graph_model.h"

#include <algorithm>

namespace wirak {

int addPlot(GraphState& graph, Plot plot) {
    plot.handle = graph.nextHandle++;
    plot.axis = graph.activeAxis;
    graph.plots.push_back(std::make_shared<const Plot>(std::move(plot)));
    ++graph.plotSerial;
    return graph.plots.back()->handle;
}

static void detachCursors(GraphState& graph, int handle) {
    for (GraphCursor& c : graph.cursors)
        if (handle == kAllPlots || c.plot == handle) c.plot = 0;
}

bool removePlot(GraphState& graph, int handle) {
    if (handle == kAllPlots) {
        graph.plots.clear();
    } else {
        auto it = std::find_if(graph.plots.begin(), graph.plots.end(),
                               [handle](const auto& p) { return p->handle == handle; });
        if (it == graph.plots.end()) return false;
        graph.plots.erase(it);
    }
    detachCursors(graph, handle);
    ++graph.plotSerial;
    return true;
}

const Plot* findPlot(const GraphState& graph, int handle) {
    for (const auto& p : graph.plots)
        if (p->handle == handle) return p.get();
    return nullptr;
}

bool extendPlot(GraphState& graph, int handle, const std::vector<double>& x,
                const std::vector<double>& y) {
    if (x.size() != y.size()) return false;
    auto it = std::find_if(graph.plots.begin(), graph.plots.end(),
                           [handle](const auto& p) { return p->handle == handle; });
    if (it == graph.plots.end() || (*it)->kind != PlotKind::Trace) return false;
    auto grown = std::make_shared<Plot>(**it);
    grown->x.insert(grown->x.end(), x.begin(), x.end());
    grown->y.insert(grown->y.end(), y.begin(), y.end());
    *it = std::move(grown);
    ++graph.plotSerial;
    return true;
}

static bool hasSamples(const Plot& p) {
    return (p.kind == PlotKind::Trace || p.kind == PlotKind::Curve || p.kind == PlotKind::Point) &&
           !p.x.empty();
}

bool placeCursor(GraphState& graph, int cursor, int plot, int sample) {
    if (cursor < 1 || cursor > graph.cursorCount) return false;
    const Plot* p = findPlot(graph, plot);
    if (p == nullptr || !hasSamples(*p)) return false;
    if (sample < 0 || sample >= static_cast<int>(p->x.size())) return false;
    GraphCursor& c = graph.cursors[cursor - 1];
    c.plot = plot;
    c.sample = sample;
    c.x = p->x[sample];
    c.y = p->y[sample];
    return true;
}

int defaultCursorPlot(const GraphState& graph, int cursor) {
    if (cursor >= 1 && cursor <= graph.cursorCount) {
        const Plot* p = findPlot(graph, graph.cursors[cursor - 1].plot);
        if (p != nullptr && hasSamples(*p)) return p->handle;
    }
    for (const auto& p : graph.plots)
        if (hasSamples(*p)) return p->handle;
    return 0;
}

}  // namespace wirak
