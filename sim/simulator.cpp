#include "sim/simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <future>

#include "platform/port_directory.h"

namespace wirak::sim {

namespace {

// Where a link points while the converter is unplugged: a device that does not
// exist, as a vanished USB converter leaves it.
constexpr const char* kUnpluggedTarget = "/dev/wirak-sim-unplugged";

LineConfig lineConfig(const Options& o) {
    LineConfig c;
    c.kind = o.line;
    c.turnaround = o.turnaround;
    c.answerAirTime = o.answerAirTime;
    c.radio = o.radio;
    c.conflictHoldoff = o.conflictHoldoff;
    c.restartDeaf = o.restartDeaf;
    c.strictLoader = o.strictLoader;
    c.incidentEvery = o.incidentEvery;
    c.seed = o.seed;
    c.trace = o.trace != nullptr;
    return c;
}

void sleepBriefly() {
    timespec ts{0, 20 * 1000 * 1000};
    nanosleep(&ts, nullptr);
}

}  // namespace

Simulator::Simulator(Options options)
    : options_(std::move(options)),
      line_(std::make_unique<Line>(lineConfig(options_), options_.units, SteadyClock::now())) {}

Simulator::~Simulator() {
    stop();
}

bool Simulator::start(std::string* error) {
    if (thread_.joinable()) return true;
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        if (error) *error = std::string("eventfd: ") + std::strerror(errno);
        return false;
    }
    if (!openPty(error)) {
        ::close(wakeFd_);
        wakeFd_ = -1;
        return false;
    }
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void Simulator::stop() {
    if (thread_.joinable()) {
        stopping_ = true;
        wake();
        thread_.join();
    }
    net_->shut();
    closePty();
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
        wakeFd_ = -1;
    }
    // Only links that still lead where this simulator pointed them are removed.
    std::lock_guard lock(mutex_);
    for (const std::string& link : links_) {
        char target[256];
        ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == linkTarget_)
            ::unlink(link.c_str());
    }
    links_.clear();
}

bool Simulator::openPty(std::string* error) {
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + std::strerror(errno);
        closePty();
        return false;
    };
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0) return fail("posix_openpt");
    if (grantpt(master_) != 0) return fail("grantpt");
    if (unlockpt(master_) != 0) return fail("unlockpt");
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) return fail("ptsname");
    slaveHold_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveHold_ < 0) return fail("open slave");
    // Raw from the start, so nothing the unit sends is changed before the program
    // has set the port up itself.
    termios t{};
    if (tcgetattr(slaveHold_, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(slaveHold_, TCSANOW, &t);
    }
    std::lock_guard lock(pathMutex_);
    slavePath_ = name;
    return true;
}

void Simulator::closePty() {
    if (slaveHold_ >= 0) ::close(slaveHold_);
    if (master_ >= 0) ::close(master_);
    slaveHold_ = master_ = -1;
    std::lock_guard lock(pathMutex_);
    slavePath_.clear();
}

std::string Simulator::slavePath() const {
    std::lock_guard lock(pathMutex_);
    return slavePath_;
}

bool Simulator::linkPort(int portNumber, std::string* error) {
    std::string entry = portDirectoryEntry(portNumber);
    return linkPort(portNumber, std::filesystem::path(entry).parent_path().string(), error);
}

