#include "link/INIT.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "link/ERROR.h"
#include "link/READER.h"
#include "link/WRITER.h"
#include "link/port_error_detail.h"
#include "link/port_session.h"
#include "link/rfc2217.h"
#include "link/serial_device.h"
#include "link/trace_tap.h"
#include "platform/i18n.h"
#include "platform/port_directory.h"
#include "platform/sleep.h"
#include "platform/threads.h"

namespace wirak {

TTYInfo ttyInfo;
uint32_t dcbRSspeed = 19200;
std::atomic<uint32_t> WriteAllowed{0};
LinkSuspendedFlag LinkSuspended{1};  // no port at start-up
std::atomic<uint32_t> PortFailing{0};
Event AllowNextWriteEvent(EventReset::Auto);

namespace {
// Times the operator's Retry cleared PortFailing; written by the gate.
std::atomic<uint32_t> retriesClearingFailure{0};
}  // namespace

namespace {

constexpr const char* kQueueMutexBase = "WskaznikMiejscaiSendQue";
constexpr const char* kHalfDuplexMutexBase = "HalfDuplexRS";
constexpr int kInstanceNames = 256;
constexpr uint32_t kWaitForThreadsMs = 6000;

NamedMutex queueMutexObject;
NamedMutex halfDuplexMutexObject;
std::atomic<int> instance{0};  // instance number of the last open; written by GlobalInitialize
// The engine's gate and its command-queue reset; installed once at start-up.
std::atomic<PortErrorGateHook> gateHook{nullptr};
std::atomic<CommandQueueResetHook> queueResetHook{nullptr};
std::atomic<PortClosedHook> portClosedHook{nullptr};

// Serialises open and close of the port; taken by every step below. Open and
// close run on the user-interface thread, the emergency close on a thread of its
// own, and ErrorInComm closes from any thread, even from inside an open: hence
// a recursive lock.
std::recursive_mutex lifecycleMutex;

// Made by GlobalInitialize and not yet in use; under the lifecycle lock.
std::shared_ptr<PortSession> preparedSession;

// The RTS switches of the virtual port, the last kLineHistory of them: a port
// kept open for a shift switches twice per exchange, and only the recent ones
// are ever looked at.
constexpr size_t kLineHistory = 4096;
std::mutex timelineMutex;          // guards the three below; written by open, close and setRts
std::vector<LineChange> timeline;  // a ring once it holds kLineHistory changes
size_t timelineNext = 0;           // where the next change goes once the ring is full

std::string mutexName(const char* base, int k) {
    return k == 0 ? std::string(base) : base + std::to_string(k);
}

uint64_t nowUs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void recordRts(bool on) {
    std::lock_guard lock(timelineMutex);
    const LineChange change{nowUs(), on};
    if (timeline.size() < kLineHistory) {
        timeline.push_back(change);
        return;
    }
    timeline[timelineNext] = change;  // over the oldest
    timelineNext = (timelineNext + 1) % kLineHistory;
}

// An RTS switch for the trace: cleared keys the radio, set releases it.
void traceRts(bool on, bool done) {
    if (done)
        traceEvent(on ? TraceEvent::RtsReleased : TraceEvent::RtsKeyed);
    else
        traceEvent(TraceEvent::PortFailure, -1, errno);
}

// The modem lines setLines switches.
constexpr int kLineDtr = 1;
constexpr int kLineRts = 2;

// Switches modem lines; on a virtual port only RTS is recorded, on a network
// port the server is told.
bool setLines(PortFd fd, bool isVirtual, Rfc2217Port* net, int bits, bool on) {
    bool done = true;
    if (net) {
        if (bits & kLineDtr) done = net->setDtr(on);
        if ((bits & kLineRts) && done) done = net->setRts(on);
    } else if (isVirtual) {
        if (bits & kLineRts) recordRts(on);
    } else {
        done = switchDeviceLines(fd, (bits & kLineDtr) != 0, (bits & kLineRts) != 0, on);
    }
    if ((bits & kLineRts) && tracing()) {
        const int e = errno;
        traceRts(on, done);
        errno = e;
    }
    return done;
}

bool purgeReceiveBuffer() {
    auto port = currentPort();
    if (!port) return true;
    return port->net ? port->net->purge(false) : purgeDevice(port->fd, true);
}

// Starts one of the port's threads under a name that shows in ps and the debugger.
void startThread(std::thread& thread, const char* name, void (*body)(std::shared_ptr<PortSession>),
                 const std::shared_ptr<PortSession>& port, const char* failure) {
    try {
        thread = std::thread(body, port);
    } catch (const std::system_error& e) {
        errno = e.code().value();
        ErrorInComm(failure);
    }
    setThreadName(thread, name);
}

void startThreads(const std::shared_ptr<PortSession>& port) {
    startThread(ttyInfo.readerThread, kReaderThreadName, ReaderAndStatusProc, port,
                N_("Nie można utworzyć procesu odczytu przez port RS232. Zrestartuj Windows!"));
    startThread(ttyInfo.writerThread, kWriterThreadName, WriterProc, port,
                N_("Nie można utworzyć procesu zapisu do portu RS232. Zrestartuj Windows!"));
}

// Waits for one thread until the deadline. A thread that does not end is let
// go: it holds its own session, so it can touch nothing of the next open.
bool endThread(std::thread& thread, Event& ended, std::chrono::steady_clock::time_point deadline) {
    if (!thread.joinable()) return true;
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();  // ErrorInComm on this very thread: the process ends next
        return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (ended.wait(static_cast<uint32_t>(std::max<int64_t>(0, left.count())))) {
        thread.join();
        return true;
    }
    thread.detach();
    return false;
}

// Ends the reader and writer within timeoutMs. Returns whether both ended.
bool WaitForThreads(PortSession& port, uint32_t timeoutMs) {
    WriteAllowed = 0;
    port.threadExit.set();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const bool readerEnded = endThread(ttyInfo.readerThread, port.readerEnded, deadline);
    const bool writerEnded = endThread(ttyInfo.writerThread, port.writerEnded, deadline);
    if (readerEnded && writerEnded) port.threadExit.reset();
    return readerEnded && writerEnded;
}

}  // namespace

// ---- the gate ----

bool portErrorGate(int slot) {
    if (PortErrorGateHook hook = gateHook; hook) return hook(slot);
    PortFailing = 1;
    return true;
}

void clearPortFailingOnRetry() {
    PortFailing = 0;
    ++retriesClearingFailure;
}

uint32_t portFailingRetries() {
    return retriesClearingFailure;
}

void setPortErrorGateHook(PortErrorGateHook hook) {
    gateHook = hook;
}
void setPortClosedHook(PortClosedHook hook) {
    portClosedHook = hook;
}
void setCommandQueueResetHook(CommandQueueResetHook hook) {
    queueResetHook = hook;
}

// ---- bindings to one open ----

bool PortBinding::closed() const {
    return !closed_ || closed_->isSet();
}

Event& PortBinding::closedEvent() const {
    static Event noOpen(EventReset::Manual, true);
    return closed_ ? *closed_ : noOpen;
}

PortBinding bindToOpenPort() {
    PortBinding b;
    if (auto port = currentPort()) {
        b.session_ = port;
        b.closed_ = port->closed;
    }
    return b;
}

// ---- objects of the link ----

NamedMutex& queueMutex() {
    return queueMutexObject;
}
NamedMutex& halfDuplexMutex() {
    return halfDuplexMutexObject;
}
int instanceNumber() {
    return instance;
}

std::string instanceTitle(const std::string& title, int k, bool firstTime) {
    if (k <= 0) return title;
    const std::string number = std::to_string(k + 1);
    if (firstTime) return title + " (" + number + ")";
    return title.substr(0, title.size() >= 2 ? title.size() - 2 : 0) + number + ")";
}

// The first queue-mutex name that no other copy holds gives the instance number.
static int findInstance() {
    for (int k = 0; k < kInstanceNames; ++k) {
        bool existed = false;
        if (!queueMutexObject.create(mutexName(kQueueMutexBase, k), existed)) {
            ErrorReporter(
                N_("Nie można utworzyć Mutex'a dla kolejki portu RS232. Zrestartuj Windows!"));
            return -1;
        }
        if (!existed) return k;
        if (!queueMutexObject.close())
            ErrorReporter(
                N_("Nie można skasować Mutex'a przy określaniu ilośći uruchomionych programów "
                   "Wirak!"));
    }
    showLinkBox(N_("Błąd"), N_("Mutex dla kolejki portu RS232 juz istnieje!"));
    return -1;
}

int GlobalInitialize() {
    std::lock_guard life(lifecycleMutex);
    errno = 0;
    const int k = findInstance();
    if (k < 0) return -1;

    bool existed = false;
    if (!halfDuplexMutexObject.create(mutexName(kHalfDuplexMutexBase, k), existed)) {
        ErrorReporter(
            N_("Nie można utworzyć Mutex'a dla halfduplexu portu RS232. Zrestartuj Windows!"));
        return -1;
    }
    if (existed) {
        // Another copy is between its two mutexes; this open cannot share its line lock.
        showLinkBox(N_("Błąd"), N_("Mutex dla halfdupelexu portu RS232 juz istnieje!"));
        return -1;
    }

    auto port = std::make_shared<PortSession>();
    if (!port->threadExit.open()) {
        ErrorReporter(
            N_("Nie można utworzyć zdarzenia dla wyjścia z procesu Wysylania przez port RS232. "
               "Zrestartuj Windows!"));
        return -1;
    }
    preparedSession = std::move(port);
    GoodFrameEvent.reset();
    BadFrameEvent.reset();
    AllowNextWriteEvent.reset();
    instance = k;
    if (CommandQueueResetHook hook = queueResetHook; hook) hook();
    return k;
}

void InitTTYInfo() {
    std::lock_guard life(lifecycleMutex);
    ttyInfo.fd = kNoPort;
    ttyInfo.isVirtual = false;
    ttyInfo.connected = false;
    ttyInfo.displayErrors = true;
    ttyInfo.eventMask = 0x1F8;
    ttyInfo.xonChar = 0x11;
    ttyInfo.xoffChar = 0x13;
    ttyInfo.rtsControl = true;
    ttyInfo.dtrControl = true;
    ttyInfo.hardwareFlow = false;
    ttyInfo.softwareFlow = false;
    ttyInfo.byteSize = 8;
    ttyInfo.parityEven = true;
    ttyInfo.stopBits = 1;
    ttyInfo.savedSettings = SavedLineSettings{};
    ttyInfo.haveSavedSettings = false;
    ttyInfo.portNumber = 0;
    ttyInfo.deviceName.clear();
    ttyInfo.devicePath.clear();
    dcbRSspeed = 19200;
}

namespace {

// Opens the device of a local port and sets it up. Returns the descriptor, or -1
// with its message shown.
PortFd openLocalPort() {
    const PortFd fd = openDevice(ttyInfo.devicePath);
    if (fd == kNoPort) {
        ErrorReporterForPort(
            N_("Komputer nie posiada portu szeregowego o ponanym numerze. Zmien port na inny!"));
        return -1;
    }
    if (!saveLineSettings(fd)) {
        ErrorReporter(N_("Nie można odczytać ustawień portu RS232. Zrestartuj Windows!"));
        closeDevice(fd);
        return kNoPort;
    }
    ttyInfo.haveSavedSettings = true;
    ttyInfo.isVirtual = !deviceHasModemLines(fd);  // UpdateConnection sets a pty up without parity
    if (!UpdateConnection(fd)) {
        ttyInfo.isVirtual = false;
        closeDevice(fd);
        return kNoPort;
    }
    return fd;
}

// Connects to a network port and sets its line up (19200 8E1, DTR and RTS),
// each step confirmed by the server. Null, with its message shown, when the
// server is not there, refuses the option or hangs up meanwhile.
std::unique_ptr<Rfc2217Port> openNetworkPort(const std::string& address) {
    auto net = std::make_unique<Rfc2217Port>();
    if (!net->open(address, dcbRSspeed)) {
        if (!net->unresolvedHost().empty())
            ErrorReporterWithReason(
                format(
                    tr("Nie można odnaleźć w sieci komputera o nazwie \"%1\". Zmień port na inny!"),
                    net->unresolvedHost()),
                net->resolverText());
        else
            ErrorReporterForPort(N_(
                "Komputer nie posiada portu szeregowego o ponanym numerze. Zmien port na inny!"));
        return nullptr;
    }
    return net;
}

}  // namespace

bool SetupCommPort(int portNumber) {
    std::lock_guard life(lifecycleMutex);
    if (!preparedSession) {  // GlobalInitialize did not run
        errno = EINVAL;
        return false;
    }
    ttyInfo.portNumber = portNumber;
    ttyInfo.deviceName = windowsDeviceName(portNumber);
    const std::string address = portNetworkAddress(portNumber);
    ttyInfo.devicePath = address.empty() ? portDevicePath(portNumber) : address;

    std::unique_ptr<Rfc2217Port> net;
    PortFd fd = kNoPort;
    if (!address.empty()) {
        net = openNetworkPort(address);
        if (!net) return false;
        fd = net->fd();
    } else {
        fd = openLocalPort();
        if (fd == kNoPort) return false;
    }
    const bool isVirtual = ttyInfo.isVirtual;

    if (tracing()) traceEvent(TraceEvent::PortOpened, -1, portNumber);
    // The driver's queues keep the kernel's own sizes: a tty has nothing to set there.
    {
        std::lock_guard lock(timelineMutex);
        timeline.clear();
        timelineNext = 0;
    }
    // The radio listens from the start: RTS set, and DTR set while the port is open.
    if (!setLines(fd, isVirtual, net.get(), kLineDtr | kLineRts, true))
        ErrorReporter(N_("Nie można sterować linią DTR portu RS232"));

    std::shared_ptr<PortSession> port = std::move(preparedSession);
    port->fd = fd;
    port->isVirtual = isVirtual;
    port->net = std::move(net);
    port->eventMask = ttyInfo.eventMask;
    ttyInfo.fd = fd;
    setCurrentPort(port);
    setPurgeReceiveHook(&purgeReceiveBuffer);
    startThreads(port);
    ttyInfo.connected = true;
    return true;
}

// ---- opening and closing the port ----

namespace {

// What the port must put on the line at open to prove that it transmits.
constexpr char kSelfTest[] = "1234567890ABCDEFGHIJabcdefghij1234";
constexpr size_t kSelfTestLength = sizeof kSelfTest - 1;  // 34
constexpr int kSelfTestWaitMs = 2000;
constexpr uint32_t kPoolCheckMs = 100;
constexpr uint32_t kCloseSettleMs = 200;

// A program that ends with its port open closes it on the way out, so the
// reader and writer never outlive main (and the lock files go too).
void closePortAtExit() {
    if (BreakDownCommPort()) GlobalCleanup();
}

}  // namespace

bool OpenCommPort(int portNumber) {
    std::lock_guard life(lifecycleMutex);
    // Registered after the link's own objects exist, so it runs before they go.
    static const bool closesAtExit = std::atexit(closePortAtExit) == 0;
    (void)closesAtExit;
    if (ttyInfo.connected && BreakDownCommPort()) GlobalCleanup();
    PortFailing = 0;
    if (GlobalInitialize() < 0) {
        GlobalCleanup();
        return false;
    }
    InitTTYInfo();
    if (!SetupCommPort(portNumber)) {
        GlobalCleanup();
        return false;
    }
    // The writer makes its pool as the first thing it does and says so; the
    // open goes on at that moment (not at its next look), then pauses once.
    while (!waitForWriterPool(kPoolCheckMs)) continue;
    sleepMs(kPoolCheckMs);

    auto port = currentPort();
    const bool transmits =
        port &&
        (port->net
             ? port->net->writeData(reinterpret_cast<const uint8_t*>(kSelfTest), kSelfTestLength)
             : deviceTransmits(ttyInfo.fd, kSelfTest, kSelfTestLength, kSelfTestWaitMs));
    port.reset();
    if (!transmits) {
        LinkSuspended = 1;
        if (BreakDownCommPort()) GlobalCleanup();
        showLinkBox(N_("Błąd RS232"),
                    N_("Wybrany port jest portem do komunikacji na podczerwień (IRDA).\n"
                       "Radio nie pracuje poprawnie na tak skonfigurowanym porcie RS232.\n"
                       "Wybierz inny port."));
        return false;
    }
    WriteAllowed = 1;
    return true;
}

bool CloseCommPort() {
    LinkSuspended = 1;
    sleepMs(kCloseSettleMs);  // lets an exchange under way see the suspension and finish
    std::lock_guard life(lifecycleMutex);
    if (!BreakDownCommPort()) return false;
    GlobalCleanup();
    return true;
}

namespace {

bool breakDownLocked() {
    if (!ttyInfo.connected) return false;
    ttyInfo.connected = false;
    std::shared_ptr<PortSession> port = currentPort();
    if (!port) return false;  // cannot be: connected means set up
    {
        // From here on no command bound to this open keys the radio or queues a
        // frame, and whatever waits for its answer is woken.
        std::lock_guard lines(port->linesMutex);
        port->closed->set();
    }

    // A port that has failed would only repeat its failure in each of these. Its
    // reader or writer may also still be held in the box that reports the
    // failure: it ends when the operator closes that box (it holds its own share
    // of the port), so its late end is no error of the close either.
    const bool quiet = PortFailing != 0;
    if (!WaitForThreads(*port, kWaitForThreadsMs) && !quiet) {
        errno = ETIMEDOUT;
        ErrorHandler("Error closing port");
    }
    const PortFd fd = port->fd;
    Rfc2217Port* net = port->net.get();
    if (!setLines(fd, port->isVirtual, net, kLineDtr, false) && !quiet)
        ErrorReporter(N_("Nie można sterować linią DTR portu RS232"));
    if (!net && ttyInfo.haveSavedSettings && !restoreLineSettings(fd) && !quiet)
        ErrorReporter(N_("Nie można przywrócić poprzednich ustawień portu RS232"));
    const bool purged = net ? net->purge(true) : purgeDevice(fd, false);
    if (!purged && !quiet) ErrorReporter(N_("Nie można wyczyścić buforów portu RS232"));
    // The program never marks the port exclusive (see openDevice), but a copy of
    // an earlier program may have left the mark, which stays on the terminal
    // while anyone else holds it open (a simulator keeps its own end of the
    // pseudo-terminal): until it is cleared, no user but root can open the port.
    if (!net) clearExclusiveMark(fd);
    if (!setLines(fd, port->isVirtual, net, kLineRts, true) && !quiet)
        showLinkBox(N_("Błąd"),
                    N_("Nie można przełączyć radia w stan odbioru. Zrestartuj Windows!"));

    setPurgeReceiveHook(nullptr);
    ttyInfo.fd = kNoPort;
    setCurrentPort(nullptr);
    port.reset();  // the last holder closes the descriptor: normally this one
    if (tracing()) traceEvent(TraceEvent::PortClosed, -1, ttyInfo.portNumber);
    GoodFrameEvent.reset();
    BadFrameEvent.reset();
    AllowNextWriteEvent.reset();
    return true;
}

}  // namespace

bool BreakDownCommPort() {
    {
        std::lock_guard life(lifecycleMutex);
        if (!breakDownLocked()) return false;
    }
    if (PortClosedHook hook = portClosedHook; hook) hook();
    return true;
}

void GlobalCleanup() {
    std::lock_guard life(lifecycleMutex);
    if (!queueMutexObject.close())
        ErrorReporter(N_("Nie można skasować Mutex'a dla kolejki portu RS232!"));
    if (!halfDuplexMutexObject.close())
        ErrorReporter(N_("Nie można skasować Mutex'a dla halfduplexu portu RS232"));
    preparedSession.reset();  // an open that failed before its port was set up
}

void ErrorInComm(const char* text) {
    ErrorReporter(text);
    if (BreakDownCommPort()) GlobalCleanup();
    std::_Exit(0);
}

bool setRts(bool on) {
    auto port = currentPort();
    if (!port) {
        errno = EBADF;
        return false;
    }
    return setLines(port->fd, port->isVirtual, port->net.get(), kLineRts, on);
}

bool setRts(const PortBinding& binding, bool on) {
    auto port = lockBinding(binding);
    if (!port) {
        errno = EBADF;
        return false;
    }
    std::lock_guard lines(port->linesMutex);
    if (port->closed->isSet()) {
        errno = EBADF;
        return false;
    }
    return setLines(port->fd, port->isVirtual, port->net.get(), kLineRts, on);
}

std::vector<LineChange> lineTimeline() {
    std::lock_guard lock(timelineMutex);
    // Oldest first: from the slot the next change would overwrite.
    std::vector<LineChange> out(timeline.begin() + static_cast<std::ptrdiff_t>(timelineNext),
                                timeline.end());
    out.insert(out.end(), timeline.begin(),
               timeline.begin() + static_cast<std::ptrdiff_t>(timelineNext));
    return out;
}

}  // namespace wirak
