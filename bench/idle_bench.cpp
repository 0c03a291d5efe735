// What the whole program costs while it sits connected to a unit and nothing
// happens but the status poll: processor time and wake-ups per second, read
// from /proc, for the headless and the desktop program (Qt offscreen) against
// the simulator.
//
// The simulator (one unit, variant 2 by default, clean RS485 line) and the
// program run as they do for an operator; after a warm-up a window of N seconds
// is measured, and the run is repeated. Every thread that lives in the window
// counts, also one that is created and ends inside it: a sampler lists the
// program's threads every millisecond and keeps each one's last counts after it
// has gone. The processor time is the process's own total from /proc/PID/stat,
// which includes threads that have ended. At the end the program is killed and
// its exact lifetime totals (wait4) are set beside what the sampler saw, so that
// what the sampler may have missed (a thread that lived less than a sample
// period) is shown rather than hidden.
//
//   bench_idle [--mode headless|desktop|lost|all] [--seconds S] [--reps N]
//              [--warmup S] [--variant V] [--sample-us U]
//
// "lost" is the headless program after a loss of link (the unit stays silent).
// Options of Google Benchmark (--benchmark_...) are ignored, so scripts/bench
// can run it with the others.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_process.h"

namespace {

using wirak::bench::AnswerCounter;
using wirak::bench::binDir;
using wirak::bench::Child;
using wirak::bench::processCpuSeconds;
using wirak::bench::spawn;

using Clock = std::chrono::steady_clock;

struct Options {
    std::vector<std::string> modes{"headless", "desktop", "lost"};
    double seconds = 60;
    int reps = 5;
    double warmup = 6;
    int variant = 2;
    int sampleUs = 1000;
};

// ---- reading /proc ----

// Reads a small /proc file from the start again through a descriptor kept open.
bool readAgain(int fd, char* buf, size_t size) {
    const ssize_t n = pread(fd, buf, size - 1, 0);
    if (n <= 0) return false;
    buf[n] = 0;
    return true;
}

uint64_t fieldAfter(const char* text, const char* key) {
    const char* at = std::strstr(text, key);
    return at ? std::strtoull(at + std::strlen(key), nullptr, 10) : 0;
}

// One thread of the measured program as the sampler last saw it.
struct ThreadSeen {
    std::string name;
    int statusFd = -1;
    int schedFd = -1;
    bool alive = true;
    Clock::time_point firstSeen;
    uint64_t switches = 0;   // voluntary + involuntary context switches
    uint64_t voluntary = 0;  // the thread went to sleep: each one ends in a wake-up
    uint64_t runNs = 0;      // processor time (schedstat)
    // At the window's start (0 for a thread born after it).
    bool inWindow = false;
    uint64_t baseSwitches = 0;
    uint64_t baseVoluntary = 0;
    uint64_t baseRunNs = 0;
    bool bornAfterStart = false;  // first seen with the window open
};

class Sampler {
  public:
    Sampler(pid_t pid, int periodUs) : pid_(pid), periodUs_(periodUs) {
        thread_ = std::thread([this] { run(); });
    }
    ~Sampler() { stop(); }

    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (auto& [tid, t] : threads_) {
            if (t.statusFd >= 0) close(t.statusFd);
            if (t.schedFd >= 0) close(t.schedFd);
            t.statusFd = t.schedFd = -1;
        }
    }

    // The window starts: every live thread's counts are its base.
    void markStart() {
        std::lock_guard lock(mutex_);
        for (auto& [tid, t] : threads_) {
            t.inWindow = t.alive;
            t.baseSwitches = t.switches;
            t.baseVoluntary = t.voluntary;
            t.baseRunNs = t.runNs;
        }
        windowOpen_ = true;
    }
    // The window ends: nothing more is added.
    void markEnd() {
        std::lock_guard lock(mutex_);
        windowOpen_ = false;
        frozen_ = threads_;
    }

    struct Window {
        uint64_t switches = 0;
        uint64_t voluntary = 0;
        uint64_t runNs = 0;
        int threadsAtStart = 0;
        int bornInWindow = 0;
        int endedInWindow = 0;
        std::map<std::string, uint64_t> switchesByName;
    };
    Window window() const {
        std::lock_guard lock(mutex_);
        Window w;
        for (const auto& [tid, t] : frozen_) {
            if (!t.inWindow) continue;
            w.switches += t.switches - t.baseSwitches;
            w.voluntary += t.voluntary - t.baseVoluntary;
            w.runNs += t.runNs - t.baseRunNs;
            if (t.bornAfterStart)
                ++w.bornInWindow;
            else
                ++w.threadsAtStart;
            if (!t.alive) ++w.endedInWindow;
            w.switchesByName[t.name] += t.voluntary - t.baseVoluntary;
        }
        return w;
    }
    // Everything the sampler saw over the program's life.
    uint64_t lifetimeSwitches() const {
        std::lock_guard lock(mutex_);
        uint64_t sum = 0;
        for (const auto& [tid, t] : threads_) sum += t.switches;
        return sum;
    }
    size_t threadsSeen() const {
        std::lock_guard lock(mutex_);
        return threads_.size();
    }

