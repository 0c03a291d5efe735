// The Qt frontend offscreen: a hundred thousand coloured rows appended and
// scrolled through in the list view, and the oscillograph's four traces of 160
// points replotted, as the redraw timer would at ten frames a second.

#include "bench/event_rows.h"
#include "qt/gallery_panel.h"
#include "qt/graph_view.h"
#include "qt/panel_window.h"
#include "qt/qt_frontend.h"

#include <qcustomplot.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace wirak;
using wirak::bench::eventRow;

namespace {

struct Fixture {
    Runtime rt;
    QtFrontend frontend{rt};
    int panel = 0;
    PanelWindow* window = nullptr;

    Fixture() {
        frontend.start();
        panel = rt.loadPanel(galleryPanel());
        rt.showPanel(panel);
        frontend.syncNow();
        window = frontend.window(panel);
    }
};

// Appending the rows in the program and one redraw tick bringing them into
// the view.
void BM_QtListAppend(benchmark::State& state) {
    const int rows = int(state.range(0));
    std::vector<std::string> texts;
    for (int i = 0; i < rows; ++i) texts.push_back(eventRow(i));
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<Fixture>();
        state.ResumeTiming();
        for (const std::string& t : texts) f->rt.appendListItem(f->panel, kGalleryEvents, t, 0);
        f->rt.setListIndex(f->panel, kGalleryEvents, rows - 1);
        f->frontend.syncNow();
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_QtListAppend)->Arg(100000)->Unit(benchmark::kMillisecond);

// Scrolling through those rows a page at a time, each page painted.
void BM_QtListScrollPage(benchmark::State& state) {
    const int rows = int(state.range(0));
    Fixture f;
    for (int i = 0; i < rows; ++i) f.rt.appendListItem(f.panel, kGalleryEvents, eventRow(i), 0);
    f.frontend.syncNow();
    auto* list = static_cast<QAbstractItemView*>(f.window->controlWidget(kGalleryEvents));
    QScrollBar* bar = list->verticalScrollBar();
    int v = 0;
    for (auto _ : state) {
        v = v + bar->pageStep() > bar->maximum() ? 0 : v + bar->pageStep();
        bar->setValue(v);
        benchmark::DoNotOptimize(list->viewport()->grab());  // really painted
    }
    state.counters["rows_per_page"] = bar->pageStep();
}
BENCHMARK(BM_QtListScrollPage)->Arg(100000)->Unit(benchmark::kMicrosecond);

// One frame of the live oscillograph: the program replots its four channels of
// 160 samples (ten blocks each) and the frontend redraws the graph.
void BM_QtPlotFrameFourTracesOf160(benchmark::State& state) {
    Fixture f;
    auto* graph = static_cast<GraphView*>(f.window->view(kGalleryGraph));
    f.rt.setAxisRange(f.panel, kGalleryGraph, Axis::X, true, 0, 160);
    f.rt.setAxisRange(f.panel, kGalleryGraph, Axis::Left, true, -700, 700);
    std::vector<int16_t> block(17);
    int frame = 0;
    for (auto _ : state) {
        f.rt.deletePlot(f.panel, kGalleryGraph, kAllPlots);
        for (int b = 0; b < 10; ++b)
            for (int ch = 0; ch < 4; ++ch) {
                for (int i = 0; i < 17; ++i)
                    block[i] = int16_t(600 * std::sin((b * 16 + i + frame) * 0.1 + ch));
                f.rt.plotWaveform(f.panel, kGalleryGraph, std::span<const int16_t>(block), 1, 0,
                                  b * 16, 1, 0xFF0000 >> (ch * 4));
            }
        f.frontend.syncNow();
        graph->plot()->replot(QCustomPlot::rpImmediateRefresh);
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * 4 * 160);
}
BENCHMARK(BM_QtPlotFrameFourTracesOf160)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setUpApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
