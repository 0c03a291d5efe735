// A full device search of numbers 0 to 255 against a simulated line with three
// units, as the operator starts it from the search panel: how long it takes
// (the progress dialog promises about three minutes), how long one number
// takes, and what the line carried, beside the floor the line sets for the
// exchanges the search made (the radio search probes some numbers more than
// once while it learns the line's level). The units put their answers on the
// air as real ones do. The radio search runs by default; the RS485 search of a
// clean bus, where every empty number is a silent exchange, with
//   build/bin/bench_search --benchmark_filter=Rs485     (about a minute and a half)
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/floors.h"
#include "engine/flags.h"
#include "runtime/headless_frontend.h"
#include "runtime/runtime.h"
#include "search/search_state.h"
#include "shell/Wrakl_v01.h"
#include "sim/simulator.h"
#include "ui/main_panel.h"
#include "ui/search_panel.h"

using namespace wirak;
using Clock = std::chrono::steady_clock;

namespace {

size_t framesWithCode(const sim::Simulator& sim, uint8_t code) {
    size_t n = 0;
    for (const auto& f : sim.receivedFrames()) n += f.code == code;
    return n;
}

// The floor of a whole search, in s: every probe the radio search sent (the
// first without the pause before it) or every empty number of the bus, and an
// identification answered at once for each unit.
double searchFloorSeconds(const sim::Options& options, size_t probes) {
    const bench::LineFloor line(options);
    double ms = 0;
    if (line.radio) {
        ms = double(probes) * bench::radioProbeFloorMs() - bench::kNumberPauseMs;
        for (const auto& u : options.units)
            ms += bench::radioIdentificationFloorMs(line, u.variant);
    } else {
        ms = double(256 - options.units.size()) * bench::rs485EmptyNumberFloorMs();
        for (const auto& u : options.units) ms += bench::rs485UnitFloorMs(line, u.variant);
    }
    return ms / 1000;
}

void fullSearch(benchmark::State& state, sim::LineKind line, const char* button) {
    char pattern[] = "/tmp/wirak-bench-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    std::filesystem::create_directories(dir + "/run");
    ::setenv("WIRAK_PORT_DIR", dir.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir + "/run").c_str(), 1);

    sim::Options options;
    options.line = line;
    options.answerAirTime = true;
    options.units = {{.number = 5, .variant = 4, .name = "Bench"},
                     {.number = 77, .variant = 3, .name = "Siedem"},
                     {.number = 200, .variant = 2, .name = "Dwiescie"}};
    sim::Simulator sim(options);
    sim.start();
    sim.linkPort(7, dir);
    HeadlessFrontend hand(runtime());
    runtime().setFrontend(&hand);
    std::thread program([] { Wrakl_v01_main({7, 5}); });
    hand.waitUntil(
        [] { return panelHandle > 0 && runtime().getText(panelHandle, kMainName) == "Bench"; },
        std::chrono::seconds(30));
    hand.press("Wrakl_v01.search");
    hand.waitUntil([] { return searchPanel > 0; });

    for (auto _ : state) {
        sim.clearReceivedFrames();
        const auto t0 = Clock::now();
        hand.press(std::string(kSearchPanelName) + button);
        hand.waitUntil([] { return !runtime().progressDialogs().empty(); });
        hand.waitUntil([] { return runtime().progressDialogs().empty() && ReplyWaitMode == 0; },
                       std::chrono::minutes(20));
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(seconds);
        state.counters["search_s"] = seconds;
        state.counters["per_number_ms"] = 1000.0 * seconds / 256;
        state.counters["promised_s"] = 180;
        state.counters["units_found"] = FoundCount.load();
        const size_t probes = framesWithCode(sim, 0x12) / 3;  // three transmissions each
        const double floor = searchFloorSeconds(options, probes);
        state.counters["floor_s"] = floor;
        state.counters["floor_per_number_ms"] = 1000.0 * floor / 256;
        state.counters["probes"] = double(probes);
        state.counters["identifications"] = double(framesWithCode(sim, 0x01));
    }
    hand.press("Szukaj.close");
    hand.waitIdle();
    hand.press("Wrakl_v01.exit");
    program.join();
    runtime().setFrontend(nullptr);
    sim.stop();
    std::filesystem::remove_all(dir);
}

void BM_FullRadioSearch(benchmark::State& state) {
    fullSearch(state, sim::LineKind::radio, ".radio");
}
BENCHMARK(BM_FullRadioSearch)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_FullRs485Search(benchmark::State& state) {
    fullSearch(state, sim::LineKind::rs485, ".rs485");
}
BENCHMARK(BM_FullRs485Search)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    // The radio search unless a filter asks for another.
    std::vector<char*> args(argv, argv + argc);
    std::string radioOnly = "--benchmark_filter=Radio";
    bool filtered = false;
    for (int i = 1; i < argc; ++i)
        filtered |= std::string(argv[i]).rfind("--benchmark_filter", 0) == 0;
    if (!filtered) args.push_back(radioOnly.data());
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