  private:
    using Seen = ThreadSeen;

    void run() {
        char path[96];
        std::snprintf(path, sizeof path, "/proc/%d/task", pid_);
        while (!stop_) {
            sampleOnce(path);
            std::this_thread::sleep_for(std::chrono::microseconds(periodUs_));
        }
    }

    void sampleOnce(const char* taskDir) {
        DIR* dir = opendir(taskDir);
        std::vector<int> live;
        if (dir) {
            while (dirent* e = readdir(dir))
                if (e->d_name[0] != '.') live.push_back(std::atoi(e->d_name));
            closedir(dir);
        }
        std::sort(live.begin(), live.end());
        std::lock_guard lock(mutex_);
        for (int tid : live) {
            auto [it, fresh] = threads_.try_emplace(tid);
            Seen& t = it->second;
            if (fresh) open(tid, t);
            if (t.alive) read(t);
        }
        // A thread that is no longer listed (or cannot be read) has ended: its
        // last counts stay.
        for (auto& [tid, t] : threads_)
            if (t.alive && !std::binary_search(live.begin(), live.end(), tid)) t.alive = false;
    }

    void open(int tid, Seen& t) {
        char path[96];
        t.firstSeen = Clock::now();
        t.bornAfterStart = windowOpen_;
        t.inWindow = windowOpen_;
        std::snprintf(path, sizeof path, "/proc/%d/task/%d/status", pid_, tid);
        t.statusFd = ::open(path, O_RDONLY | O_CLOEXEC);
        std::snprintf(path, sizeof path, "/proc/%d/task/%d/schedstat", pid_, tid);
        t.schedFd = ::open(path, O_RDONLY | O_CLOEXEC);
        std::snprintf(path, sizeof path, "/proc/%d/task/%d/comm", pid_, tid);
        if (FILE* f = std::fopen(path, "r")) {
            char name[64] = {};
            if (std::fgets(name, sizeof name, f)) t.name = name;
            std::fclose(f);
            if (!t.name.empty() && t.name.back() == '\n') t.name.pop_back();
        }
        if (t.statusFd < 0 || t.schedFd < 0) t.alive = false;
    }

    void read(Seen& t) {
        char buf[4096];
        if (!readAgain(t.statusFd, buf, sizeof buf)) {
            t.alive = false;
            return;
        }
        const uint64_t v = fieldAfter(buf, "voluntary_ctxt_switches:");
        const uint64_t nv = fieldAfter(buf, "nonvoluntary_ctxt_switches:");
        // A name the thread gave itself after it was first seen.
        if (const char* n = std::strstr(buf, "Name:\t")) {
            const char* end = std::strchr(n, '\n');
            if (end) t.name.assign(n + 6, end);
        }
        char sched[128];
        uint64_t run = t.runNs;
        if (readAgain(t.schedFd, sched, sizeof sched)) run = std::strtoull(sched, nullptr, 10);
        t.switches = std::max(t.switches, v + nv);
        t.voluntary = std::max(t.voluntary, v);
        t.runNs = std::max(t.runNs, run);
    }

    pid_t pid_;
    int periodUs_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;  // guards the maps; the sampler thread and the caller
    std::map<int, Seen> threads_;
    std::map<int, Seen> frozen_;  // the threads as they were at the window's end
    bool windowOpen_ = false;
    std::thread thread_;
};

// ---- the simulator and the program ----

struct RunResult {
    double window = 0;                   // seconds
    double cpuPercent = 0;               // of one core, the process's own total from /proc
    double sampledCpuPercent = 0;        // the same summed over the threads the sampler saw
    uint64_t lifetimeVoluntary = 0;      // exact (wait4), from the start to the kill
    uint64_t lifetimeInvoluntary = 0;    // exact (wait4)
    double wakeupsPerSecond = 0;         // voluntary switches in the window (exact, two runs)
    double preemptionsPerSecond = 0;     // involuntary switches in the window (exact, two runs)
    double sampledWakeupsPerSecond = 0;  // voluntary switches the sampler saw
    uint64_t answers = 0;
    int threadsAtStart = 0;
    int bornInWindow = 0;
    long long lifetimeMissed = 0;            // exact lifetime switches - what the sampler saw
    std::map<std::string, uint64_t> byName;  // voluntary switches in the window
};

