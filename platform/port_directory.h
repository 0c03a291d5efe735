#pragma once
// Where a port number leads on this machine. An entry comN in the port directory
// (a symbolic link to a device, as the simulator makes for its pseudo-terminal)
// wins; otherwise COM1-32 are /dev/ttyS0-31, COM33-64 /dev/ttyUSB0-31 and
// COM65-96 /dev/ttyACM0-31.

#include <string>

namespace wirak {

// $WIRAK_PORT_DIR; else $XDG_CONFIG_HOME/wirak/ports (~/.config/wirak/ports
// without it), or ~/.config/wirak/ports when only that one exists.
std::string portDirectory();

// The entry for port n in the port directory ("<dir>/com<n>"), whether or not it exists.
std::string portDirectoryEntry(int portNumber);

// The device to open for port n: the directory entry when it exists, else the
// default device, else an empty string (no such port on this machine).
std::string portDevicePath(int portNumber);

// A network serial port for port n: "rfc2217://host:port" when the port was
// given one on the command line, or its directory entry is a symbolic link to
// such an address (ln -s rfc2217://host:port comN) or a file whose first line
// is one; otherwise empty.
std::string portNetworkAddress(int portNumber);

// Whether the port directory has an entry for port n (on Windows: a line of ports.ini).
bool portDirectoryHasEntry(int portNumber);

// The device or address a port-directory entry (or a device) is a symbolic link
// to; empty when it is none (always on Windows, where an entry is no link).
std::string linkTarget(const std::string& path);

// Whether a serial device opens only for the members of a group (dialout on
// Linux); on Windows a port is refused only while another program has it.
bool portsOpenToGroupOnly();

// Gives a network address a port number of its own for this run: the first
// number from 100 up with no directory entry (the numbers no default device
// has). Returns the number. Start-up only.
int assignNetworkPort(const std::string& address);

// The device name the system uses for port n: "COM5" below 10, the device-path
// form "\\.\COM12" from 10 to 999. Kept for messages and the unit of record.
std::string windowsDeviceName(int portNumber);

}  // namespace wirak