bool Simulator::linkPort(int portNumber, const std::string& directory, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(directory, ec);
    std::string entry = directory + "/com" + std::to_string(portNumber);
    std::string target = slavePath();
    if (target.empty()) target = kUnpluggedTarget;
    // A new link under a temporary name renamed over the entry replaces it at once.
    std::string temp = entry + ".new" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    if (::symlink(target.c_str(), temp.c_str()) != 0 ||
        ::rename(temp.c_str(), entry.c_str()) != 0) {
        if (error) *error = entry + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    std::lock_guard lock(mutex_);
    if (std::find(links_.begin(), links_.end(), entry) == links_.end()) links_.push_back(entry);
    linkTarget_ = target;
    return true;
}

void Simulator::pointLinks(const std::string& target) {
    std::lock_guard lock(mutex_);
    linkTarget_ = target;
    for (const std::string& entry : links_) {
        std::string temp = entry + ".new" + std::to_string(::getpid());
        ::unlink(temp.c_str());
        if (::symlink(target.c_str(), temp.c_str()) == 0) ::rename(temp.c_str(), entry.c_str());
    }
}

void Simulator::wake() {
    if (wakeFd_ < 0) return;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void Simulator::post(std::function<void()> task) {
    if (!thread_.joinable()) {
        task();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    {
        std::lock_guard lock(taskMutex_);
        tasks_.push_back([&] {
            task();
            done.set_value();
        });
    }
    wake();
    finished.wait();
}

void Simulator::trace(const std::string& line) {
    if (!options_.trace) return;
    auto now = std::chrono::system_clock::now();
    std::time_t secs = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    std::tm tm{};
    localtime_r(&secs, &tm);
    std::fprintf(options_.trace, "%02d:%02d:%02d.%03d %s\n", tm.tm_hour, tm.tm_min, tm.tm_sec,
                 static_cast<int>(ms.count()), line.c_str());
    std::fflush(options_.trace);
}

void Simulator::run() {
    while (!stopping_) {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard lock(taskMutex_);
            tasks.swap(tasks_);
        }
        for (auto& t : tasks) t();

        std::optional<TimePoint> due;
        {
            std::lock_guard lock(mutex_);
            due = line_->nextDue();
        }
        // Sleep in the kernel until a byte arrives, a task is posted or something
        // falls due: a quiet line costs no processor time.
        timespec ts{};
        timespec* timeout = nullptr;
        if (due) {
            auto wait = std::max(*due - SteadyClock::now(), SteadyClock::duration::zero());
            auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            ts.tv_sec = static_cast<time_t>(ns / 1000000000);
            ts.tv_nsec = static_cast<long>(ns % 1000000000);
            timeout = &ts;
        }
        pollfd fds[4] = {{wakeFd_, POLLIN, 0},
                         {master_, POLLIN, 0},
                         {net_->listenFd(), POLLIN, 0},
                         {net_->clientFd(), POLLIN, 0}};
        const bool ptyOpen = master_ >= 0;
        if (!ptyOpen) fds[1].fd = -1;  // poll passes over a negative descriptor
        int r = ::ppoll(fds, 4, timeout, nullptr);
        if (r < 0 && errno != EINTR) sleepBriefly();
        if (r > 0 && (fds[0].revents & POLLIN)) {
            uint64_t v;
            [[maybe_unused]] ssize_t n = ::read(wakeFd_, &v, sizeof v);
        }
        if (r > 0 && ptyOpen && fds[1].revents) {
            if (fds[1].revents & POLLIN)
                serveInput(SteadyClock::now());
            else
                sleepBriefly();  // a hang-up without data: do not spin on it
        }
        if (r > 0 && fds[2].fd >= 0 && (fds[2].revents & POLLIN)) net_->accept();
        if (r > 0 && fds[3].fd >= 0 && fds[3].revents) serveNetwork(SteadyClock::now());
        std::vector<Output> outputs;
        {
            std::lock_guard lock(mutex_);
            outputs = line_->takeDue(SteadyClock::now());
        }
        putOut(std::move(outputs));
    }
}

void Simulator::serveInput(TimePoint now) {
    uint8_t buf[4096];
    for (;;) {
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && errno == EIO) sleepBriefly();
            return;
        }
        std::vector<std::string> lines;
        {
            std::lock_guard lock(mutex_);
            line_->receive({buf, static_cast<size_t>(n)}, now);
            lines = line_->takeTrace();
        }
        received_.notify_all();
        for (const auto& l : lines) trace(l);
    }
}

void Simulator::serveNetwork(TimePoint now) {
    const std::vector<uint8_t> bytes = net_->readClient(now);
    for (const auto& note : net_->takeNotes()) trace(note);
    if (bytes.empty()) return;
    std::vector<std::string> lines;
    {
        std::lock_guard lock(mutex_);
        line_->receive({bytes.data(), bytes.size()}, now);
        lines = line_->takeTrace();
    }
    received_.notify_all();
    for (const auto& l : lines) trace(l);
}

bool Simulator::serveRfc2217(int port, std::string* error) {
    bool ok = false;
    post([&] { ok = net_->listen(port, error); });
    return ok;
}

int Simulator::rfc2217Port() const {
    int port = 0;
    const_cast<Simulator*>(this)->post([&] { port = net_->listenFd() >= 0 ? net_->port() : 0; });
    return port;
}

void Simulator::shutRfc2217() {
    post([&] { net_->shut(); });
}

void Simulator::dropRfc2217Client() {
    post([&] { net_->dropClient(); });
}

