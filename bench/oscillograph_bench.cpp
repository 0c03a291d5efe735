// The live oscillograph of a variant-4 unit at its 0.1 s poll, four channels of
// 16-sample blocks, without a screen: the processor time the program spends
// and how fast the sweep advances.
//   build/bin/bench_oscillograph                         (about 25 s)
//   OSC_BENCH_SECONDS=5 build/bin/bench_oscillograph     a shorter run
#include <benchmark/benchmark.h>

#include "bench/oscillograph_session.h"
#include "recorders/oscillograph_sweep.h"
#include "runtime/headless_frontend.h"

using namespace wirak;
using namespace wirak::bench;
using Clock = std::chrono::steady_clock;

namespace {

void BM_OscillographLiveHeadless(benchmark::State& state) {
    OscillographSession session;
    HeadlessFrontend hand(runtime());
    runtime().setFrontend(&hand);
    for (auto _ : state) {
        session.startProgram();
        hand.waitUntil([&] { return session.connected(); }, std::chrono::seconds(30));
        hand.press("Wrakl_v01.oscillograph");
        hand.waitUntil([] { return OscSampleIndex.load() < 160; }, std::chrono::seconds(30));

        const size_t blocks0 = session.blocks();
        const double cpu0 = cpuSeconds();
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(benchSeconds()));
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = 100.0 * (cpuSeconds() - cpu0) / wall;
        state.counters["blocks_per_s"] = double(session.blocks() - blocks0) / wall;
        state.counters["samples_per_s"] = 16.0 * double(session.blocks() - blocks0) / wall;

        hand.press("Oscylograf.close");
        hand.press("Wrakl_v01.exit");
        session.join();
    }
    runtime().setFrontend(nullptr);
}
BENCHMARK(BM_OscillographLiveHeadless)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
