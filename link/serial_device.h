#pragma once
// The system's side of the serial port, for the link's own sources: opening and
// locking the device, its line settings, modem lines and purges, and the waits
// of the reader and the writer. serial_posix.cpp has Linux's (termios, poll,
// ioctl, flock), serial_win.cpp Windows' (the COM API with overlapped I/O).
// Inside the link only.

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/port_handle.h"

namespace wirak {

struct PortSession;
class FailureEpisode;

// Bytes per read of the reader, as they arrive.
inline constexpr size_t kReadChunk = 16;
// One round of the reader at most while there is something to look at without
// bytes: the status of a real port, or a failing port whose quiet half second
// ends its failure episode. Otherwise it sleeps until bytes or the end come.
inline constexpr int kReaderWaitMs = 500;
inline constexpr uint32_t kFailureBackOffMs = 100;  // pause between attempts on a failing port

// Opens the device and locks it for this copy. A path that is missing or is not
// a serial port is refused (ENOENT, ENOTTY), one that another copy holds is
// busy (EBUSY). Returns kNoPort with errno set.
PortFd openDevice(const std::string& path);
void closeDevice(PortFd fd);

// Keeps the port's settings in ttyInfo, to be put back at close. errno on failure.
bool saveLineSettings(PortFd fd);
// Puts back what saveLineSettings kept, except that the lines stay up.
bool restoreLineSettings(PortFd fd);

// A pseudo-terminal (and any driver without modem lines) has none.
bool deviceHasModemLines(PortFd fd);
// Switches DTR and/or RTS of a local port (errno on failure).
bool switchDeviceLines(PortFd fd, bool dtr, bool rts, bool on);
// Drops the input, or both directions.
bool purgeDevice(PortFd fd, bool receiveOnly);
// Clears an exclusive mark an earlier program may have left (Linux only).
void clearExclusiveMark(PortFd fd);

// Writes the self-test bytes: false when the port does not take them (or stops
// short); still under way after waitMs counts as taken.
bool deviceTransmits(PortFd fd, const char* bytes, size_t count, int waitMs);

// The reader's loop over the open port until the close asks it to end: bytes
// to the synchroniser, status events, failures through the episode's gate.
void readPortUntilExit(PortSession& port);

// Puts all bytes on the line of a local port; the rest is dropped when the close
// asks the writer to end. A failure goes to the episode.
void writeDevice(PortSession& port, const uint8_t* bytes, uint32_t count, FailureEpisode& episode);

}  // namespace wirak
