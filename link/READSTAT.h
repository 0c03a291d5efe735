#pragma once
// Status events of the port: what the reader learns about the line besides its
// bytes. Of all the events only the error event is acted upon: the port's error
// state is read and cleared. The modem-line events (CTS, DSR, RLSD, RING) are in
// the event mask for completeness; nothing in the program acts on them, so the
// reader does not watch the lines.

#ifndef _WIN32
#include <linux/serial.h>
#endif

#include <cstdint>

#include "link/port_session.h"

namespace wirak {

inline constexpr uint32_t kEvCts = 0x008;
inline constexpr uint32_t kEvDsr = 0x010;
inline constexpr uint32_t kEvRlsd = 0x020;
inline constexpr uint32_t kEvBreak = 0x040;
inline constexpr uint32_t kEvErr = 0x080;
inline constexpr uint32_t kEvRing = 0x100;

// The port's line-status counters as the reader last saw them (on Windows the
// port's error state, which ClearCommError reads and clears). Reader thread only.
class StatusWatch {
  public:
    // Takes the port's counters as the starting point. Returns false when the
    // port keeps none (a pseudo-terminal, a driver without counters); the watch
    // then stays inactive and reports nothing.
    bool start(PortFd fd);
    bool active() const { return active_; }

    // The events since the last look, within mask: kEvErr when framing, parity
    // or overrun errors were counted, kEvBreak for a break. Sets failed when the
    // port could not be asked (errno set).
    uint32_t pending(PortFd fd, uint32_t mask, bool& failed);

    // Reads and clears the port's error state: the counters become the new
    // starting point. Returns false on failure (errno set).
    bool clearErrors(PortFd fd);

  private:
    bool active_ = false;
#ifndef _WIN32
    serial_icounter_struct seen_{};
#endif
};

// Acts on status events: the error event clears the port's error state with
// ReportCommError; a failure of that is reported through the gate.
void ReportStatusEvent(StatusWatch& watch, PortFd fd, uint32_t events, FailureEpisode& episode);
bool ReportCommError(StatusWatch& watch, PortFd fd);

}  // namespace wirak
