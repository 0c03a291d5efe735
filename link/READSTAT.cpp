#include "link/READSTAT.h"

#include "platform/i18n.h"

#include <sys/ioctl.h>

namespace wirak {

namespace {
bool readCounters(int fd, serial_icounter_struct& counters) {
    return ::ioctl(fd, TIOCGICOUNT, &counters) == 0;
}
}  // namespace

bool StatusWatch::start(PortFd fd) {
    active_ = readCounters(fd, seen_);
    return active_;
}

uint32_t StatusWatch::pending(PortFd fd, uint32_t mask, bool& failed) {
    failed = false;
    if (!active_) return 0;
    serial_icounter_struct now{};
    if (!readCounters(fd, now)) {
        failed = true;
        return 0;
    }
    uint32_t events = 0;
    if (now.frame != seen_.frame || now.parity != seen_.parity || now.overrun != seen_.overrun ||
        now.buf_overrun != seen_.buf_overrun)
        events |= kEvErr;
    if (now.brk != seen_.brk) {
        events |= kEvBreak;
        seen_.brk = now.brk;  // nothing clears a break; look for the next one
    }
    return events & mask;
}

bool StatusWatch::clearErrors(PortFd fd) {
    serial_icounter_struct now{};
    if (!readCounters(fd, now)) return false;
    seen_ = now;
    return true;
}

bool ReportCommError(StatusWatch& watch, PortFd fd) {
    return watch.clearErrors(fd);
}

void ReportStatusEvent(StatusWatch& watch, PortFd fd, uint32_t events, FailureEpisode& episode) {
    if ((events & kEvErr) && !ReportCommError(watch, fd))
        episode.fail(N_("Błąd zerowania błędów portu RS232. Zrestartuj Windows!"));
}

}  // namespace wirak
