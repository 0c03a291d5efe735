// The parts of the port directory that are the same on every system.
#include "platform/port_directory.h"

#include <cstdio>

namespace wirak {

std::string windowsDeviceName(int portNumber) {
    char name[32];
    if (portNumber < 10)
        std::snprintf(name, sizeof name, "COM%d", portNumber);
    else
        std::snprintf(name, sizeof name, "\\\\.\\COM%d", portNumber);
    return name;
}

}  // namespace wirak