bool Simulator::rfc2217ClientConnected() const {
    bool connected = false;
    const_cast<Simulator*>(this)->post([&] { connected = net_->clientFd() >= 0; });
    return connected;
}

std::vector<LineSwitch> Simulator::lineSwitches() const {
    std::vector<LineSwitch> switches;
    const_cast<Simulator*>(this)->post([&] { switches = net_->switches(); });
    return switches;
}

NetworkLineSettings Simulator::networkLineSettings() const {
    NetworkLineSettings settings;
    const_cast<Simulator*>(this)->post([&] { settings = net_->settings(); });
    return settings;
}

void Simulator::putOut(std::vector<Output> outputs) {
    for (Output& o : outputs) {
        if (!o.note.empty()) trace(o.note);
        if (net_->clientFd() >= 0) net_->send(o.bytes);
        size_t done = 0;
        while (master_ >= 0 && done < o.bytes.size()) {
            ssize_t n = ::write(master_, o.bytes.data() + done, o.bytes.size() - done);
            if (n <= 0) break;  // the program's side is full or gone: the bytes are lost
            done += static_cast<size_t>(n);
        }
    }
    std::vector<std::string> lines;
    {
        std::lock_guard lock(mutex_);
        lines = line_->takeTrace();
    }
    for (const auto& l : lines) trace(l);
}

void Simulator::setFaults(const Faults& faults) {
    std::lock_guard lock(mutex_);
    line_->faults = faults;
}

Faults Simulator::faults() const {
    std::lock_guard lock(mutex_);
    return line_->faults;
}

void Simulator::setSilent(size_t unit, bool silent) {
    withUnit(unit, [&](UnitState& u) { u.silent = silent; });
}

void Simulator::queueStatusError(size_t unit, uint8_t errorCode) {
    withUnit(unit, [&](UnitState& u) { u.pendingErrors.push_back(errorCode); });
}

void Simulator::setFailingPage(size_t unit, std::optional<FailingPage> page) {
    withUnit(unit, [&](UnitState& u) { u.failingPage = page; });
}

void Simulator::injectNoise(size_t count) {
    {
        std::lock_guard lock(mutex_);
        line_->injectNoise(count, SteadyClock::now());
    }
    wake();
}

void Simulator::unplug() {
    post([this] {
        {
            std::lock_guard lock(mutex_);
            line_->dropPending();
        }
        closePty();
        pointLinks(kUnpluggedTarget);
        trace("-- converter unplugged");
    });
}

bool Simulator::replug(std::string* error) {
    bool ok = true;
    post([&] {
        if (master_ >= 0) return;
        ok = openPty(error);
        if (ok) {
            pointLinks(slavePath());
            trace("-- converter plugged in at " + slavePath());
        }
    });
    return ok;
}

bool Simulator::plugged() const {
    return !slavePath().empty();
}

std::optional<SettingsWrite> Simulator::lastSettingsWritten(size_t unit) {
    return withUnit(unit, [](UnitState& u) { return u.lastSettingsWritten; });
}

std::vector<uint8_t> Simulator::flash(size_t unit) {
    return withUnit(unit, [](UnitState& u) {
        auto b = u.flash.bytes();
        return std::vector<uint8_t>(b.begin(), b.end());
    });
}

DateTime Simulator::clock(size_t unit) {
    return withUnit(unit, [](UnitState& u) { return u.clock.now(SteadyClock::now()); });
}

void Simulator::incident(size_t unit, IncidentKind kind) {
    std::lock_guard lock(mutex_);
    line_->units().at(unit).incident(kind, SteadyClock::now());
}

std::chrono::nanoseconds Simulator::processorTime() const {
    // thread_ is only started and joined by start() and stop(), on the owner's thread.
    if (!thread_.joinable()) return {};
    clockid_t clock{};
    timespec ts{};
    if (pthread_getcpuclockid(const_cast<std::thread&>(thread_).native_handle(), &clock) != 0 ||
        clock_gettime(clock, &ts) != 0)
        return {};
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

std::vector<ReceivedFrame> Simulator::receivedFrames() const {
    std::lock_guard lock(mutex_);
    return {line_->received().begin(), line_->received().end()};
}

void Simulator::clearReceivedFrames() {
    std::lock_guard lock(mutex_);
    line_->clearReceived();
}

bool Simulator::waitForFrames(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return received_.wait_for(lock, timeout, [&] { return line_->received().size() >= count; });
}

}  // namespace wirak::sim
