// The event register with a list that a long reading has filled: answers 6
// shown one after the other into the event panel's list, and the list saved as
// one block of an event file, new and appended to a file that already holds ten.
//   build/bin/bench_events
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "contract/feature.h"
#include "link/READER.h"
#include "platform/atomic_file.h"
#include "registers/event_file.h"
#include "registers/event_register.h"
#include "registers/events_feature.h"
#include "runtime/runtime.h"
#include "ui/event_panel.h"

using namespace wirak;
namespace fs = std::filesystem;

namespace {

uint8_t bcd(int v) {
    return static_cast<uint8_t>(v / 10 * 16 + v % 10);
}

void loadEventPanel() {
    if (eventPanelHandle > 0) runtime().discardPanel(eventPanelHandle);
    eventPanelHandle = runtime().loadPanel(eventsFeature().panels.at(0).definition());
}

// The answer 6 carrying event i, as the reader's handler finds it in the
// receive buffer; the unit's write position is always one ahead of the reader.
void receiveEvent(int i) {
    uint8_t* b = ASC1_receive_bufor;
    b[0] = 10;
    b[1] = 0x06;
    b[2] = static_cast<uint8_t>(EventReadIndex + 1);  // EventCount, one ahead
    b[3] = 1;                                         // a full ring, read all round
    const uint8_t time[6] = {bcd(i % 28 + 1),  0x11,       0x12, bcd(i / 3600 % 24),
                             bcd(i / 60 % 60), bcd(i % 60)};
    std::copy(time, time + 6, b + 4);
    b[10] = static_cast<uint8_t>(1 + i % 25);
    setResponseCursor(2);
}

// Shows `events` events (two list lines each) as the response thread does.
void fillList(int events) {
    EventPollingStopped = 0;
    EventReadStarted = 1;
    for (int i = 0; i < events; ++i) {
        receiveEvent(i);
        handleEventRecord();
    }
}

void BM_ShowEvents(benchmark::State& state) {
    const int events = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        loadEventPanel();
        state.ResumeTiming();
        fillList(events);
        benchmark::DoNotOptimize(runtime().listItemCount(eventPanelHandle, kEventList));
    }
    state.SetItemsProcessed(state.iterations() * events);
    state.counters["lines"] = runtime().listItemCount(eventPanelHandle, kEventList);
}
BENCHMARK(BM_ShowEvents)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

// What the save button does once the operator has chosen the file: the list
// read, the block assembled in Windows-1250 with CR LF and appended in one step
// (flushed to the disk). `blocksBefore` blocks of the same size are in the file.
void saveList(benchmark::State& state, int blocksBefore) {
    const int events = int(state.range(0));
    loadEventPanel();
    fillList(events);
    char pattern[] = "/tmp/wirak-bench-zdn-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string file = std::string(pattern) + "/181226.zdn";
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(file);
        for (int b = 0; b < blocksBefore; ++b)
            if (!appendFileAtomically(
                    file, eventFileBytes(eventFileBlock("Słup-12", eventListItems())), nullptr))
                state.SkipWithError("save failed");
        state.ResumeTiming();
        const std::string block = eventFileBytes(eventFileBlock("Słup-12", eventListItems()));
        if (!appendFileAtomically(file, block, nullptr)) state.SkipWithError("save failed");
        bytes = block.size();
    }
    state.counters["block_MB"] = double(bytes) / 1e6;
    state.counters["file_MB"] = double(fs::file_size(file)) / 1e6;
    fs::remove_all(pattern);
}

void BM_SaveToNewFile(benchmark::State& state) {
    saveList(state, 0);
}
BENCHMARK(BM_SaveToNewFile)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SaveAfterTenBlocks(benchmark::State& state) {
    saveList(state, 10);
}
BENCHMARK(BM_SaveAfterTenBlocks)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
