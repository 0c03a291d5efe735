// The program against a simulated unit, headless: the time from start-up to the
// first request the unit hears (beside its floor, the open's own pause) and to
// the first settings shown, and the processor time and resident memory of a
// connected program that only polls the unit's status for a minute. The
// simulator runs in the same process: its thread's processor time is not the
// program's and is taken off. Every repetition starts the program afresh, with
// none of the last run's panels.
//   build/bin/bench_shell                        (about 70 s)
//   SHELL_IDLE_SECONDS=10 build/bin/bench_shell  a shorter idle run
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/floors.h"
#include "engine/flags.h"
#include "runtime/headless_frontend.h"
#include "runtime/runtime.h"
#include "shell/Wrakl_v01.h"
#include "sim/simulator.h"
#include "ui/main_panel.h"

using namespace wirak;
using Clock = std::chrono::steady_clock;

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double simSeconds(const sim::Simulator& sim) {
    return std::chrono::duration<double>(sim.processorTime()).count();
}

// VmRSS of this process in KiB.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(4096, '\n');
    }
    return -1;
}

void BM_StartUpAndIdlePolling(benchmark::State& state) {
    char pattern[] = "/tmp/wirak-bench-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    std::filesystem::create_directories(dir + "/run");
    ::setenv("WIRAK_PORT_DIR", dir.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    const char* idleEnv = std::getenv("SHELL_IDLE_SECONDS");
    const int idleSeconds = idleEnv ? std::atoi(idleEnv) : 60;

    sim::Options options;
    options.units = {{.number = 5, .variant = 4, .name = "Bench"}};
    sim::Simulator sim(options);
    sim.start();
    sim.linkPort(7, dir);
    HeadlessFrontend hand(runtime());
    runtime().setFrontend(&hand);

    for (auto _ : state) {
        sim.clearReceivedFrames();
        const auto t0 = Clock::now();
        std::thread program([] { Wrakl_v01_main({7, 5}); });
        hand.waitUntil(
            [] { return panelHandle > 0 && runtime().getText(panelHandle, kMainName) == "Bench"; },
            std::chrono::seconds(30));
        const double startUp = std::chrono::duration<double>(Clock::now() - t0).count();
        const auto frames = sim.receivedFrames();
        const double firstRequest =
            frames.empty() ? 0 : std::chrono::duration<double>(frames.front().at - t0).count();

        const double cpu0 = cpuSeconds() - simSeconds(sim);
        const auto idle0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        const double wall = std::chrono::duration<double>(Clock::now() - idle0).count();
        const double cpu = cpuSeconds() - simSeconds(sim) - cpu0;

        state.SetIterationTime(startUp);
        state.counters["first_request_ms"] = firstRequest * 1000;
        state.counters["first_request_floor_ms"] = bench::kStartUpFloorMs;
        state.counters["startup_ms"] = startUp * 1000;
        state.counters["idle_cpu_percent"] = 100.0 * cpu / wall;
        state.counters["rss_MiB"] = double(residentKiB()) / 1024.0;
        state.counters["requests_heard_by_unit"] = double(sim.receivedFrames().size());

        hand.press("Wrakl_v01.exit");
        program.join();
        // The next start is waited for by its own panels, not by these.
        for (int panel : runtime().loadedPanels()) runtime().discardPanel(panel);
        panelHandle = -1;
    }
    runtime().setFrontend(nullptr);
    sim.stop();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StartUpAndIdlePolling)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
