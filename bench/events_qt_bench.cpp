// The event panel drawn by the Qt frontend (offscreen) with a list that a long
// reading has filled: the whole list brought into the view, one new event at
// the end followed and painted, and a page scrolled and painted.
//   build/bin/bench_events_qt
#include <benchmark/benchmark.h>

#include <memory>

// The program's headers before Qt's, whose "slots" is a macro.
#include "contract/feature.h"
#include "link/READER.h"
#include "registers/event_register.h"
#include "registers/events_feature.h"
#include "runtime/runtime.h"
#include "ui/event_panel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QScrollBar>

#include "qt/panel_window.h"
#include "qt/qt_frontend.h"

using namespace wirak;

namespace {

uint8_t bcd(int v) {
    return static_cast<uint8_t>(v / 10 * 16 + v % 10);
}

// The answer 6 carrying event i, handled as the response thread does.
void showEvent(int i) {
    uint8_t* b = ASC1_receive_bufor;
    b[0] = 10;
    b[1] = 0x06;
    b[2] = static_cast<uint8_t>(EventReadIndex + 1);
    b[3] = 1;  // a full ring, read all round
    const uint8_t time[6] = {bcd(i % 28 + 1),  0x11,       0x12, bcd(i / 3600 % 24),
                             bcd(i / 60 % 60), bcd(i % 60)};
    std::copy(time, time + 6, b + 4);
    b[10] = static_cast<uint8_t>(i % 7 == 0 ? 107 : 1 + i % 25);
    setResponseCursor(2);
    handleEventRecord();
}

struct Fixture {
    QtFrontend frontend{runtime()};
    QAbstractItemView* list = nullptr;

    explicit Fixture(int events) {
        frontend.start();
        eventPanelHandle = runtime().loadPanel(eventsFeature().panels.at(0).definition());
        runtime().showPanel(eventPanelHandle);
        frontend.syncNow();
        list = static_cast<QAbstractItemView*>(
            frontend.window(eventPanelHandle)->controlWidget(kEventList));
        EventPollingStopped = 0;
        EventReadStarted = 1;
        for (int i = 0; i < events; ++i) showEvent(i);
        frontend.syncNow();
    }
    ~Fixture() {
        frontend.shutdown();
        runtime().discardPanel(eventPanelHandle);
    }
};

// The events shown by the program and one redraw tick bringing them into view.
void BM_QtFillEventList(benchmark::State& state) {
    const int events = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<Fixture>(0);
        state.ResumeTiming();
        for (int i = 0; i < events; ++i) showEvent(i);
        f->frontend.syncNow();
        benchmark::DoNotOptimize(f->list->viewport()->grab());
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * events);
}
BENCHMARK(BM_QtFillEventList)->Arg(50000)->Unit(benchmark::kMillisecond);

// Live reading at the end of a long list: one more event, the redraw tick, the
// newest line scrolled into view and painted.
void BM_QtFollowNewEvent(benchmark::State& state) {
    Fixture f(int(state.range(0)));
    int i = int(state.range(0));
    for (auto _ : state) {
        showEvent(i++);
        f.frontend.syncNow();
        benchmark::DoNotOptimize(f.list->viewport()->grab());
    }
    state.counters["lines"] = f.list->model()->rowCount();
}
BENCHMARK(BM_QtFollowNewEvent)->Arg(50000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The operator scrolling through the list a page at a time, each page painted.
void BM_QtScrollEventList(benchmark::State& state) {
    Fixture f(int(state.range(0)));
    QScrollBar* bar = f.list->verticalScrollBar();
    int v = 0;
    for (auto _ : state) {
        v = v + bar->pageStep() > bar->maximum() ? 0 : v + bar->pageStep();
        bar->setValue(v);
        benchmark::DoNotOptimize(f.list->viewport()->grab());
    }
    state.counters["rows_per_page"] = bar->pageStep();
}
BENCHMARK(BM_QtScrollEventList)->Arg(100000)->Unit(benchmark::kMicrosecond);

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
