// Receive synchroniser throughput on valid answers mixed with line noise, and
// beside it zlib's crc32 over the same bytes, for scale. The line itself carries
// about 1.7 kB/s, so neither figure is a goal. The synchroniser runs with the
// link trace off (argument 0: one relaxed load per frame) and on into a sink that
// only counts (1: the cost of the tap itself, without formatting lines).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "link/READER.h"
#include "link/trace_tap.h"

using namespace wirak;

namespace {

std::vector<uint8_t> unitAnswer(uint8_t address, uint8_t code, size_t payload, std::mt19937& rng) {
    std::vector<uint8_t> body{static_cast<uint8_t>(payload + 1), address, code};
    for (size_t i = 0; i < payload; ++i) body.push_back(static_cast<uint8_t>(rng()));
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0L, body.data(), static_cast<uInt>(body.size())));
    std::vector<uint8_t> out{0xAA, 0x55, 0x03};
    out.insert(out.end(), body.begin(), body.end());
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(crc >> s));
    return out;
}

// About 1 MiB: answers of 10 to 200 payload bytes, each behind 0-40 noise bytes.
std::vector<uint8_t> lineStream() {
    std::mt19937 rng(7);
    std::vector<uint8_t> stream;
    while (stream.size() < (1u << 20)) {
        for (unsigned n = rng() % 41; n > 0; --n) stream.push_back(static_cast<uint8_t>(rng()));
        auto frame = unitAnswer(5, 0x0E, 10 + rng() % 191, rng);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

uint64_t tappedRecords = 0;  // benchmark thread only
void countRecord(const TraceRecord&) {
    ++tappedRecords;
}

void BM_SynchroniserMixedStream(benchmark::State& state) {
    const auto stream = lineStream();
    adres_urzadzenia = 5;
    setTraceSink(&countRecord);
    setTracing(state.range(0) != 0);
    tappedRecords = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        resetReceiver();  // the synchroniser starts in state 0
        for (size_t at = 0; at < stream.size(); at += 16) {
            const size_t n = std::min<size_t>(16, stream.size() - at);
            OutputABuffer(stream.data() + at, n);
            if (ASC1_odebrano_ramke == 1) {
                ++frames;
                ASC1_odebrano_ramke = 0;
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
    state.counters["traced"] =
        benchmark::Counter(static_cast<double>(tappedRecords), benchmark::Counter::kAvgIterations);
    setTracing(false);
    setTraceSink(nullptr);
}
BENCHMARK(BM_SynchroniserMixedStream)->Arg(0)->Arg(1);

void BM_Crc32Zlib(benchmark::State& state) {
    const auto stream = lineStream();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0L, stream.data(), static_cast<uInt>(stream.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_Crc32Zlib);

}  // namespace

BENCHMARK_MAIN();
