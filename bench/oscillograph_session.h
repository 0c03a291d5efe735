#pragma once
// The program against a simulated variant-4 unit with the oscillograph open:
// what both oscillograph benchmarks share (temporary port folder, the unit, the
// program's thread, the processor time of this process).

#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "engine/codes.h"
#include "runtime/runtime.h"
#include "shell/Wrakl_v01.h"
#include "sim/simulator.h"
#include "ui/main_panel.h"

namespace wirak::bench {

inline double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// OSC_BENCH_SECONDS, or 20.
inline int benchSeconds() {
    const char* s = std::getenv("OSC_BENCH_SECONDS");
    return s ? std::max(1, std::atoi(s)) : 20;
}

class OscillographSession {
  public:
    OscillographSession() {
        char pattern[] = "/tmp/wirak-oscbench-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        std::filesystem::create_directories(dir_ + "/run");
        ::setenv("WIRAK_PORT_DIR", dir_.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
        sim::Options options;
        options.units = {{.number = 5, .variant = 4, .name = "Bench"}};
        options.line = sim::LineKind::radio;
        sim_ = std::make_unique<sim::Simulator>(options);
        sim_->start();
        sim_->linkPort(9, dir_);
    }
    ~OscillographSession() {
        sim_->stop();
        std::filesystem::remove_all(dir_);
    }

    // The program on its own user-interface thread.
    void startProgram() {
        program_ = std::thread([this] {
            runtime().adoptUiThread();
            Wrakl_v01_main({9, 5});
            ended_ = true;
        });
    }
    bool connected() const {
        return panelHandle > 0 && runtime().getText(panelHandle, kMainName) == "Bench";
    }
    bool ended() const { return ended_; }
    void join() { program_.join(); }

    // Sample requests the unit has answered so far: each is one 16-sample block.
    size_t blocks() const {
        size_t n = 0;
        for (const auto& f : sim_->receivedFrames())
            if (f.outcome == sim::ReceiveOutcome::frame && f.code == kCmdReadOscillograph) ++n;
        return n;
    }
    sim::Simulator& unit() { return *sim_; }

  private:
    std::string dir_;
    std::unique_ptr<sim::Simulator> sim_;
    std::thread program_;
    std::atomic<bool> ended_{false};  // written by the program's thread
};

}  // namespace wirak::bench
