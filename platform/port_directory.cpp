#include "platform/port_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace wirak {

std::string portDirectory() {
    if (const char* dir = std::getenv("WIRAK_PORT_DIR"); dir && *dir) return dir;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/wirak/ports";
}

std::string portDirectoryEntry(int portNumber) {
    return portDirectory() + "/com" + std::to_string(portNumber);
}

std::string portDevicePath(int portNumber) {
    std::string entry = portDirectoryEntry(portNumber);
    struct stat st {};
    if (::lstat(entry.c_str(), &st) == 0) return entry;
    if (portNumber >= 1 && portNumber <= 32) return "/dev/ttyS" + std::to_string(portNumber - 1);
    if (portNumber >= 33 && portNumber <= 64)
        return "/dev/ttyUSB" + std::to_string(portNumber - 33);
    if (portNumber >= 65 && portNumber <= 96)
        return "/dev/ttyACM" + std::to_string(portNumber - 65);
    return {};
}

std::string windowsDeviceName(int portNumber) {
    char name[32];
    if (portNumber < 10)
        std::snprintf(name, sizeof name, "COM%d", portNumber);
    else
        std::snprintf(name, sizeof name, "\\\\.\\COM%d", portNumber);
    return name;
}

}  // namespace wirak
