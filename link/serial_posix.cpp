#include "link/serial_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "link/ERROR.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "link/READSTAT.h"
#include "link/port_session.h"
#include "link/rfc2217.h"
#include "platform/i18n.h"

namespace wirak {

namespace {

speed_t baudConstant(uint32_t baud) {
    switch (baud) {
        case 9600:
            return B9600;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        default:
            return B19200;
    }
}

}  // namespace

// The port is not marked exclusive with TIOCEXCL: that mark belongs to the
// device, not to this open. Whenever something else keeps the device open (the
// simulator its side of the pty, a network serial daemon its device) it
// outlives a copy that is killed before its close, and from then on no user but
// root can open the port, nor clear the mark, until the device is made anew.
// The lock belongs to the open descriptor, so the kernel lets go of it however
// the copy ends; a port that another copy holds (or another program that locks
// serial devices the same way) is refused as busy before anything of it is
// touched, root or not.
PortFd openDevice(const std::string& path) {
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    int e = 0;
    if (!::isatty(fd))
        e = ENOTTY;
    else if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        e = errno == EWOULDBLOCK ? EBUSY : errno;
    if (e != 0) {
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

void closeDevice(PortFd fd) {
    ::close(fd);
}

bool saveLineSettings(PortFd fd) {
    return ::tcgetattr(fd, &ttyInfo.savedSettings) == 0;
}

// The saved settings, except that closing the descriptor must not drop the
// lines (HUPCL), so the radio stays in receive.
bool restoreLineSettings(PortFd fd) {
    termios t = ttyInfo.savedSettings;
    t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

// A pseudo-terminal (and any driver without modem lines) refuses TIOCMGET.
bool deviceHasModemLines(PortFd fd) {
    int bits = 0;
    if (::ioctl(fd, TIOCMGET, &bits) == 0) return true;
    return errno != ENOTTY && errno != EINVAL;
}

bool switchDeviceLines(PortFd fd, bool dtr, bool rts, bool on) {
    int bits = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    return ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

bool purgeDevice(PortFd fd, bool receiveOnly) {
    return ::tcflush(fd, receiveOnly ? TCIFLUSH : TCIOFLUSH) == 0;
}

void clearExclusiveMark(PortFd fd) {
    ::ioctl(fd, TIOCNXCL);
}

bool UpdateConnection(PortFd fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        ErrorReporter(N_("Nie można odczytać konfiguracji portu RS232. Zrestartuj Windows!"));
        return false;
    }
    // Raw bytes both ways; VMIN 1 / VTIME 0 as cfmakeraw leaves them, so a read
    // of an empty non-blocking port says EAGAIN rather than end of file. The
    // reader waits in poll() and takes what has arrived, up to 16 bytes.
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, baudConstant(dcbRSspeed));
    ::cfsetospeed(&t, baudConstant(dcbRSspeed));
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARODD | CRTSCTS | HUPCL);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    // A pseudo-terminal has no line and no parity: its driver drops the bit from
    // every setting, and the C library then calls a setting that changes nothing
    // else refused (EINVAL), as when a copy opens a pty that the copy before it
    // left at 19200 raw. So parity is asked of real ports only.
    if (ttyInfo.parityEven && !ttyInfo.isVirtual) {
        t.c_cflag |= PARENB;
        t.c_iflag |= INPCK;  // a byte with a parity error reads as 0 and spoils its frame's CRC
    }
    if (ttyInfo.stopBits == 2) t.c_cflag |= CSTOPB;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | IGNPAR);
    t.c_cc[VSTART] = static_cast<cc_t>(ttyInfo.xonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(ttyInfo.xoffChar);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        ErrorReporter(N_("Nie można ustawić konfiguracji portu RS232. Zrestartuj Windows!"));
        return false;
    }
    return true;
}

// A write that cannot be made, or stops short, is a port that does not transmit
// (an infrared port); one still under way after the wait counts as passed.
bool deviceTransmits(PortFd fd, const char* bytes, size_t count, int waitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return true;
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0) {
            if (errno == EINTR) continue;
            ErrorInComm(N_("Błąd systemu. Zrestartuj Windows!"));
        }
        if (ready == 0) return true;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
    }
    return true;
}

