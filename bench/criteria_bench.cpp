// Criteria files and plots: what saving, reading back and drawing one record costs.

#include <benchmark/benchmark.h>

#include "platform/cp1250.h"
#include "registers/criteria_file_format.h"
#include "registers/criteria_plot.h"
#include "runtime/runtime.h"
#include "ui/criteria_panel.h"

using namespace wirak;

namespace {

CriteriaRecord benchRecord() {
    CriteriaRecord r;
    r.LevelA = 120.5f;
    r.LevelB = 400.25f;
    r.LevelIo = 4.0f;
    for (size_t n = 0; n < kRecordSamples; ++n) {
        r.Io[n] = 0.35f + 0.013f * float(n);
        r.Imax[n] = 52.7f + 3.1f * float(n);
        r.Current1[n] = r.Current2[n] = r.Current3[n] = 49.9f + float(n);
        r.PlaneX[n] = 64.0f - 0.6f * float(n);
        r.PlaneY[n] = 18.0f - 0.1f * float(n);
        for (auto& trace : r.Binary) trace[n] = int16_t(n % 2 ? 10 : 0);
    }
    return r;
}

const std::string kTitle =
    utf8ToCp1250(" Wirak nr : [Słup 12]. Zdarzenie nr  3. ->  16-12-26 03:26:00 ");

void BM_WriteCriteriaFile(benchmark::State& state) {
    const CriteriaRecord r = benchRecord();
    for (auto _ : state)
        benchmark::DoNotOptimize(formatCriteriaFile(fillCriteriaFileImage(r, kTitle, 4)));
}
BENCHMARK(BM_WriteCriteriaFile);

void BM_ReadCriteriaFile(benchmark::State& state) {
    const std::string text = formatCriteriaFile(fillCriteriaFileImage(benchRecord(), kTitle, 4));
    CriteriaFileImage image;
    std::string problem;
    for (auto _ : state) {
        parseCriteriaFile(text, kFileGroups, &image, &problem);
        benchmark::DoNotOptimize(readCriteriaFileImage(image));
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadCriteriaFile);

// The fourteen plots of a record onto the panel's two graphs, and cleared again.
void BM_PlotRecord(benchmark::State& state) {
    CriteriaPanelCallbacks none;
    const int panel = runtime().loadPanel(criteriaPanelDefinition(none));
    const CriteriaRecord r = benchRecord();
    RecordPlots plots;
    for (auto _ : state) {
        drawRecord(panel, r, true, &plots);
        clearRecordView(panel);
        runtime().takeChanges();
    }
    runtime().discardPanel(panel);
}
BENCHMARK(BM_PlotRecord);

}  // namespace

BENCHMARK_MAIN();
