// The run-time model without a frontend: what the program's threads pay for
// list rows and plots.

#include "bench/event_rows.h"
#include "runtime/runtime.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

using namespace wirak;
using wirak::bench::eventRow;

namespace {

PanelDef benchPanel() {
    PanelDef p;
    p.name = "bench";
    p.controls.push_back({.id = 1, .name = "list", .kind = ControlKind::ListBox});
    p.controls.push_back({.id = 2, .name = "graph", .kind = ControlKind::Graph});
    return p;
}

void BM_AppendColouredRows(benchmark::State& state) {
    const int rows = int(state.range(0));
    std::vector<std::string> texts;
    for (int i = 0; i < rows; ++i) texts.push_back(eventRow(i));
    for (auto _ : state) {
        state.PauseTiming();
        Runtime rt;
        int p = rt.loadPanel(benchPanel());
        state.ResumeTiming();
        for (const std::string& t : texts) rt.appendListItem(p, 1, t, 0);
        rt.setListIndex(p, 1, rows - 1);
        benchmark::DoNotOptimize(rt.listItemCount(p, 1));
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_AppendColouredRows)->Arg(100000)->Unit(benchmark::kMillisecond);

// One sweep of the four-channel oscillograph: the graph emptied and four
// traces of 160 points plotted, as ten blocks of 16 samples per channel.
void BM_PlotFourTracesOf160(benchmark::State& state) {
    Runtime rt;
    int p = rt.loadPanel(benchPanel());
    std::vector<int16_t> block(17);
    for (auto _ : state) {
        rt.deletePlot(p, 2, kAllPlots);
        for (int b = 0; b < 10; ++b)
            for (int ch = 0; ch < 4; ++ch) {
                for (int i = 0; i < 17; ++i) block[i] = int16_t((b * 16 + i) * (ch + 1));
                rt.plotWaveform(p, 2, std::span<const int16_t>(block), 1, 0, b * 16, 1,
                                0xFF0000 >> (ch * 4));
            }
        rt.takeChanges();
    }
    state.SetItemsProcessed(state.iterations() * 4 * 160);
}
BENCHMARK(BM_PlotFourTracesOf160)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
