// How fast the simulated unit answers, and what it costs while nobody talks.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <random>
#include <thread>

#include "sim/frame_client.h"
#include "sim/simulator.h"

using namespace wirak;

namespace {

double processCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

sim::Options benchOptions(int turnaroundUs) {
    sim::Options o;
    o.units = {{5, 4, "Bench"}};
    o.turnaround = std::chrono::microseconds(turnaroundUs);
    return o;
}

// From the request written to the last byte of the answer read, over the pty.
// The argument is the configured turnaround in microseconds.
void BM_StatusExchange(benchmark::State& state) {
    sim::Simulator sim(benchOptions(static_cast<int>(state.range(0))));
    sim.start();
    simtest::FrameClient client(sim.slavePath());
    for (auto _ : state) {
        auto a = client.exchange(5, 0x0e);
        if (!a) state.SkipWithError("no answer");
    }
}
BENCHMARK(BM_StatusExchange)->Arg(0)->Arg(3000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The largest answer: a criteria record block of 160 bytes.
void BM_RecordExchange(benchmark::State& state) {
    sim::Simulator sim(benchOptions(0));
    sim.start();
    simtest::FrameClient client(sim.slavePath());
    for (auto _ : state) {
        auto a = client.exchange(5, 0x0c, {3, 0});
        if (!a) state.SkipWithError("no answer");
    }
}
BENCHMARK(BM_RecordExchange)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Processor time the simulator takes per second of a quiet line (a client open,
// nothing sent). Reported as the counter cpu_ms_per_s.
void BM_QuietLineCpu(benchmark::State& state) {
    sim::Simulator sim(benchOptions(3000));
    sim.start();
    simtest::FrameClient client(sim.slavePath());
    double used = 0, seconds = 0;
    for (auto _ : state) {
        double before = processCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        used += processCpuSeconds() - before;
        seconds += 1;
    }
    state.counters["cpu_ms_per_s"] = used * 1000 / seconds;
}
BENCHMARK(BM_QuietLineCpu)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Processor time per second of a radio line whose squelch is kept open by a
// request for a missing unit every 0.5 s (the hiss of the reply windows).
void BM_RadioNoiseCpu(benchmark::State& state) {
    sim::Options o = benchOptions(3000);
    o.line = sim::LineKind::radio;
    sim::Simulator sim(o);
    sim.start();
    simtest::FrameClient client(sim.slavePath());
    double used = 0, seconds = 0;
    for (auto _ : state) {
        double before = processCpuSeconds();
        client.send(77, 0x0e);
        client.listen(std::chrono::milliseconds(500));
        client.send(77, 0x0e);
        client.listen(std::chrono::milliseconds(500));
        used += processCpuSeconds() - before;
        seconds += 1;
    }
    state.counters["cpu_ms_per_s"] = used * 1000 / seconds;
}
BENCHMARK(BM_RadioNoiseCpu)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The unit's receiver over line noise with a frame now and then.
void BM_ReceiverThroughput(benchmark::State& state) {
    std::mt19937 gen(1);
    std::uniform_int_distribution<int> byte(0, 255);
    sim::Bytes input(64 * 1024);
    for (auto& b : input) b = static_cast<uint8_t>(byte(gen));
    sim::Bytes frame = sim::encodeRequest(5, 0x02, sim::Bytes(58, 7));
    for (size_t at = 0; at + frame.size() < input.size(); at += 1024)
        std::copy(frame.begin(), frame.end(), input.begin() + static_cast<long>(at));
    sim::RequestParser parser;
    size_t frames = 0;
    sim::TimePoint now{};
    for (auto _ : state) {
        for (size_t i = 0; i < input.size(); i += 16)
            parser.feed(std::span(input.data() + i, 16), now,
                        [&](sim::ReceiveOutcome o, const sim::Request&) {
                            frames += o == sim::ReceiveOutcome::frame;
                        });
    }
    benchmark::DoNotOptimize(frames);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_ReceiverThroughput);

}  // namespace

BENCHMARK_MAIN();
