// The live oscillograph of a variant-4 unit drawn by the Qt frontend
// (offscreen), at its 0.1 s poll with four channels: the processor time of the
// whole program with the frontend's own redraw timer, then the time of one
// redraw of the oscillograph's graph (the change marks taken and the graph
// painted), measured frame by frame while the sweep runs.
//   build/bin/bench_oscillograph_qt                      (about 30 s)
//   OSC_BENCH_SECONDS=5 build/bin/bench_oscillograph_qt  a shorter run
#include <qcustomplot.h>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "bench/oscillograph_session.h"
#include "qt/graph_view.h"
#include "qt/panel_window.h"
#include "qt/qt_frontend.h"
#include "recorders/oscillograph_feature.h"
#include "recorders/oscillograph_sweep.h"
#include "ui/oscillograph_panel.h"

using namespace wirak;
using namespace wirak::bench;
using Clock = std::chrono::steady_clock;

namespace {

bool spin(const std::function<bool()>& until, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    while (!until()) {
        if (Clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Runs the Qt event loop for a while without spinning, as the desktop program does.
void runEventLoopFor(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_OscillographDrawnByQt(benchmark::State& state) {
    OscillographSession session;
    QtFrontend frontend(runtime());
    frontend.start();
    for (auto _ : state) {
        session.startProgram();
        spin([&] { return session.connected(); }, std::chrono::seconds(30));
        runtime().operatorPress(panelHandle, kMainOscillograph);
        spin([] { return oscillographPanel > 0 && OscSampleIndex.load() < 160; },
             std::chrono::seconds(30));

        // The program as an operator runs it: the frontend redraws on its own timer.
        const size_t blocks0 = session.blocks();
        const double cpu0 = cpuSeconds();
        const auto t0 = Clock::now();
        runEventLoopFor(std::chrono::seconds(benchSeconds()));
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        state.counters["cpu_percent"] = 100.0 * (cpuSeconds() - cpu0) / wall;
        state.counters["blocks_per_s"] = double(session.blocks() - blocks0) / wall;

        // One redraw, frame by frame at the frontend's rate.
        auto* graph = static_cast<GraphView*>(frontend.window(oscillographPanel)->view(kOscGraph));
        std::vector<double> ms;
        for (int frame = 0; frame < 150; ++frame) {
            runEventLoopFor(std::chrono::milliseconds(QtFrontend::kRedrawIntervalMs));
            const auto f0 = Clock::now();
            frontend.syncNow();
            graph->plot()->replot(QCustomPlot::rpImmediateRefresh);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - f0).count());
        }
        std::sort(ms.begin(), ms.end());
        double sum = 0;
        for (double m : ms) sum += m;
        state.SetIterationTime(wall);
        state.counters["redraw_ms_mean"] = sum / double(ms.size());
        state.counters["redraw_ms_p95"] = ms[ms.size() * 95 / 100];
        state.counters["redraw_ms_max"] = ms.back();

        runtime().operatorPress(oscillographPanel, kOscClose);
        runtime().operatorPress(panelHandle, kMainExit);
        spin([&] { return session.ended(); }, std::chrono::seconds(30));
        session.join();
    }
    frontend.shutdown();
}
BENCHMARK(BM_OscillographDrawnByQt)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setUpApplication();
    app.setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
