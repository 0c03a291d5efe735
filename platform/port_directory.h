#pragma once
// Where a port number leads on this machine. An entry comN in the port directory
// (a symbolic link to a device, as the simulator makes for its pseudo-terminal)
// wins; otherwise COM1-32 are /dev/ttyS0-31, COM33-64 /dev/ttyUSB0-31 and
// COM65-96 /dev/ttyACM0-31.

#include <string>

namespace wirak {

// $WIRAK_PORT_DIR, or ~/.config/wirak/ports when it is not set.
std::string portDirectory();

// The entry for port n in the port directory ("<dir>/com<n>"), whether or not it exists.
std::string portDirectoryEntry(int portNumber);

// The device to open for port n: the directory entry when it exists, else the
// default device, else an empty string (no such port on this machine).
std::string portDevicePath(int portNumber);

// The device name the system uses for port n: "COM5" below 10, the device-path
// form "\\.\COM12" from 10 to 999. Kept for messages and the unit of record.
std::string windowsDeviceName(int portNumber);

}  // namespace wirak
