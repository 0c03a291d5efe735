#include "shell/session_notes.h"

#include <string>

#include "platform/port_directory.h"
#include "platform/preferences.h"
#include "platform/support_log.h"

namespace wirak {

namespace {

// A network address given on the command line has a number for this run only.
bool numberOfThisRunOnly(int port) {
    return !portNetworkAddress(port).empty() && !portDirectoryHasEntry(port);
}

}  // namespace

// What port n leads to: the network address, or the device (a directory entry
// with the device it links to).
static std::string portTarget(int port) {
    std::string network = portNetworkAddress(port);
    if (!network.empty()) return network;
    std::string device = portDevicePath(port);
    if (const std::string target = linkTarget(device); !target.empty()) device += " -> " + target;
    return device;
}

void noteConnection(int port, int unit) {
    if (!numberOfThisRunOnly(port)) preferences().setNumber(kPrefPort, port);
    preferences().setNumber(kPrefUnit, unit);
    supportNote("connection: port " + std::to_string(port) + " (" + portTarget(port) + "), unit " +
                std::to_string(unit));
}

}  // namespace wirak
