#include "shell/session_notes.h"

#include <sys/stat.h>

#include <string>

#include "platform/port_directory.h"
#include "platform/preferences.h"

namespace wirak {

namespace {

// A network address given on the command line has a number for this run only.
bool numberOfThisRunOnly(int port) {
    struct stat st {};
    return !portNetworkAddress(port).empty() && ::lstat(portDirectoryEntry(port).c_str(), &st) != 0;
}

}  // namespace

void noteConnection(int port, int unit) {
    if (!numberOfThisRunOnly(port)) preferences().setNumber(kPrefPort, port);
    preferences().setNumber(kPrefUnit, unit);
}

}  // namespace wirak
