#include "link/serial_device.h"

#include <windows.h>
#include <winsock2.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "link/ERROR.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "link/READSTAT.h"
#include "link/port_session.h"
#include "link/rfc2217.h"
#include "platform/i18n.h"
#include "platform/win/win_text.h"

// The serial port on Windows: the COM device opened for overlapped I/O, so that
// the reader and writer wait for their operation and for the close's event in
// one WaitForMultipleObjects, as poll() waits for both on Linux.

namespace wirak {

namespace {

static_assert(sizeof(DCB) <= sizeof(SavedLineSettings::dcb));
static_assert(sizeof(COMMTIMEOUTS) <= sizeof(SavedLineSettings::timeouts));

HANDLE handleOf(PortFd fd) {
    return reinterpret_cast<HANDLE>(fd);
}

// An overlapped operation's record with an event of its own, for one thread.
struct Overlapped {
    OVERLAPPED ov{};
    Overlapped() { ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~Overlapped() {
        if (ov.hEvent) CloseHandle(ov.hEvent);
    }
    Overlapped(const Overlapped&) = delete;
    Overlapped& operator=(const Overlapped&) = delete;
};

// The outcome of an overlapped operation waited for beside the close's event.
enum class Done { Completed, Exit, Failed };

// Waits for the operation started on `io` (or for `exit`, which cancels it;
// timeoutMs then ends it as well). *count gets the bytes moved.
Done finish(HANDLE port, Overlapped& io, HANDLE exit, DWORD timeoutMs, DWORD* count) {
    HANDLE waits[2] = {io.ov.hEvent, exit};
    const DWORD w = WaitForMultipleObjects(exit ? 2 : 1, waits, FALSE, timeoutMs);
    if (w != WAIT_OBJECT_0) {
        // The close (or the time): the operation is called off and its end awaited,
        // so that nothing writes into the record after it is gone.
        CancelIo(port);
        GetOverlappedResult(port, &io.ov, count, TRUE);
        return w == WAIT_OBJECT_0 + 1 || w == WAIT_TIMEOUT ? Done::Exit : Done::Failed;
    }
    if (!GetOverlappedResult(port, &io.ov, count, FALSE)) {
        win::setErrnoFromLastError();
        return Done::Failed;
    }
    return Done::Completed;
}

// The port's name held by this copy while it has the port open, beside the
// system's own refusal of a second open: Wine does not refuse one, so two
// copies could share a port there. Any program that names ports the same way
// sees it as busy; the system frees the name however the copy ends.
std::mutex portNamesMutex;  // guards portNames; taken by open and close
std::map<PortFd, HANDLE> portNames;

HANDLE takePortName(const std::string& path) {
    std::string name = path;
    for (char& c : name)
        if (c == '\\') c = '_';
    HANDLE h = CreateMutexW(nullptr, FALSE, win::widen("Local\\wirak-port-" + name).c_str());
    if (h && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return h;
}

}  // namespace

// Opened without sharing: a port that another copy (or any program) holds is
// refused by the system, which says so as access denied.
PortFd openDevice(const std::string& path) {
    if (path.empty()) {
        errno = ENOENT;
        return kNoPort;
    }
    HANDLE port = CreateFileW(win::widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        errno = e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION ? EBUSY
                                                                         : win::errnoFromWindows(e);
        return kNoPort;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (GetFileType(port) != FILE_TYPE_CHAR || !GetCommState(port, &dcb)) {
        CloseHandle(port);
        errno = ENOTTY;
        return kNoPort;
    }
    HANDLE name = takePortName(path);
    if (!name) {
        CloseHandle(port);
        errno = EBUSY;
        return kNoPort;
    }
    const auto fd = reinterpret_cast<PortFd>(port);
    std::lock_guard lock(portNamesMutex);
    portNames[fd] = name;
    return fd;
}

void closeDevice(PortFd fd) {
    CloseHandle(handleOf(fd));
    std::lock_guard lock(portNamesMutex);
    if (auto it = portNames.find(fd); it != portNames.end()) {
        CloseHandle(it->second);
        portNames.erase(it);
    }
}

bool saveLineSettings(PortFd fd) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    COMMTIMEOUTS timeouts{};
    if (!GetCommState(handleOf(fd), &dcb) || !GetCommTimeouts(handleOf(fd), &timeouts)) {
        win::setErrnoFromLastError();
        return false;
    }
    std::memcpy(ttyInfo.savedSettings.dcb, &dcb, sizeof dcb);
    std::memcpy(ttyInfo.savedSettings.timeouts, &timeouts, sizeof timeouts);
    return true;
}

bool restoreLineSettings(PortFd fd) {
    DCB dcb{};
    COMMTIMEOUTS timeouts{};
    std::memcpy(&dcb, ttyInfo.savedSettings.dcb, sizeof dcb);
    std::memcpy(&timeouts, ttyInfo.savedSettings.timeouts, sizeof timeouts);
    // The lines stay as the close leaves them (the radio listens): the saved
    // settings must not take DTR or RTS down.
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    if (!SetCommState(handleOf(fd), &dcb) || !SetCommTimeouts(handleOf(fd), &timeouts)) {
        win::setErrnoFromLastError();
        return false;
    }
    return true;
}

// A port without modem lines (Wine's COM port on a pseudo-terminal) refuses the
// switch itself; RTS is set at every open anyway, so asking costs nothing.
bool deviceHasModemLines(PortFd fd) {
    return EscapeCommFunction(handleOf(fd), SETRTS) != 0;
}

bool switchDeviceLines(PortFd fd, bool dtr, bool rts, bool on) {
    if (dtr && !EscapeCommFunction(handleOf(fd), on ? SETDTR : CLRDTR)) {
        win::setErrnoFromLastError();
        return false;
    }
    if (rts && !EscapeCommFunction(handleOf(fd), on ? SETRTS : CLRRTS)) {
        win::setErrnoFromLastError();
        return false;
    }
    return true;
}

// The reader's own read is not aborted: the purge drops what the driver holds.
bool purgeDevice(PortFd fd, bool receiveOnly) {
    if (PurgeComm(handleOf(fd), receiveOnly ? PURGE_RXCLEAR : PURGE_RXCLEAR | PURGE_TXCLEAR))
        return true;
    win::setErrnoFromLastError();
    return false;
}

void clearExclusiveMark(PortFd) {}  // a COM port is never left marked

bool UpdateConnection(PortFd fd) {
    HANDLE port = handleOf(fd);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port, &dcb)) {
        ErrorReporter(N_("Nie można odczytać konfiguracji portu RS232. Zrestartuj Windows!"));
        return false;
    }
    dcb.BaudRate = dcbRSspeed;
    dcb.ByteSize = ttyInfo.byteSize;
    dcb.StopBits = ttyInfo.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    // A port on a pseudo-terminal has no parity, as on Linux.
    const bool parity = ttyInfo.parityEven && !ttyInfo.isVirtual;
    dcb.Parity = parity ? EVENPARITY : NOPARITY;
    dcb.fParity = parity;
    // A byte with a parity error reads as 0 and spoils its frame's CRC.
    dcb.fErrorChar = parity;
    dcb.ErrorChar = 0;
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;  // a line error must not stop the reads until it is cleared
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.XonChar = static_cast<char>(ttyInfo.xonChar);
    dcb.XoffChar = static_cast<char>(ttyInfo.xoffChar);
    // A read takes what has come and returns at once; the reader waits for the
    // next byte with WaitCommEvent. (A read that waits for the first byte and then
    // returns is not kept to by every driver: Wine's waits for the whole count.)
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    if (!SetCommState(port, &dcb) || !SetCommTimeouts(port, &timeouts)) {
        win::setErrnoFromLastError();
        ErrorReporter(N_("Nie można ustawić konfiguracji portu RS232. Zrestartuj Windows!"));
        return false;
    }
    return true;
}

bool deviceTransmits(PortFd fd, const char* bytes, size_t count, int waitMs) {
    HANDLE port = handleOf(fd);
    Overlapped io;
    DWORD n = 0;
    if (!WriteFile(port, bytes, static_cast<DWORD>(count), &n, &io.ov)) {
        if (GetLastError() != ERROR_IO_PENDING) return false;
        const Done done = finish(port, io, nullptr, static_cast<DWORD>(waitMs), &n);
        if (done == Done::Exit) return true;  // still under way after the wait
        if (done == Done::Failed) return false;
    }
    return n == count;
}

// ---- the line's status ----

namespace {
constexpr DWORD kLineErrors = CE_FRAME | CE_RXPARITY | CE_OVERRUN | CE_RXOVER;
}

bool StatusWatch::start(PortFd fd) {
    DWORD errors = 0;
    active_ = ClearCommError(handleOf(fd), &errors, nullptr) != 0;
    return active_;
}

uint32_t StatusWatch::pending(PortFd fd, uint32_t mask, bool& failed) {
    failed = false;
    if (!active_) return 0;
    DWORD errors = 0;
    // The system reads and clears the error state in one call.
    if (!ClearCommError(handleOf(fd), &errors, nullptr)) {
        win::setErrnoFromLastError();
        failed = true;
        return 0;
    }
    uint32_t events = 0;
    if (errors & kLineErrors) events |= kEvErr;
    if (errors & CE_BREAK) events |= kEvBreak;
    return events & mask;
}

bool StatusWatch::clearErrors(PortFd fd) {
    DWORD errors = 0;
    if (ClearCommError(handleOf(fd), &errors, nullptr)) return true;
    win::setErrnoFromLastError();
    return false;
}

bool ReportCommError(StatusWatch& watch, PortFd fd) {
    return watch.clearErrors(fd);
}

void ReportStatusEvent(StatusWatch& watch, PortFd fd, uint32_t events, FailureEpisode& episode) {
    if ((events & kEvErr) && !ReportCommError(watch, fd))
        episode.fail(N_("Błąd zerowania błędów portu RS232. Zrestartuj Windows!"));
}

// ---- the reader ----

namespace {

void checkStatus(StatusWatch& watch, PortSession& port, FailureEpisode& episode) {
    bool failed = false;
    const uint32_t events = watch.pending(port.fd, port.eventMask, failed);
    if (failed)
        episode.fail(N_("Błąd systemu lub sterownika portu RS232. Zrestatruj Windows!"));
    else if (events != 0)
        ReportStatusEvent(watch, port.fd, events, episode);
}

// A read of the network port: bytes to the synchroniser; the server's hang-up
// (0) is a failure of the port, a read with only Telnet commands is nothing.
void readNetwork(PortSession& port, FailureEpisode& episode) {
    uint8_t chunk[kReadChunk];
    const long n = port.net->readData(chunk, sizeof chunk);
    if (n > 0) {
        episode.succeed();
        OutputABuffer(chunk, static_cast<size_t>(n));
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n == 0) errno = ECONNRESET;
    episode.fail(N_("Błąd odczytu z portu RS232"));
}

// The network port: its socket signals an event when bytes (or the hang-up)
// come, waited for beside the close's.
void readNetworkUntilExit(PortSession& port) {
    FailureEpisode episode;
    HANDLE socketEvent = WSACreateEvent();
    const auto socket = static_cast<SOCKET>(port.fd);
    if (socketEvent == WSA_INVALID_EVENT ||
        WSAEventSelect(socket, socketEvent, FD_READ | FD_CLOSE) != 0) {
        errno = EIO;
        episode.fail(N_("Błąd systemu przy odczycie z portu RS232. Zrestartuj Windows!"));
    }
    HANDLE waits[2] = {socketEvent, static_cast<HANDLE>(port.threadExit.handle())};
    for (;;) {
        if (episode.failing() && port.threadExit.wait(kFailureBackOffMs)) break;
        const DWORD w = WaitForMultipleObjects(2, waits, FALSE, kReaderWaitMs);
        if (w == WAIT_OBJECT_0 + 1 || port.threadExit.isSet()) break;
        if (w == WAIT_OBJECT_0) {
            WSANETWORKEVENTS happened{};
            WSAEnumNetworkEvents(socket, socketEvent, &happened);  // clears the event
            readNetwork(port, episode);
        } else if (w == WAIT_TIMEOUT) {
            // A connection that has gone stays failed; a quiet one is well.
            if (episode.failing())
                readNetwork(port, episode);
            else
                episode.succeed();
        } else {
            win::setErrnoFromLastError();
            episode.fail(N_("Błąd systemu przy odczycie z portu RS232. Zrestartuj Windows!"));
        }
    }
    if (socketEvent != WSA_INVALID_EVENT) {
        WSAEventSelect(socket, nullptr, 0);
        WSACloseEvent(socketEvent);
    }
}

}  // namespace

namespace {

// Reads what the port holds now (up to `max` bytes): the count, or -1 with
// errno when the read failed, or -2 when the close came meanwhile.
long readWhatHasCome(HANDLE device, Overlapped& io, HANDLE exit, uint8_t* out, DWORD max) {
    DWORD n = 0;
    ResetEvent(io.ov.hEvent);
    if (ReadFile(device, out, max, &n, &io.ov)) return static_cast<long>(n);
    if (GetLastError() != ERROR_IO_PENDING) {
        win::setErrnoFromLastError();
        return -1;
    }
    const Done done = finish(device, io, exit, INFINITE, &n);
    if (done == Done::Exit) return -2;
    return done == Done::Failed ? -1 : static_cast<long>(n);
}

}  // namespace

void readPortUntilExit(PortSession& port) {
    if (port.net) {
        readNetworkUntilExit(port);
        return;
    }
    HANDLE device = handleOf(port.fd);
    HANDLE exit = static_cast<HANDLE>(port.threadExit.handle());
    StatusWatch status;
    if (!port.isVirtual) status.start(port.fd);
    FailureEpisode episode;
    if (!SetCommMask(device, EV_RXCHAR | EV_ERR | EV_BREAK)) {
        win::setErrnoFromLastError();
        episode.fail(N_("Błąd systemu przy odczycie z portu RS232. Zrestartuj Windows!"));
    }
    Overlapped readIo, waitIo;
    bool waiting = false;  // a WaitCommEvent is under way on waitIo
    DWORD events = 0;
    for (;;) {
        // A failing port is tried again only every 100 ms, so a dead device
        // never keeps the thread busy.
        if (episode.failing() && port.threadExit.wait(kFailureBackOffMs)) break;
        uint8_t chunk[kReadChunk];
        const long n = readWhatHasCome(device, readIo, exit, chunk, sizeof chunk);
        if (n == -2 || port.threadExit.isSet()) break;
        if (n < 0) {
            episode.fail(N_("Błąd operacji nakładanych przy odczycie. Zrestartuj Winodows!"));
            continue;
        }
        if (n > 0) {
            episode.succeed();
            OutputABuffer(chunk, static_cast<size_t>(n));
        } else if (!waiting) {
            // Nothing yet: wait for the next byte. A byte that came between the
            // read and this call is found by the read that follows.
            ResetEvent(waitIo.ov.hEvent);
            if (!WaitCommEvent(device, &events, &waitIo.ov)) {
                if (GetLastError() == ERROR_IO_PENDING) {
                    waiting = true;
                } else {
                    win::setErrnoFromLastError();
                    episode.fail(
                        N_("Błąd systemu przy odczycie z portu RS232. Zrestartuj Windows!"));
                }
            }
            continue;
        } else {
            HANDLE waits[2] = {waitIo.ov.hEvent, exit};
            const DWORD w = WaitForMultipleObjects(2, waits, FALSE, kReaderWaitMs);
            if (w == WAIT_OBJECT_0 + 1) break;
            if (w == WAIT_OBJECT_0) {
                DWORD ignored = 0;
                GetOverlappedResult(device, &waitIo.ov, &ignored, FALSE);
                waiting = false;
            } else if (w == WAIT_TIMEOUT) {
                episode.succeed();  // a quiet half second: nothing is wrong with the port
            } else {
                win::setErrnoFromLastError();
                episode.fail(N_("Błąd systemu przy odczycie z portu RS232. Zrestartuj Windows!"));
            }
        }
        if (status.active() && !episode.failing()) checkStatus(status, port, episode);
    }
    if (waiting) {
        // The wait for the next byte is called off before its record goes.
        DWORD ignored = 0;
        CancelIo(device);
        GetOverlappedResult(device, &waitIo.ov, &ignored, TRUE);
    }
}

// ---- the writer ----

void writeDevice(PortSession& port, const uint8_t* bytes, uint32_t count, FailureEpisode& episode) {
    HANDLE device = handleOf(port.fd);
    Overlapped io;
    DWORD n = 0;
    if (!WriteFile(device, bytes, count, &n, &io.ov)) {
        if (GetLastError() != ERROR_IO_PENDING) {
            win::setErrnoFromLastError();
            episode.fail(N_("Błąd procedury zapisu. Zrestartuj Windows!"));
            return;
        }
        const Done done =
            finish(device, io, static_cast<HANDLE>(port.threadExit.handle()), INFINITE, &n);
        if (done == Done::Exit) return;  // the close: the rest of the frame is dropped
        if (done == Done::Failed) {
            episode.fail(N_("Błąd systemu przy zapisie do portu RS232. Zrestartuj Windows!"));
            return;
        }
    }
    if (n < count) {
        errno = EIO;
        episode.fail(N_("Błąd zapisu danych do portu RS232. Zrestartuj Windows!"));
        return;
    }
    episode.succeed();
}

}  // namespace wirak
