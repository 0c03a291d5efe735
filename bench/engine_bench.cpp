// The command engine's own cost per exchange: a status request to a unit behind
// a pseudo-terminal that answers the moment the frame arrives. The wall time of
// an exchange is the radio's keyed time (24 ms for the 19-byte frame) plus what
// the engine adds: the wake-up after keying, the hand-over to a response thread,
// the dispatch and the bookkeeping. CPU time is the whole process's. Each
// exchange is timed on its own, from the enqueue to the handler's call, so the
// median and the 99th percentile of the overhead show a tail that a mean hides.
//
// The argument is the link trace: 0 off (the tap is one relaxed load at each
// point), 1 on into the trace the panel reads, 2 on and written to a trace file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/codes.h"
#include "engine/flags.h"
#include "engine/halfduplex.h"
#include "engine/pty_peer.h"
#include "engine/timing.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "link/trace_tap.h"
#include "platform/event.h"
#include "protocol/dispatch.h"
#include "trace/link_trace.h"
#include "trace/trace_feature.h"

using namespace wirak;
using namespace wirak::test;

namespace {

constexpr uint8_t kUnit = 3;
constexpr int kPort = 9;

void BM_StatusExchange(benchmark::State& state) {
    PtyPeer peer(kPort);
    peer.setScript([](const SeenFrame&, size_t) {
        return std::vector<Reply>{{unitFrame(kUnit, kCmdStatus, Bytes{0, 0, 0x28}), 0, false}};
    });
    Event answered(EventReset::Auto);
    registerResponseHandler(kCmdStatus, [&] { answered.set(); });
    initEngine();
    setResponseDispatcher(&DispatchResponse);
    adres_urzadzenia = kUnit;
    if (!OpenCommPort(kPort)) {
        state.SkipWithError("the pseudo-terminal could not be opened as a port");
        return;
    }
    PortOpen = 1;
    LinkSuspended = 0;
    const std::string traceFile = "/tmp/wirak-bench-trace-" + std::to_string(::getpid()) + ".txt";
    installTraceSink();
    if (state.range(0) == 2) {
        std::string error;
        if (!startTraceFile(traceFile, &error)) {
            state.SkipWithError("the trace file could not be opened");
            return;
        }
    }
    setTracing(state.range(0) != 0);

    std::vector<double> overheadMs;
    overheadMs.reserve(static_cast<size_t>(state.max_iterations));
    const double keyedMs = transmitTimeMs(19);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto queued = std::chrono::steady_clock::now();
        if (QueueCommand(kCmdStatus, kCommonRepeats, 300) != QueueResult::Queued ||
            !answered.wait(10000)) {
            state.SkipWithError("the exchange did not complete");
            break;
        }
        const auto handled = std::chrono::steady_clock::now();
        overheadMs.push_back(std::chrono::duration<double, std::milli>(handled - queued).count() -
                             keyedMs);
    }
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double perExchange = wallMs / static_cast<double>(state.iterations());
    state.counters["keyed_ms"] = transmitTimeMs(19);
    state.counters["overhead_ms"] = perExchange - transmitTimeMs(19);
    if (!overheadMs.empty()) {
        std::sort(overheadMs.begin(), overheadMs.end());
        const auto at = [&](double q) {
            return overheadMs[std::min(
                overheadMs.size() - 1,
                static_cast<size_t>(q * static_cast<double>(overheadMs.size())))];
        };
        state.counters["overhead_median_ms"] = at(0.5);
        state.counters["overhead_p99_ms"] = at(0.99);
        state.counters["overhead_max_ms"] = overheadMs.back();
        state.counters["over_2ms"] = static_cast<double>(
            overheadMs.end() - std::upper_bound(overheadMs.begin(), overheadMs.end(), 2.0));
    }

    state.counters["trace_lines"] = static_cast<double>(linkTrace().kept(-1, 1u << 30).size());
    setTracing(false);
    linkTrace().closeFile();
    linkTrace().clear();
    std::remove(traceFile.c_str());

    LinkSuspended = 1;
    shutdownEngine(30000);
    CloseCommPort();
    PortOpen = 0;
    shutdownEngine(30000);
}
BENCHMARK(BM_StatusExchange)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1000);

}  // namespace

BENCHMARK_MAIN();
