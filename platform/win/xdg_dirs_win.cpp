#include "platform/xdg_dirs.h"

#include <windows.h>

#include "platform/win/win_text.h"

// On Windows the configuration folder is the roaming application data of the
// user's profile (%APPDATA%) and the state folder the local one (%LOCALAPPDATA%):
// the preferences roam with the user, the support log stays on the machine.

namespace wirak {

namespace {

std::string environment(const wchar_t* name) {
    wchar_t value[MAX_PATH + 1];
    const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH + 1);
    return n > 0 && n <= MAX_PATH ? win::narrow(std::wstring_view(value, n)) : std::string();
}

// The folder in `name`, else the profile's own below `fallback`.
std::string profileFolder(const wchar_t* name, const char* fallback) {
    if (std::string dir = environment(name); !dir.empty()) return dir;
    std::string profile = environment(L"USERPROFILE");
    if (profile.empty()) profile = "C:";
    return profile + fallback;
}

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

}  // namespace

std::string configHome() {
    return profileFolder(L"APPDATA", "\\AppData\\Roaming");
}

std::string stateHome() {
    return profileFolder(L"LOCALAPPDATA", "\\AppData\\Local");
}

std::string preferencesFilePath() {
    return configHome() + "\\wirak\\wirak.conf";
}

std::string supportLogDirectory() {
    return stateHome() + "\\wirak";
}

std::string scratchDirectory() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    std::string dir =
        n > 0 && n <= MAX_PATH ? win::narrow(std::wstring_view(temp, n)) : stateHome() + "\\Temp\\";
    if (!dir.empty() && !isSeparator(dir.back())) dir += '\\';
    dir += "wirak";
    makeDirectories(dir);
    return dir;
}

std::string scratchFilePath(const std::string& name) {
    return scratchDirectory() + "\\" + name;
}

std::string parentFolder(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool makeDirectories(const std::string& path) {
    if (path.empty()) return false;
    if (isDirectory(path)) return true;
    // A drive ("C:") or a share's root is there or not: nothing to make.
    const std::string parent = parentFolder(path);
    if (!parent.empty() && parent.back() != ':' && !isSeparator(parent.back()) &&
        !makeDirectories(parent))
        return false;
    if (CreateDirectoryW(win::widen(path).c_str(), nullptr) != 0) return true;
    return GetLastError() == ERROR_ALREADY_EXISTS && isDirectory(path);
}

bool isDirectory(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(win::widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace wirak
