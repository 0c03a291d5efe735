#include "platform/port_directory.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/win/ports_ini.h"
#include "platform/win/win_text.h"

// On Windows a COM number is the device itself (\\.\COMn); the directory is the
// program's folder of the user's profile, whose ports.ini gives ports that lead
// over the network, one line each: comN=rfc2217://host:port.

namespace wirak {

namespace {

std::mutex assignedMutex;  // guards assigned; written at start-up
std::map<int, std::string> assigned;

std::string environment(const wchar_t* name) {
    wchar_t value[1024];
    const DWORD n = GetEnvironmentVariableW(name, value, 1024);
    return n > 0 && n < 1024 ? win::narrow(std::wstring_view(value, n)) : std::string();
}

}  // namespace

std::string portDirectory() {
    if (std::string dir = environment(L"WIRAK_PORT_DIR"); !dir.empty()) return dir;
    std::string appData = environment(L"APPDATA");
    if (appData.empty()) appData = environment(L"USERPROFILE");
    return appData + "\\wirak";
}

std::string portDirectoryEntry(int portNumber) {
    return portDirectory() + "\\com" + std::to_string(portNumber);
}

std::string portDevicePath(int portNumber) {
    if (portNumber < 1 || portNumber > 999) return {};
    return "\\\\.\\COM" + std::to_string(portNumber);
}

bool portDirectoryHasEntry(int portNumber) {
    return win::configuredPorts().count(portNumber) != 0;
}

std::string linkTarget(const std::string&) {
    return {};
}

bool portsOpenToGroupOnly() {
    return false;
}

std::string portNetworkAddress(int portNumber) {
    {
        std::lock_guard lock(assignedMutex);
        if (auto it = assigned.find(portNumber); it != assigned.end()) return it->second;
    }
    const auto ports = win::configuredPorts();
    const auto it = ports.find(portNumber);
    return it == ports.end() ? std::string() : it->second;
}

int assignNetworkPort(const std::string& address) {
    const auto ports = win::configuredPorts();
    std::lock_guard lock(assignedMutex);
    int n = 100;
    while (assigned.count(n) != 0 || ports.count(n) != 0) ++n;
    assigned[n] = address;
    return n;
}

}  // namespace wirak
