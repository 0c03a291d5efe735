#include "shell/session_notes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/port_directory.h"
#include "platform/preferences.h"
#include "platform/support_log.h"

namespace wirak {

namespace {

// A network address given on the command line has a number for this run only.
bool numberOfThisRunOnly(int port) {
    struct stat st {};
    return !portNetworkAddress(port).empty() && ::lstat(portDirectoryEntry(port).c_str(), &st) != 0;
}

}  // namespace

// What port n leads to: the network address, or the device (a directory entry
// with the device it links to).
static std::string portTarget(int port) {
    std::string network = portNetworkAddress(port);
    if (!network.empty()) return network;
    std::string device = portDevicePath(port);
    char target[512];
    const ssize_t n = ::readlink(device.c_str(), target, sizeof target - 1);
    if (n > 0) device += " -> " + std::string(target, static_cast<size_t>(n));
    return device;
}

void noteConnection(int port, int unit) {
    if (!numberOfThisRunOnly(port)) preferences().setNumber(kPrefPort, port);
    preferences().setNumber(kPrefUnit, unit);
    supportNote("connection: port " + std::to_string(port) + " (" + portTarget(port) + "), unit " +
                std::to_string(unit));
}

}  // namespace wirak
