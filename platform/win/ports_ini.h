#pragma once
// The network ports of a Windows machine: <port directory>\ports.ini, one line
// each, comN=rfc2217://host:port (other lines are kept as they are).

#include <map>
#include <string>

namespace wirak::win {

// <port directory>\ports.ini.
std::string portsIniPath();

// Its network ports by number; a line that is not comN=address is skipped.
std::map<int, std::string> configuredPorts();

// Adds the line comN=address; false with the system's reason in *error.
bool addConfiguredPort(int number, const std::string& address, std::string* error);

// Drops every line of comN; false with the reason in *error when the file
// cannot be written.
bool removeConfiguredPort(int number, std::string* error);

}  // namespace wirak::win
