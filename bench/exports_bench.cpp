// The exports: what one COMTRADE pair, one CSV table of a full event ring and one
// settings comparison cost.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "registers/comtrade.h"
#include "registers/criteria_register.h"
#include "registers/event_file.h"
#include "settings/settings_compare.h"
#include "settings/settings_file.h"

using namespace wirak;

namespace {

CriteriaRecord benchRecord() {
    CriteriaRecord r;
    for (int n = 0; n < kRecordSamples; ++n) {
        const uint16_t w[8] = {uint16_t(150 * n),
                               uint16_t(2000 + 613 * n),
                               uint16_t((n * 37) & 0x04FF),
                               uint16_t(100 + 97 * n),
                               uint16_t(200 + 31 * n),
                               uint16_t(300 + 2 * n),
                               uint16_t(int16_t(321 * n - 16000)),
                               uint16_t(int16_t(300 - 5 * n))};
        storeRecordSample(r, n, w, 4, 40.0f);
    }
    return r;
}

ComtradeRecord benchComtrade(const CriteriaRecord& r) {
    ComtradeRecord c;
    c.stationName = "Słup 12";
    c.deviceId = "Wirak nr 5";
    c.variant = 4;
    c.ctRatio = 40.0f;
    c.samples = samplesFromWords(r);
    return c;
}

void BM_ComtradeAscii(benchmark::State& state) {
    const ComtradeRecord c = benchComtrade(benchRecord());
    for (auto _ : state) benchmark::DoNotOptimize(writeComtrade(c, {ComtradeFormat::Ascii, 1999}));
}
BENCHMARK(BM_ComtradeAscii);

void BM_ComtradeBinary(benchmark::State& state) {
    const ComtradeRecord c = benchComtrade(benchRecord());
    for (auto _ : state) benchmark::DoNotOptimize(writeComtrade(c, {ComtradeFormat::Binary, 2013}));
}
BENCHMARK(BM_ComtradeBinary);

void BM_CountsRecoveredFromFileValues(benchmark::State& state) {
    const CriteriaRecord r = benchRecord();
    std::array<ComtradeSample, kRecordSamples> samples{};
    for (auto _ : state) benchmark::DoNotOptimize(samplesFromValues(r, 4, 40.0f, &samples));
}
BENCHMARK(BM_CountsRecoveredFromFileValues);

// A full ring of 256 events, two list items each.
void BM_EventCsvOfAFullRing(benchmark::State& state) {
    std::vector<std::string> items;
    std::vector<uint8_t> codes;
    for (int i = 0; i < 256; ++i) {
        char time[64];
        std::snprintf(time, sizeof time,
                      "\x1b"
                      "fg00FF00 %02d-12-26 %02d:%02d:%02d ",
                      1 + i % 28, i % 24, i % 60, (i * 7) % 60);
        items.push_back(time);
        items.push_back(
            "\x1b"
            "fgFFFFFF Stan Rozłacznika - prawidłowy");
        codes.push_back(19);
    }
    for (auto _ : state) benchmark::DoNotOptimize(eventCsv(items, codes));
}
BENCHMARK(BM_EventCsvOfAFullRing);

void BM_CompareTwoSettingsFiles(benchmark::State& state) {
    float a[kSettingsSlots] = {}, b[kSettingsSlots] = {};
    for (int i = 0; i < kSettingsSlots; ++i) a[i] = b[i] = 0.25f * float(i);
    b[10] = 99.0f;
    for (auto _ : state) {
        const SettingsSheet left = sheetFromImage(a, "plik a.nst");
        const SettingsSheet right = sheetFromImage(b, "plik b.nst");
        benchmark::DoNotOptimize(comparisonPrintout(left, right, compareSettings(left, right)));
    }
}
BENCHMARK(BM_CompareTwoSettingsFiles);

}  // namespace

BENCHMARK_MAIN();