namespace {

// Reads what the port has (up to 16 bytes) into the synchroniser. A read that
// finds nothing is fine (an execution thread purged the driver meanwhile); a
// hang-up or an error is a failure of the port.
void readPort(PortSession& port, short revents, FailureEpisode& episode) {
    const bool broken = (revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    if (revents & POLLIN) {
        uint8_t chunk[kReadChunk];
        const ssize_t n = port.net ? port.net->readData(chunk, sizeof chunk)
                                   : ::read(port.fd, chunk, sizeof chunk);
        if (n > 0) {
            episode.succeed();
            OutputABuffer(chunk, static_cast<size_t>(n));
            return;
        }
        const bool nothingYet = n < 0 && (errno == EAGAIN || errno == EINTR);
        if (!nothingYet) {
            // End of file: the other side has gone (the server hung up, the pty closed).
            if (n == 0) errno = port.net ? ECONNRESET : EIO;
            episode.fail(N_("Błąd odczytu z portu RS232"));
            return;
        }
        if (!broken) return;
    }
    if (broken) {
        errno = EIO;
        episode.fail(N_("Błąd operacji nakładanych przy odczycie. Zrestartuj Winodows!"));
    }
}

// Looks at the port's status once a round (real ports only).
void checkStatus(StatusWatch& watch, PortSession& port, FailureEpisode& episode) {
    bool failed = false;
    const uint32_t events = watch.pending(port.fd, port.eventMask, failed);
    if (failed)
        episode.fail(N_("Błąd systemu lub sterownika portu RS232. Zrestatruj Windows!"));
    else if (events != 0)
        ReportStatusEvent(watch, port.fd, events, episode);
}

}  // namespace

void readPortUntilExit(PortSession& portRef) {
    PortSession* port = &portRef;
    StatusWatch status;
    if (!port->isVirtual && !port->net) status.start(port->fd);
    FailureEpisode episode;
    for (;;) {
        // A failing port is tried again only every 100 ms, so a dead device
        // never keeps the thread busy.
        if (episode.failing() && port->threadExit.wait(kFailureBackOffMs)) break;
        pollfd fds[2] = {{port->fd, POLLIN, 0}, {port->threadExit.fd(), POLLIN, 0}};
        const bool lookEveryRound = status.active() || episode.failing();
        const int ready = ::poll(fds, 2, lookEveryRound ? kReaderWaitMs : -1);
        if (ready < 0) {
            if (errno != EINTR)
                episode.fail(N_("Błąd systemu przy odczycie z portu RS232. Zrestartuj Windows!"));
            continue;
        }
        if (fds[1].revents != 0) break;
        if (ready == 0)
            episode.succeed();  // a quiet half second: nothing is wrong with the port
        else
            readPort(*port, fds[0].revents, episode);
        if (status.active() && !episode.failing()) checkStatus(status, *port, episode);
    }
}

void writeDevice(PortSession& port, const uint8_t* bytes, uint32_t count, FailureEpisode& episode) {
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(port.fd, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            episode.fail(done == 0 ? N_("Błąd procedury zapisu. Zrestartuj Windows!")
                                   : N_("Błąd zapisu danych do portu RS232. Zrestartuj Windows!"));
            return;
        }
        pollfd fds[2] = {{port.fd, POLLOUT, 0}, {port.threadExit.fd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            ErrorInComm(N_("Błąd systemu. Zrestartuj Windows!"));
        }
        if (fds[1].revents != 0) return;  // the close: the rest of the frame is dropped
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            errno = EIO;
            episode.fail(N_("Błąd systemu przy zapisie do portu RS232. Zrestartuj Windows!"));
            return;
        }
    }
    episode.succeed();
}

}  // namespace wirak
