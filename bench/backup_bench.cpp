// A fleet backup of three units on a radio line, their answers on the air as
// real ones are, against the same exchanges sent back to back: the requests the
// backup sent, taken from what the units received, queued one after another
// with nothing else (no poll tick, no file, no parsing). The ratio of the two
// is what the backup itself adds to the line's own time; three runs of each,
// alternated, with their minimum, median and maximum.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "backup/backup_run.h"
#include "engine/flags.h"
#include "engine/halfduplex.h"
#include "link/READER.h"
#include "link/RS_Radio.h"
#include "protocol/dispatch.h"
#include "runtime/headless_frontend.h"
#include "runtime/runtime.h"
#include "search/reply_wait.h"
#include "shell/Wrakl_v01.h"
#include "sim/simulator.h"

using namespace wirak;
using Clock = std::chrono::steady_clock;

namespace {

class Quiet : public BackupProgress {
  public:
    void unitBegins(int, int, int) override {}
    void step(const std::string&, const std::string&) override {}
    bool stopRequested() override { return false; }
};

struct Request {
    uint8_t address = 0, code = 0;
    std::vector<uint8_t> payload;
};

// The same requests, each waited for as the backup waits, one after another.
void replay(const std::vector<Request>& requests) {
    for (uint8_t code : {0x01, 0x0B, 0x06, 0x07, 0x0C})
        registerResponseHandler(code, ResponseHandler([] {}, needs(0), {}, WaitedAnswer::EndsWait));
    ReplyWaitMode = 1;
    for (const Request& r : requests) {
        adres_urzadzenia = r.address;
        for (uint8_t b : r.payload) appendValue(b);
        ReplyDone = 0;
        ReplyFailed = 0;
        LastCommandCode = r.code;
        if (QueueCommandEx(r.code, r.code, 1, kCommonRepeats, 300) != QueueResult::Queued) break;
        waitForReplyDone(10);
        ReplyDone = 0;
        waitForIdleLine(5);
    }
    ReplyWaitMode = 0;
}

double seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

void BM_BackupAgainstItsExchanges(benchmark::State& state) {
    char pattern[] = "/tmp/wirak-bench-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    std::filesystem::create_directories(dir + "/run");
    ::setenv("WIRAK_PORT_DIR", dir.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir + "/run").c_str(), 1);

    sim::Options options;
    options.line = sim::LineKind::radio;
    options.answerAirTime = true;
    options.units = {{.number = 5, .variant = 4, .name = "Bench"},
                     {.number = 77, .variant = 4, .name = "Siedem"},
                     {.number = 200, .variant = 3, .name = "Dwiescie"}};
    sim::Simulator sim(options);
    sim.start();
    sim.linkPort(7, dir);
    HeadlessFrontend hand(runtime());
    runtime().setFrontend(&hand);

    std::vector<double> backups, replays, ratios;
    size_t exchanges = 0;
    auto task = [&] {
        waitForIdleLine(20);
        for (int run = 0; run < 3; ++run) {
            sim.clearReceivedFrames();
            Quiet quiet;
            auto t0 = Clock::now();
            const BackupOutcome outcome = runBackup(dir + "/out", {5, 77, 200}, quiet);
            backups.push_back(seconds(t0));
            if (!outcome.whole()) std::fprintf(stderr, "bench_backup: a unit failed\n");
            std::vector<Request> requests;
            for (const auto& f : sim.receivedFrames())
                if (f.outcome == sim::ReceiveOutcome::frame)
                    requests.push_back({f.address, f.code, f.payload});
            exchanges = requests.size();
            t0 = Clock::now();
            replay(requests);
            replays.push_back(seconds(t0));
            ratios.push_back(backups.back() / replays.back());
        }
        return 0;
    };
    for (auto _ : state) {
        Wrakl_v01_main({7, 5, task});
        std::vector<double> b = backups, r = replays, q = ratios;
        std::sort(b.begin(), b.end());
        std::sort(r.begin(), r.end());
        std::sort(q.begin(), q.end());
        state.SetIterationTime(b[1]);
        state.counters["backup_min_s"] = b[0];
        state.counters["backup_median_s"] = b[1];
        state.counters["backup_max_s"] = b[2];
        state.counters["exchanges_min_s"] = r[0];
        state.counters["exchanges_median_s"] = r[1];
        state.counters["exchanges_max_s"] = r[2];
        state.counters["ratio_min"] = q[0];
        state.counters["ratio_median"] = q[1];
        state.counters["ratio_max"] = q[2];
        state.counters["exchanges"] = double(exchanges);
    }
    runtime().setFrontend(nullptr);
    sim.stop();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_BackupAgainstItsExchanges)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