RunResult runOnce(const Options& o, const std::string& mode, bool warmupOnly);

// A measured run and, before it, the same start killed where its window starts:
// the difference of the two exact lifetime totals is the window's switches, with
// every thread in it however short its life. A voluntary switch is a thread going
// to sleep, so each is one wake-up; an involuntary one is a preemption.
RunResult measure(const Options& o, const std::string& mode, int rep) {
    const RunResult start = runOnce(o, mode, true);
    RunResult r = runOnce(o, mode, false);
    auto perSecond = [&](uint64_t total, uint64_t before) {
        return (static_cast<double>(total) - static_cast<double>(before)) / r.window;
    };
    r.wakeupsPerSecond = perSecond(r.lifetimeVoluntary, start.lifetimeVoluntary);
    r.preemptionsPerSecond = perSecond(r.lifetimeInvoluntary, start.lifetimeInvoluntary);
    std::printf(
        "  %-8s run %d: cpu %.3f %% (threads seen %.3f %%), wake-ups %.1f/s (sampled %.1f/s) + "
        "preemptions %.1f/s = switches %.1f/s, answers %llu in %.0f s, threads %d at start + %d "
        "born in the window, switches the sampler missed over the whole run %lld\n",
        mode.c_str(), rep + 1, r.cpuPercent, r.sampledCpuPercent, r.wakeupsPerSecond,
        r.sampledWakeupsPerSecond, r.preemptionsPerSecond,
        r.wakeupsPerSecond + r.preemptionsPerSecond, static_cast<unsigned long long>(r.answers),
        r.window, r.threadsAtStart, r.bornInWindow, r.lifetimeMissed);
    std::fflush(stdout);
    return r;
}

