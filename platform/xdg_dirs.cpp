#include "platform/xdg_dirs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace wirak {

namespace {

std::string home() {
    const char* h = std::getenv("HOME");
    return h && *h ? h : "/tmp";
}

// The base-directory rules ignore a relative path in these variables.
std::string absoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    return v && v[0] == '/' ? v : std::string();
}

}  // namespace

std::string configHome() {
    std::string dir = absoluteEnv("XDG_CONFIG_HOME");
    return dir.empty() ? home() + "/.config" : dir;
}

std::string stateHome() {
    std::string dir = absoluteEnv("XDG_STATE_HOME");
    return dir.empty() ? home() + "/.local/state" : dir;
}

std::string preferencesFilePath() {
    return configHome() + "/wirak/wirak.conf";
}

std::string supportLogDirectory() {
    return stateHome() + "/wirak";
}

std::string scratchDirectory() {
    std::string runtimeDir = absoluteEnv("XDG_RUNTIME_DIR");
    if (!runtimeDir.empty() && isDirectory(runtimeDir)) {
        const std::string dir = runtimeDir + "/wirak";
        if (makeDirectories(dir)) return dir;
    }
    std::string cache = absoluteEnv("XDG_CACHE_HOME");
    if (cache.empty()) cache = home() + "/.cache";
    const std::string dir = cache + "/wirak";
    makeDirectories(dir);
    return dir;
}

std::string scratchFilePath(const std::string& name) {
    return scratchDirectory() + "/" + name;
}

std::string parentFolder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool makeDirectories(const std::string& path) {
    if (path.empty()) return false;
    if (isDirectory(path)) return true;
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeDirectories(path.substr(0, slash)))
        return false;
    return ::mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && isDirectory(path));
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace wirak
