#include "platform/port_directory.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/win/win_text.h"

// On Windows a COM number is the device itself (\\.\COMn); the directory is the
// program's folder of the user's profile, whose ports.ini gives ports that lead
// over the network, one line each: comN=rfc2217://host:port.

namespace wirak {

namespace {

constexpr const char* kNetworkScheme = "rfc2217://";

std::mutex assignedMutex;  // guards assigned; written at start-up
std::map<int, std::string> assigned;

bool isNetworkAddress(const std::string& text) {
    return text.rfind(kNetworkScheme, 0) == 0;
}

std::string environment(const wchar_t* name) {
    wchar_t value[1024];
    const DWORD n = GetEnvironmentVariableW(name, value, 1024);
    return n > 0 && n < 1024 ? win::narrow(std::wstring_view(value, n)) : std::string();
}

std::string trimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t from = 0;
    while (from < s.size() && std::isspace(static_cast<unsigned char>(s[from]))) ++from;
    return s.substr(from);
}

// The network ports of ports.ini, by number; a line that is not comN=address is skipped.
std::map<int, std::string> configuredPorts() {
    std::map<int, std::string> ports;
    std::ifstream in(std::filesystem::path(win::widen(portDirectory() + "\\ports.ini")));
    std::string line;
    while (std::getline(in, line)) {
        line = trimmed(line);
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq < 4) continue;
        std::string key = trimmed(line.substr(0, eq));
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key.rfind("com", 0) != 0) continue;
        char* end = nullptr;
        const long n = std::strtol(key.c_str() + 3, &end, 10);
        const std::string value = trimmed(line.substr(eq + 1));
        if (*end != '\0' || n < 1 || n > 999 || !isNetworkAddress(value)) continue;
        ports[static_cast<int>(n)] = value;
    }
    return ports;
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

std::string portNetworkAddress(int portNumber) {
    {
        std::lock_guard lock(assignedMutex);
        if (auto it = assigned.find(portNumber); it != assigned.end()) return it->second;
    }
    const auto ports = configuredPorts();
    const auto it = ports.find(portNumber);
    return it == ports.end() ? std::string() : it->second;
}

int assignNetworkPort(const std::string& address) {
    const auto ports = configuredPorts();
    std::lock_guard lock(assignedMutex);
    int n = 100;
    while (assigned.count(n) != 0 || ports.count(n) != 0) ++n;
    assigned[n] = address;
    return n;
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
