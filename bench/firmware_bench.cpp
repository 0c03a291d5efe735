// A firmware update of a whole 128 KiB image from 0xC00000 against a simulated
// unit, headless, as the operator starts it from the main panel; beside it the
// floor the line itself sets: every page keeps the radio keyed for its transmit
// time, waits for the unit's answer (its turnaround and its time on the air)
// and then pauses 200 ms; the steps around the pages (two link tests, two
// restarts with their pauses, the loader's half second) have a floor of their
// own, and the whole update's floor is both. When the unit heard each request
// of those steps is printed, so that a wait of the program's own shows.
// Then, once the unit is up again, the flash is compared with the same file,
// beside its own floor, and the
// texts the operator reads at the end of both are printed. The simulated unit
// puts its answers on the air as a real one does (Options::answerAirTime), so
// no figure can come out below its floor.
//
// The unit is a strict one that is deaf for 300 ms after a restart: an empty
// EnterBOOT gets an empty echo. One run on RS485, one on the radio.
//   build/bin/bench_firmware        (about nine minutes a line)
//   build/bin/bench_firmware --benchmark_filter=radio:1   (the radio only)
//   FIRMWARE_BENCH_PAGES=64 build/bin/bench_firmware ...  the first 64 pages only
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "bench/floors.h"
#include "engine/codes.h"
#include "engine/halfduplex.h"
#include "runtime/headless_frontend.h"
#include "runtime/runtime.h"
#include "shell/Wrakl_v01.h"
#include "sim/simulator.h"
#include "tests/support/intel_hex.h"
#include "ui/main_panel.h"

using namespace wirak;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t kStart = 0xC00000;
constexpr uint32_t kFullLength = 131072;
constexpr uint32_t kPage = 128;
constexpr uint32_t kLoaderWindow = 0x4000;  // 8 pages from here are never written
constexpr uint32_t kPagesSkipped = 8;

// The whole image, or the first FIRMWARE_BENCH_PAGES pages of it.
uint32_t imageLength() {
    const char* pages = std::getenv("FIRMWARE_BENCH_PAGES");
    const long n = pages ? std::atol(pages) : 0;
    return n > 0 && n * kPage < kFullLength ? static_cast<uint32_t>(n) * kPage : kFullLength;
}