void sleepSeconds(double s) {
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

// One run; with warmupOnly the program is killed where the window would start.
RunResult runOnce(const Options& o, const std::string& mode, bool warmupOnly) {
    const std::string bin = binDir();
    char dirTemplate[] = "/tmp/wirak-idle-XXXXXX";
    const std::string portDir = mkdtemp(dirTemplate);
    const std::string port = "7";
    const std::string unit = "5";

    std::vector<std::string> simArgs{bin + "/wirak-sim",
                                     "--port",
                                     port,
                                     "--port-dir",
                                     portDir,
                                     "--unit",
                                     unit + ":variant=" + std::to_string(o.variant),
                                     "--trace"};
    if (mode == "lost") {
        simArgs.push_back("--silent");
        simArgs.push_back(unit);
    }
    Child sim = spawn(simArgs, {}, false, true);
    AnswerCounter answers(sim.fd);
    const std::string link = portDir + "/com" + port;
    for (int i = 0; i < 200; ++i) {
        struct stat st {};
        if (lstat(link.c_str(), &st) == 0) break;
        sleepSeconds(0.01);
    }

    std::vector<std::string> args{bin + "/wirak", "--port", port, "--unit", unit};
    std::vector<std::string> env{"WIRAK_PORT_DIR=" + portDir};
    const bool desktop = mode == "desktop";
    if (desktop)
        env.push_back("QT_QPA_PLATFORM=offscreen");
    else
        args.insert(args.begin() + 1, "--headless");
    // The program's message box after a loss of link is answered by nobody: it
    // waits for the operator as it would on a desk.
    Child program = spawn(args, env, !desktop, false);
    Sampler sampler(program.pid, o.sampleUs);

    sleepSeconds(o.warmup);
    if (warmupOnly) {
        kill(program.pid, SIGKILL);
        rusage ru{};
        int status = 0;
        wait4(program.pid, &status, 0, &ru);
        sampler.stop();
        if (program.fd >= 0) close(program.fd);
        kill(sim.pid, SIGTERM);
        waitpid(sim.pid, &status, 0);
        std::string rm = "rm -rf '" + portDir + "'";
        if (std::system(rm.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", portDir.c_str());
        RunResult r;
        r.lifetimeVoluntary = static_cast<uint64_t>(ru.ru_nvcsw);
        r.lifetimeInvoluntary = static_cast<uint64_t>(ru.ru_nivcsw);
        return r;
    }
    const double cpu0 = processCpuSeconds(program.pid);
    sampler.markStart();
    answers.markStart();
    const auto t0 = Clock::now();
    sleepSeconds(o.seconds);
    sampler.markEnd();
    answers.markEnd();
    const double cpu1 = processCpuSeconds(program.pid);
    const double window = std::chrono::duration<double>(Clock::now() - t0).count();

    // Killed rather than ended: its exact lifetime totals, with nothing of an exit in them.
    kill(program.pid, SIGKILL);
    rusage ru{};
    int status = 0;
    wait4(program.pid, &status, 0, &ru);
    sampler.stop();
    if (program.fd >= 0) close(program.fd);
    kill(sim.pid, SIGTERM);
    waitpid(sim.pid, &status, 0);
    std::string rm = "rm -rf '" + portDir + "'";
    if (std::system(rm.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", portDir.c_str());

    const Sampler::Window w = sampler.window();
    RunResult r;
    r.window = window;
    r.cpuPercent = 100.0 * (cpu1 - cpu0) / window;
    r.sampledCpuPercent = 100.0 * static_cast<double>(w.runNs) * 1e-9 / window;
    r.sampledWakeupsPerSecond = static_cast<double>(w.voluntary) / window;
    r.answers = answers.inWindow();
    r.threadsAtStart = w.threadsAtStart;
    r.bornInWindow = w.bornInWindow;
    r.lifetimeVoluntary = static_cast<uint64_t>(ru.ru_nvcsw);
    r.lifetimeInvoluntary = static_cast<uint64_t>(ru.ru_nivcsw);
    r.lifetimeMissed = static_cast<long long>(ru.ru_nvcsw + ru.ru_nivcsw) -
                       static_cast<long long>(sampler.lifetimeSwitches());
    r.byName = w.switchesByName;
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return 0;
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void summarise(const std::string& mode, const std::vector<RunResult>& runs) {
    std::vector<double> cpu, wake, preempt, sampled;
    std::map<std::string, double> byName;
    for (const RunResult& r : runs) {
        cpu.push_back(r.cpuPercent);
        wake.push_back(r.wakeupsPerSecond);
        preempt.push_back(r.preemptionsPerSecond);
        sampled.push_back(r.sampledWakeupsPerSecond);
        for (const auto& [name, n] : r.byName)
            byName[name] += static_cast<double>(n) / r.window / static_cast<double>(runs.size());
    }
    auto range = [](const std::vector<double>& v) {
        char text[96];
        std::snprintf(text, sizeof text, "%.3g (min %.3g, max %.3g)", median(v),
                      *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
        return std::string(text);
    };
    std::printf(
        "%s, median of %zu: cpu %s %% of a core; wake-ups %s /s; preemptions %s /s; "
        "sampled wake-ups %.3g /s\n",
        mode.c_str(), runs.size(), range(cpu).c_str(), range(wake).c_str(), range(preempt).c_str(),
        median(sampled));
    std::printf("  sampled wake-ups/s by thread name:");
    for (const auto& [name, n] : byName) std::printf(" %s %.1f;", name.c_str(), n);
    std::printf("\n");
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a.rfind("--benchmark", 0) == 0) continue;
        if (a == "--mode") {
            const std::string m = next();
            o.modes = m == "all" ? std::vector<std::string>{"headless", "desktop", "lost"}
                                 : std::vector<std::string>{m};
        } else if (a == "--seconds") {
            o.seconds = std::atof(next().c_str());
        } else if (a == "--reps") {
            o.reps = std::atoi(next().c_str());
        } else if (a == "--warmup") {
            o.warmup = std::atof(next().c_str());
        } else if (a == "--variant") {
            o.variant = std::atoi(next().c_str());
        } else if (a == "--sample-us") {
            o.sampleUs = std::atoi(next().c_str());
        } else {
            std::fprintf(stderr,
                         "usage: bench_idle [--mode headless|desktop|lost|all] [--seconds S] "
                         "[--reps N] [--warmup S] [--variant V] [--sample-us U]\n");
            std::exit(2);
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    signal(SIGPIPE, SIG_IGN);
    std::printf(
        "idle program against the simulator: unit variant %d, %.0f s windows after %.0f s, "
        "%d runs, threads sampled every %d us\n",
        o.variant, o.seconds, o.warmup, o.reps, o.sampleUs);
    for (const std::string& mode : o.modes) {
        std::vector<RunResult> runs;
        for (int rep = 0; rep < o.reps; ++rep) runs.push_back(measure(o, mode, rep));
        summarise(mode, runs);
    }
    return 0;
}
