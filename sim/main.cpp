// wirak-sim: simulated units behind a pseudo-terminal linked as comN.

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "sim/cli.h"
#include "wirak_version.h"

using namespace wirak::sim;

namespace {

// Applies f to every unit with the given number.
template <class F>
void forUnits(const Options& options, uint8_t number, F f) {
    for (size_t i = 0; i < options.units.size(); ++i)
        if (options.units[i].number == number) f(i);
}

// Reads orders from standard input, one a line, until its end or until `stop`
// is set (looked at every 200 ms), and answers each on standard output.
void readOrders(Simulator& sim, const Options& options, const std::atomic<bool>& stop) {
    std::string pending;
    char buffer[512];
    while (!stop) {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&in, 1, 200);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return;
        if (ready == 0) continue;
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the end of input: the line goes on as it is
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(' ') == std::string::npos) continue;
            UnitOrder order;
            std::string error;
            if (!parseUnitOrder(line, order, error))
                std::printf("wirak-sim: %s\n", error.c_str());
            else if (!applyUnitOrder(sim, options, order))
                std::printf("wirak-sim: no unit %u on the line\n", order.number);
            else
                std::printf("wirak-sim: done: %s\n", line.c_str());
            std::fflush(stdout);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine cl;
    std::string error;
    if (!parseCommandLine(argc, argv, cl, error)) {
        std::fprintf(stderr, "wirak-sim: %s\n", error.c_str());
        return 2;
    }
    if (cl.help) {
        std::fputs(helpText(), stdout);
        return 0;
    }
    if (cl.version) {
        std::printf("wirak-sim %s\n%s\n", WIRAK_VERSION_STRING, WIRAK_LICENCE_NOTICE);
        return 0;
    }

    // The signals are taken by sigwait below; every thread started from here on
    // inherits the mask, so none of them is interrupted by them.
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGINT, SIGTERM, SIGUSR1, SIGHUP}) sigaddset(&signals, s);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    Simulator sim(cl.options);
    sim.setFaults(cl.faults);
    for (uint8_t n : cl.silentUnits)
        forUnits(cl.options, n, [&](size_t i) { sim.setSilent(i, true); });
    for (auto [n, code] : cl.statusErrors)
        forUnits(cl.options, n, [&, code = code](size_t i) { sim.queueStatusError(i, code); });
    for (auto [n, page] : cl.failingPages)
        forUnits(cl.options, n, [&, page = page](size_t i) { sim.setFailingPage(i, page); });
    for (auto [n, address] : cl.damagedCells)
        forUnits(cl.options, n, [&, address = address](size_t i) {
            sim.withUnit(i, [&](UnitState& u) { u.flash.damage(address); });
        });

    for (const UnitOrder& order : cl.unitOrders) applyUnitOrder(sim, cl.options, order);

    if (!sim.start(&error)) {
        std::fprintf(stderr, "wirak-sim: no pseudo-terminal: %s\n", error.c_str());
        return 1;
    }
    bool linked = cl.portDirectory.empty() ? sim.linkPort(cl.port, &error)
                                           : sim.linkPort(cl.port, cl.portDirectory, &error);
    if (!linked) {
        std::fprintf(stderr, "wirak-sim: cannot make the port link: %s\n", error.c_str());
        return 1;
    }
    if (cl.rfc2217Port >= 0) {
        if (!sim.serveRfc2217(cl.rfc2217Port, &error)) {
            std::fprintf(stderr, "wirak-sim: %s\n", error.c_str());
            return 1;
        }
        std::printf("wirak-sim: rfc2217://127.0.0.1:%d\n", sim.rfc2217Port());
    }
    std::string where = (cl.portDirectory.empty() ? std::string() : cl.portDirectory + "/com") +
                        (cl.portDirectory.empty() ? "COM" : "") + std::to_string(cl.port);
    std::printf("wirak-sim: %s -> %s, %s line, units:", where.c_str(), sim.slavePath().c_str(),
                cl.options.line == LineKind::radio ? "radio" : "rs485");
    for (const UnitSpec& u : cl.options.units) std::printf(" %u (variant %d)", u.number, u.variant);
    std::printf("\n");
    std::fflush(stdout);

    std::atomic<bool> stopOrders{false};
    std::thread orders([&] { readOrders(sim, cl.options, stopOrders); });

    timespec unplugAt{cl.unplugAfterSeconds, 0};
    for (;;) {
        int s = cl.unplugAfterSeconds > 0 ? sigtimedwait(&signals, nullptr, &unplugAt)
                                          : sigwaitinfo(&signals, nullptr);
        if (s < 0) {
            if (errno == EAGAIN) {  // the time for --unplug-after has come
                sim.unplug();
                std::printf("wirak-sim: converter unplugged\n");
                std::fflush(stdout);
                cl.unplugAfterSeconds = 0;
            }
            continue;
        }
        if (s == SIGUSR1) {
            if (sim.plugged()) {
                sim.unplug();
                std::printf("wirak-sim: converter unplugged\n");
            } else if (sim.replug(&error)) {
                std::printf("wirak-sim: converter plugged in at %s\n", sim.slavePath().c_str());
            } else {
                std::printf("wirak-sim: cannot plug in again: %s\n", error.c_str());
            }
            std::fflush(stdout);
            continue;
        }
        break;  // SIGINT, SIGTERM, SIGHUP
    }
    stopOrders = true;
    orders.join();
    sim.stop();
    return 0;
}