// The pages a programming writes: all but those of the loader's window.
uint32_t pagesWritten(uint32_t length) {
    const uint32_t pages = length / kPage;
    return length > kLoaderWindow ? pages - kPagesSkipped : pages;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The page loop alone, from the requests the unit heard with this code: how
// many, and the time from the first to the last (each page's exchange and
// pause, the start of the operation and its end not counted).
std::pair<size_t, double> loopOf(const sim::Simulator& sim, uint8_t code) {
    Clock::time_point first{}, last{};
    size_t pages = 0;
    for (const auto& f : sim.receivedFrames()) {
        if (f.code != code) continue;
        if (pages++ == 0) first = f.at;
        last = f.at;
    }
    return {pages, pages > 1 ? seconds(last - first) : 0};
}

// When the unit heard the first and the last request with this code.
std::pair<Clock::time_point, Clock::time_point> spanOf(const sim::Simulator& sim, uint8_t code) {
    Clock::time_point first{}, last{};
    for (const auto& f : sim.receivedFrames()) {
        if (f.code != code) continue;
        if (first == Clock::time_point{}) first = f.at;
        last = f.at;
    }
    return {first, last};
}

// The requests of the fixed steps (all but the pages), when the unit heard each
// from the start of the update, so that a pause of the program's own shows.
void printFixedSteps(const sim::Simulator& sim, Clock::time_point t0, uint8_t pageCode) {
    double previous = 0;
    for (const auto& f : sim.receivedFrames()) {
        if (f.code == pageCode) continue;
        const double at = 1000 * seconds(f.at - t0);
        std::fprintf(stderr, "  fixed step: code 0x%02X at %10.1f ms (+%.1f)\n", f.code, at,
                     at - previous);
        previous = at;
    }
}

// The texts of the message boxes shown since `from`, one line each.
void printMessages(const HeadlessFrontend& hand, size_t from, const char* what) {
    const auto popups = hand.popups();
    for (size_t i = from; i < popups.size(); ++i) {
        if (popups[i].request.kind != PopupKind::Message) continue;
        std::string text = popups[i].request.text;
        for (char& c : text)
            if (c == '\n' || c == '\t') c = ' ';
        std::fprintf(stderr, "%s: [%s] %s\n", what, popups[i].request.title.c_str(), text.c_str());
    }
}

void BM_FullImageUpdate(benchmark::State& state) {
    const bool radio = state.range(0) == 1;
    char pattern[] = "/tmp/wirak-bench-fw-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    std::filesystem::create_directories(dir + "/run");
    ::setenv("WIRAK_PORT_DIR", dir.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    const std::string file = dir + "/full.h86";
    const uint32_t length = imageLength();
    const std::vector<uint8_t> image = test::testImage(length);
    test::writeTextFile(file, test::hexFileOf(kStart, image));

    sim::Options options;
    options.units = {{.number = 5, .variant = 4, .name = "Bench"}};
    options.line = radio ? sim::LineKind::radio : sim::LineKind::rs485;
    options.strictLoader = true;
    options.restartDeaf = std::chrono::milliseconds(300);
    options.answerAirTime = true;
    sim::Simulator sim(options);
    sim.start();
    sim.linkPort(7, dir);
    HeadlessFrontend hand(runtime());
    runtime().setFrontend(&hand);
    std::thread program([] { Wrakl_v01_main({7, 5}); });
    hand.waitUntil(
        [] { return panelHandle > 0 && runtime().getText(panelHandle, kMainName) == "Bench"; },
        std::chrono::seconds(30));

    for (auto _ : state) {
        sim.clearReceivedFrames();
        hand.queueAnswer({true, file});
        hand.queueAnswer({true, {}});  // "Tak" to the question before the update
        const size_t shownBefore = hand.popups().size();
        const uint32_t threadsBefore = engineStats().threadsStarted;
        const auto t0 = Clock::now();
        const long long press = hand.press("Wrakl_v01.firmware");
        runtime().waitForEvent(press, std::chrono::minutes(20));
        const auto t1 = Clock::now();
        const double total = seconds(t1 - t0);
        printMessages(hand, shownBefore, radio ? "radio update" : "rs485 update");

        const auto [pages, pageLoop] = loopOf(sim, kCmdFirmwareStep);
        const bench::LineFloor line(options);
        const double floorPerPage = bench::pageWriteFloorMs(line);
        state.SetIterationTime(total);
        state.counters["pages_written"] = double(pages);
        // Threads the engine started for the update's exchanges and answers.
        state.counters["threads_started"] = engineStats().threadsStarted - threadsBefore;
        state.counters["total_s"] = total;
        state.counters["page_loop_ms_per_page"] =
            pages > 1 ? 1000 * pageLoop / double(pages - 1) : 0;
        state.counters["floor_ms_per_page"] = floorPerPage;
        // The pages' floor, and the whole update's with its fixed steps.
        const double pagesFloor = double(pagesWritten(length)) * floorPerPage / 1000;
        const double totalFloor = pagesFloor + bench::updateFixedFloorMs(line) / 1000;
        state.counters["floor_pages_s"] = pagesFloor;
        state.counters["floor_total_s"] = totalFloor;
        state.counters["total_ratio"] = total / totalFloor;
        // Before the first page and after the last, beside their floors.
        const auto [firstPage, lastPage] = spanOf(sim, kCmdFirmwareStep);
        state.counters["lead_s"] = seconds(firstPage - t0);
        state.counters["lead_floor_s"] = bench::updateLeadFloorMs(line) / 1000;
        state.counters["tail_s"] = seconds(t1 - lastPage);
        state.counters["tail_floor_s"] = bench::updateTailFloorMs(line) / 1000;
        printFixedSteps(sim, t0, kCmdFirmwareStep);
        // Everything but the loader's window, which is never written.
        const std::vector<uint8_t> flash = sim.flash(0);
        bool holds = true;
        for (uint32_t i = 0; i < length; ++i)
            if ((i < 0x4000 || i >= 0x4400) && flash[i] != image[i]) holds = false;
        state.counters["flash_holds_image"] = holds ? 1 : 0;

        // The same file compared with the flash, once the unit has come up in its
        // new firmware: a comparison pressed the moment the update ends would
        // have its first requests lost while the unit is still restarting, and
        // measure that instead of itself.
        // The poll the update has started again is stopped first and its
        // exchange left to end, so that the comparison starts on an idle line.
        runtime().setTimerEnabled(panelHandle, kMainPollTimer, false);
        std::this_thread::sleep_for(options.restartDeaf + std::chrono::milliseconds(200));
        while (commandQueueCount() != 0 || executionThreadsRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sim.clearReceivedFrames();
        const size_t checkedFrom = hand.popups().size();
        hand.queueAnswer({true, file});
        const uint32_t threadsBeforeCompare = engineStats().threadsStarted;
        const auto c0 = Clock::now();
        runtime().waitForEvent(hand.press("Wrakl_v01.verifyFlash"), std::chrono::minutes(20));
        const auto c1 = Clock::now();
        const double verify = seconds(c1 - c0);
        const uint32_t compared = length / kPage;  // the loader's window is compared too
        const auto [comparedPages, compareLoop] = loopOf(sim, kCmdFirmwareBlock);
        state.counters["verify_s"] = verify;
        // More than the pages when a request had to go again (unanswered).
        state.counters["verify_requests"] = double(comparedPages);
        state.counters["verify_threads_started"] =
            engineStats().threadsStarted - threadsBeforeCompare;
        state.counters["verify_loop_ms_per_page"] =
            comparedPages > 1 ? 1000 * compareLoop / double(comparedPages - 1) : 0;
        state.counters["verify_ms_per_page"] = 1000 * verify / compared;
        state.counters["verify_floor_ms_per_page"] = bench::pageCompareFloorMs(line);
        state.counters["verify_floor_s"] = compared * bench::pageCompareFloorMs(line) / 1000;
        // Before the first page compared and after the last: the file read, the
        // wait for the queue, the verdict.
        const auto [firstCompared, lastCompared] = spanOf(sim, kCmdFirmwareBlock);
        state.counters["verify_lead_s"] = seconds(firstCompared - c0);
        state.counters["verify_tail_s"] = seconds(c1 - lastCompared);
        printMessages(hand, checkedFrom, radio ? "radio verification" : "rs485 verification");
    }
    hand.setAutoAnswerMessages(true);
    hand.press("Wrakl_v01.exit");
    program.join();
    // The next run starts the program again, with none of this run's panels.
    for (int panel : runtime().loadedPanels()) runtime().discardPanel(panel);
    panelHandle = -1;
    runtime().setFrontend(nullptr);
    sim.stop();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FullImageUpdate)
    ->ArgName("radio")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
