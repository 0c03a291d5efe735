#pragma once
// The line an open error of a port adds under its message: what was tried
// (the device, with the target of a port-directory link, or the network
// address), and for a device the user may not open, the group that may.

#include <string>

namespace wirak {

// "Urządzenie: /dev/ttyUSB0\r\n" or "Adres: rfc2217://host:port\r\n", then for a
// permission error (EACCES, EPERM) the dialout line. `portNumber` names the port
// when nothing was there to try.
std::string portErrorDetail(int errorNumber, const std::string& tried, int portNumber);

// The same for the port that SetupCommPort is opening.
void ErrorReporterForPort(const char* text);

}  // namespace wirak
