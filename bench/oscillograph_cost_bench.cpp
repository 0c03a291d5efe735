// What the open oscillograph costs the program, the desktop (Qt offscreen) and
// the headless one side by side in one run: each runs against its own
// simulator process (one unit of variant 4 on a radio line) with the
// oscillograph open, and the processor time of the program's process alone is
// read from /proc over a fixed window, so the simulator's own time is not in it.
//
//   bench_oscillograph_cost [--seconds S] [--reps N] [--warmup S] [--closed]
//
// --closed leaves the oscillograph closed: the same programs connected to the
// unit and polling its status, the floor the open oscillograph adds to.
//
// The headless program is the built `wirak --headless`, which opens the
// oscillograph from its script. The desktop program cannot be driven from
// outside, so it is this program started again as a child: the same frontend
// and shell as `wirak` starts them, and a thread that presses the main panel's
// "Oscylograf" once the unit has answered. Options of Google Benchmark
// (--benchmark_...) are ignored, so scripts/bench can run it with the others.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_process.h"

#include "qt/qt_frontend.h"
#include "recorders/oscillograph_feature.h"
#include "recorders/oscillograph_sweep.h"
#include "runtime/runtime.h"
#include "shell/Wrakl_v01.h"
#include "ui/main_panel.h"

namespace {

using wirak::bench::AnswerCounter;
using wirak::bench::binDir;
using wirak::bench::Child;
using wirak::bench::processCpuSeconds;
using wirak::bench::spawn;

using Clock = std::chrono::steady_clock;

struct Options {
    double seconds = 20;
    int reps = 3;
    double warmup = 8;
    bool open = true;  // the oscillograph is opened
};

std::string selfPath() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "bench_oscillograph_cost";
    return std::string(buf, static_cast<size_t>(n));
}

void sleepSeconds(double s) {
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

struct RunResult {
    double cpuPercent = 0;
    double answersPerSecond = 0;
};

RunResult runOnce(const Options& o, const std::string& mode) {
    const std::string bin = binDir();
    char dirTemplate[] = "/tmp/wirak-osccost-XXXXXX";
    const std::string dir = mkdtemp(dirTemplate);
    const std::string port = "7";
    const std::string unit = "5";
    Child sim = spawn({bin + "/wirak-sim", "--port", port, "--port-dir", dir, "--unit",
                       unit + ":variant=4:name=Bench", "--line", "radio", "--trace"},
                      {}, false, true);
    AnswerCounter answers(sim.fd);
    for (int i = 0; i < 500; ++i) {
        struct stat st {};
        if (lstat((dir + "/com" + port).c_str(), &st) == 0) break;
        sleepSeconds(0.01);
    }
    // A home of its own: nothing of the bench lands in the operator's preferences.
    const std::vector<std::string> env{"WIRAK_PORT_DIR=" + dir, "HOME=" + dir,
                                       "XDG_CONFIG_HOME=" + dir, "XDG_RUNTIME_DIR=" + dir,
                                       "QT_QPA_PLATFORM=offscreen"};
    Child program;
    if (mode == "desktop") {
        program = spawn({selfPath(), "--desktop-child", port, unit, o.open ? "open" : "closed"},
                        env, false, false);
    } else {
        program =
            spawn({bin + "/wirak", "--headless", "--port", port, "--unit", unit}, env, true, false);
        const std::string script = "wait Wrakl_v01.comm 1 30000\npress Wrakl_v01.oscillograph\n";
        if (write(program.fd, script.data(), script.size()) < 0) std::perror("write");
    }

    sleepSeconds(o.warmup);
    const uint64_t answers0 = answers.count();
    const double cpu0 = processCpuSeconds(program.pid);
    const auto t0 = Clock::now();
    sleepSeconds(o.seconds);
    const double cpu1 = processCpuSeconds(program.pid);
    const double window = std::chrono::duration<double>(Clock::now() - t0).count();
    const uint64_t answers1 = answers.count();

    kill(program.pid, SIGKILL);
    int status = 0;
    waitpid(program.pid, &status, 0);
    if (program.fd >= 0) close(program.fd);
    kill(sim.pid, SIGTERM);
    waitpid(sim.pid, &status, 0);
    const std::string rm = "rm -rf '" + dir + "'";
    if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());

    RunResult r;
    r.cpuPercent = 100.0 * (cpu1 - cpu0) / window;
    r.answersPerSecond = static_cast<double>(answers1 - answers0) / window;
    return r;
}

// The desktop program as `wirak` runs it, and the operator's press on "Oscylograf"
// once the unit's name is shown.
int desktopChild(int argc, char** argv) {
    wirak::StartOptions start;
    start.port = std::atoi(argv[2]);
    start.unit = std::atoi(argv[3]);
    const bool open = std::string(argv[4]) == "open";
    std::thread presser([open] {
        using namespace wirak;
        for (int i = 0; i < 3000; ++i) {
            if (panelHandle > 0 && runtime().getText(panelHandle, kMainName) == "Bench") {
                if (open) runtime().operatorPress(panelHandle, kMainOscillograph);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    presser.detach();
    return wirak::runQt(argc, argv, [&] { return wirak::Wrakl_v01_main(start); });
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> double {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return std::atof(argv[++i]);
        };
        if (a.rfind("--benchmark", 0) == 0) continue;
        if (a == "--seconds") {
            o.seconds = next();
        } else if (a == "--reps") {
            o.reps = static_cast<int>(next());
        } else if (a == "--warmup") {
            o.warmup = next();
        } else if (a == "--closed") {
            o.open = false;
        } else {
            std::fprintf(stderr,
                         "usage: bench_oscillograph_cost [--seconds S] [--reps N] [--warmup S] "
                         "[--closed]\n");
            std::exit(2);
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--desktop-child") return desktopChild(argc, argv);
    const Options o = parse(argc, argv);
    signal(SIGPIPE, SIG_IGN);
    std::printf(
        "the %s oscillograph, variant 4 on a radio line: processor time of the program alone "
        "over %.0f s after %.0f s, %d runs of each\n",
        o.open ? "open" : "closed", o.seconds, o.warmup, o.reps);
    const std::vector<std::string> modes{"headless", "desktop"};
    std::vector<std::vector<double>> cpu(modes.size());
    for (int rep = 0; rep < o.reps; ++rep) {
        for (size_t m = 0; m < modes.size(); ++m) {
            const RunResult r = runOnce(o, modes[m]);
            cpu[m].push_back(r.cpuPercent);
            std::printf("  %-8s run %d: cpu %.3f %% of a core, %.1f answers/s\n", modes[m].c_str(),
                        rep + 1, r.cpuPercent, r.answersPerSecond);
            std::fflush(stdout);
        }
    }
    for (size_t m = 0; m < modes.size(); ++m)
        std::printf("%s: cpu min %.3f, median %.3f, max %.3f %% of a core\n", modes[m].c_str(),
                    *std::min_element(cpu[m].begin(), cpu[m].end()), median(cpu[m]),
                    *std::max_element(cpu[m].begin(), cpu[m].end()));
    return 0;
}
