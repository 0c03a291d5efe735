#pragma once
// What the benchmarks that run the programs as processes share: the folder of
// the benchmark's own executable (the programs lie beside it), a process's
// processor time from /proc, a program started with its standard input or error
// on a pipe, and a count of the simulator's answers read from its trace.

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace wirak::bench {

// The folder of the running benchmark, "." when it cannot be read.
inline std::string binDir() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

// The process's user + system time in seconds, its ended threads included.
inline double processCpuSeconds(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = std::fopen(path, "r");
    if (!f) return -1;
    char buf[2048];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')');  // the name may hold spaces
    if (!p) return -1;
    unsigned long long utime = 0, stime = 0;
    // Fields after the name: state(3) ... utime(14) stime(15).
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                    &stime) != 2)
        return -1;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Child {
    pid_t pid = -1;
    int fd = -1;  // its stderr (simulator) or the write end of its stdin (program)
};

// Starts argv[0] with `env` added; what is not piped goes to /dev/null.
inline Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   bool pipeStdin, bool pipeStderr) {
    int in[2] = {-1, -1}, err[2] = {-1, -1};
    if (pipeStdin && pipe2(in, O_CLOEXEC) != 0) std::abort();
    if (pipeStderr && pipe2(err, O_CLOEXEC) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = ::open("/dev/null", O_RDWR);
        dup2(pipeStdin ? in[0] : devnull, 0);
        dup2(devnull, 1);
        dup2(pipeStderr ? err[1] : devnull, 2);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    Child c{pid, -1};
    if (pipeStdin) {
        close(in[0]);
        c.fd = in[1];
    }
    if (pipeStderr) {
        close(err[1]);
        c.fd = err[0];
    }
    return c;
}

// Counts the simulator's answers from its trace, on a thread of its own until
// the trace ends; a window is marked by its start and its end.
class AnswerCounter {
  public:
    explicit AnswerCounter(int fd) : fd_(fd) {
        thread_ = std::thread([this] { run(); });
    }
    ~AnswerCounter() {
        if (thread_.joinable()) thread_.join();
        close(fd_);
    }
    void markStart() { start_ = count_.load(); }
    void markEnd() { end_ = count_.load(); }
    uint64_t inWindow() const { return end_ - start_; }
    uint64_t total() const { return count_; }
    uint64_t count() const { return count_; }

  private:
    void run() {
        std::string line;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) return;
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] != '\n') {
                    line.push_back(buf[i]);
                    continue;
                }
                if (line.find("-> answer") != std::string::npos) ++count_;
                line.clear();
            }
        }
    }
    int fd_;
    std::atomic<uint64_t> count_{0};
    uint64_t start_ = 0, end_ = 0;
    std::thread thread_;
};

}  // namespace wirak::bench
