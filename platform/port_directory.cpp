#include "platform/port_directory.h"

#include "platform/xdg_dirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

namespace wirak {

std::string portDirectory() {
    if (const char* dir = std::getenv("WIRAK_PORT_DIR"); dir && *dir) return dir;
    const std::string xdg = configHome() + "/wirak/ports";
    if (isDirectory(xdg)) return xdg;
    // Links made before the configuration folder was moved keep working.
    const char* home = std::getenv("HOME");
    const std::string old = std::string(home && *home ? home : "/tmp") + "/.config/wirak/ports";
    return isDirectory(old) ? old : xdg;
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

namespace {

constexpr const char* kNetworkScheme = "rfc2217://";

// Port numbers given a network address on the command line; written at start-up.
std::mutex assignedMutex;
std::map<int, std::string> assigned;

bool isNetworkAddress(const std::string& text) {
    return text.rfind(kNetworkScheme, 0) == 0;
}

}  // namespace

bool portDirectoryHasEntry(int portNumber) {
    struct stat st {};
    return ::lstat(portDirectoryEntry(portNumber).c_str(), &st) == 0;
}

std::string linkTarget(const std::string& path) {
    char target[512];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

bool portsOpenToGroupOnly() {
    return true;
}

std::string portNetworkAddress(int portNumber) {
    {
        std::lock_guard lock(assignedMutex);
        if (auto it = assigned.find(portNumber); it != assigned.end()) return it->second;
    }
    const std::string entry = portDirectoryEntry(portNumber);
    struct stat st {};
    if (::lstat(entry.c_str(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode)) {
        char target[512];
        const ssize_t n = ::readlink(entry.c_str(), target, sizeof target - 1);
        if (n <= 0) return {};
        const std::string t(target, static_cast<size_t>(n));
        return isNetworkAddress(t) ? t : std::string();
    }
    if (!S_ISREG(st.st_mode)) return {};
    std::ifstream in(entry);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return isNetworkAddress(line) ? line : std::string();
}

int assignNetworkPort(const std::string& address) {
    std::lock_guard lock(assignedMutex);
    int n = 100;
    for (;; ++n) {
        struct stat st {};
        if (assigned.count(n) == 0 && ::lstat(portDirectoryEntry(n).c_str(), &st) != 0) break;
    }
    assigned[n] = address;
    return n;
}

}  // namespace wirak
