// Latency of the serial port's two threads over a pseudo-terminal (no baud-rate
// delay, so this is the program's own share): an answer written on the far side
// until the synchroniser signals it, and a frame queued for the writer until it
// can be read on the far side.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "link/ERROR.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "link/RS_Radio.h"
#include "link/WRITER.h"

using namespace wirak;
namespace fs = std::filesystem;

namespace {

constexpr int kPort = 7;
constexpr uint8_t kUnit = 5;

// A port on a fresh pty in a folder of its own; the master side is the line.
class BenchPort {
  public:
    // The environment variables and the com7 link must exist before OpenCommPort, which is given
    // only the port number. Folders from mkdtemp keep each instance apart from a real port or a
    // parallel run.
    BenchPort() {
        char tmpl[] = "/tmp/wirak-bench-XXXXXX";
        root_ = ::mkdtemp(tmpl);
        fs::create_directories(root_ / "ports");
        fs::create_directories(root_ / "run");
        ::setenv("WIRAK_PORT_DIR", (root_ / "ports").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::grantpt(master_);
        ::unlockpt(master_);
        // The link points at the slave end of the pty, so the program opens that while the
        // benchmark holds the master.
        fs::create_symlink(::ptsname(master_), root_ / "ports" / ("com" + std::to_string(kPort)));
        ok_ = OpenCommPort(kPort);
        // Taken off the line here so that a later drain(n) counts frame bytes only.
        drain(34);  // the self-test string
    }
    ~BenchPort() {
        // The port is closed while its line still exists; the master and the folder go afterwards.
        CloseCommPort();
        ::close(master_);
        fs::remove_all(root_);
    }
    bool ok() const { return ok_; }
    int master() const { return master_; }

    // Reads and drops n bytes from the line.
    bool drain(size_t n) {
        // Each read asks for at most n bytes, so what follows them stays on the line. The 5 s
        // limit applies to each wait for data, not to the whole call.
        uint8_t buf[256];
        while (n > 0) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) return false;
            const ssize_t k = ::read(master_, buf, std::min(sizeof buf, n));
            if (k > 0) n -= static_cast<size_t>(k);
        }
        return true;
    }

  private:
    fs::path root_;
    int master_ = -1;
    bool ok_ = false;
};

// The first body byte counts the code and the payload, not the address. The CRC covers the body
// without the three leading bytes and goes out high byte first. A payload of 1 gives body 02 05 0E
// 00 and 3 + 4 + 4 = 11 bytes in all.
std::vector<uint8_t> unitAnswer(size_t payload) {
    std::vector<uint8_t> body{static_cast<uint8_t>(payload + 1), kUnit, 0x0E};
    for (size_t i = 0; i < payload; ++i) body.push_back(static_cast<uint8_t>(i));
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0L, body.data(), static_cast<uInt>(body.size())));
    std::vector<uint8_t> out{0xAA, 0x55, 0x03};
    out.insert(out.end(), body.begin(), body.end());
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(crc >> s));
    return out;
}

void BM_AnswerFromLineToSynchroniser(benchmark::State& state) {
    setErrorMessageSink([](const std::string&, const std::string&) {});
    BenchPort port;
    if (!port.ok()) {
        state.SkipWithError("the port did not open");
        return;
    }
    // Matches the address byte that unitAnswer puts into the frame.
    adres_urzadzenia = kUnit;
    const auto answer = unitAnswer(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        resetReceiver();
        if (::write(port.master(), answer.data(), answer.size()) !=
                static_cast<ssize_t>(answer.size()) ||
            !GoodFrameEvent.wait(5000)) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("the answer was not accepted");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}
// Real time, because the work measured happens largely in the port's threads, which this thread's
// processor time would leave out.
BENCHMARK(BM_AnswerFromLineToSynchroniser)->Arg(1)->Arg(40)->Arg(200)->UseRealTime();

void BM_QueuedFrameToLine(benchmark::State& state) {
    setErrorMessageSink([](const std::string&, const std::string&) {});
    BenchPort port;
    if (!port.ok()) {
        state.SkipWithError("the port did not open");
        return;
    }
    std::vector<uint8_t> payload(static_cast<size_t>(state.range(0)), 0x5A);
    if (!AppendToRequest(payload.data(), payload.size())) {
        state.SkipWithError("the payload does not fit a request");
        return;
    }
    uint8_t image[kFrameImageSize];
    // Assembled once outside the timed loop; every round queues the same n bytes.
    const size_t n = assembleRequestFrame(0x0E, image);
    for (auto _ : state) {
        WriteAllowed = 1;
        // Waiting for all n bytes ends the round and leaves the line empty, so frames do not pile
        // up between rounds.
        if (!WriterAddNewNodeTimeout(WriteRequestKind::Block, static_cast<uint32_t>(n), image, 5) ||
            !port.drain(n)) {
            state.SkipWithError("the frame did not reach the line");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_QueuedFrameToLine)->Arg(0)->Arg(40)->Arg(237)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
