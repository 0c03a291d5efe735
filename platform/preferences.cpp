#include "platform/preferences.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/support_log.h"
#include "platform/xdg_dirs.h"

namespace wirak {

namespace {

constexpr const char* kProgramSection = "program";
constexpr const char* kFoldersSection = "folders";
constexpr const char* kRecentPrefix = "recent.";
constexpr const char* kPanelPrefix = "panel.";

std::string trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const size_t last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

using Sections =
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

// False at the first line that is none of a [section], a key=value, a comment
// or a blank line; a key before any section is damage too.
bool parseIni(const std::string& text, Sections* sections, int* badLine) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string t = trimmed(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t.front() == '[' && t.back() == ']' && t.size() > 2) {
            sections->push_back({t.substr(1, t.size() - 2), {}});
            continue;
        }
        const size_t eq = t.find('=');
        if (eq == std::string::npos || eq == 0 || sections->empty() ||
            t.find('\0') != std::string::npos) {
            *badLine = number;
            return false;
        }
        sections->back().second.push_back({trimmed(t.substr(0, eq)), trimmed(t.substr(eq + 1))});
    }
    return true;
}

std::string formatIni(const Sections& sections) {
    std::string out;
    for (const auto& [name, keys] : sections) {
        if (keys.empty()) continue;
        if (!out.empty()) out += '\n';
        out += '[' + name + "]\n";
        for (const auto& [key, value] : keys) out += key + '=' + value + '\n';
    }
    return out;
}

bool parseNumber(const std::string& text, int* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0') return false;
    *out = static_cast<int>(v);
    return true;
}

// A value is one line: a path with a line break in it is not kept.
bool storable(const std::string& value) {
    return value.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

bool Preferences::load(const std::string& path, bool readOnly) {
    std::lock_guard lock(mutex_);
    path_ = path;
    readOnly_ = readOnly;
    sections_.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "wirak: preferences %s: none yet, the defaults are used\n",
                     path.c_str());
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    Sections read;
    int badLine = 0;
    if (!parseIni(text.str(), &read, &badLine)) {
        std::fprintf(stderr, "wirak: preferences %s: damaged at line %d, the defaults are used\n",
                     path.c_str(), badLine);
        return false;
    }
    sections_ = std::move(read);
    return true;
}

std::string Preferences::valueLocked(const std::string& section, const std::string& key) const {
    for (const auto& [name, keys] : sections_) {
        if (name != section) continue;
        for (const auto& [k, v] : keys)
            if (k == key) return v;
    }
    return {};
}

void Preferences::setLocked(const std::string& section, const std::string& key,
                            const std::string& value) {
    for (auto& [name, keys] : sections_) {
        if (name != section) continue;
        for (auto& [k, v] : keys) {
            if (k == key) {
                v = value;
                return;
            }
        }
        keys.push_back({key, value});
        return;
    }
    sections_.push_back({section, {{key, value}}});
}

void Preferences::removeSectionLocked(const std::string& section) {
    for (auto& [name, keys] : sections_)
        if (name == section) keys.clear();
}

void Preferences::saveLocked() {
    if (readOnly_ || path_.empty()) return;
    if (const std::string folder = parentFolder(path_); !folder.empty()) makeDirectories(folder);
    std::string error;
    const SupportLogQuiet quiet;
    if (writeFileAtomically(path_, formatIni(sections_), &error)) {
        reportedSave_ = false;
        return;
    }
    // The choice stays for this run; the line is given once, not on every change.
    if (!reportedSave_)
        std::fprintf(stderr, "wirak: preferences %s cannot be saved: %s\n", path_.c_str(),
                     error.c_str());
    reportedSave_ = true;
}

std::string Preferences::text(const std::string& key, const std::string& fallback) const {
    std::lock_guard lock(mutex_);
    const std::string v = valueLocked(kProgramSection, key);
    return v.empty() ? fallback : v;
}

int Preferences::number(const std::string& key, int fallback) const {
    std::lock_guard lock(mutex_);
    int v = 0;
    return parseNumber(valueLocked(kProgramSection, key), &v) ? v : fallback;
}

void Preferences::setText(const std::string& key, const std::string& value) {
    if (!storable(value)) return;
    std::lock_guard lock(mutex_);
    if (valueLocked(kProgramSection, key) == value) return;
    setLocked(kProgramSection, key, value);
    saveLocked();
}

void Preferences::setNumber(const std::string& key, int value) {
    setText(key, std::to_string(value));
}

bool Preferences::panelPlace(const std::string& panel, PanelPlace* place) const {
    std::lock_guard lock(mutex_);
    const std::string section = kPanelPrefix + panel;
    PanelPlace p;
    if (!parseNumber(valueLocked(section, "x"), &p.x) ||
        !parseNumber(valueLocked(section, "y"), &p.y) ||
        !parseNumber(valueLocked(section, "width"), &p.width) ||
        !parseNumber(valueLocked(section, "height"), &p.height) || p.width <= 0 || p.height <= 0)
        return false;
    *place = p;
    return true;
}

void Preferences::setPanelPlace(const std::string& panel, const PanelPlace& place) {
    std::lock_guard lock(mutex_);
    const std::string section = kPanelPrefix + panel;
    setLocked(section, "x", std::to_string(place.x));
    setLocked(section, "y", std::to_string(place.y));
    setLocked(section, "width", std::to_string(place.width));
    setLocked(section, "height", std::to_string(place.height));
    saveLocked();
}

std::string Preferences::lastFolder(const std::string& kind) const {
    std::lock_guard lock(mutex_);
    return valueLocked(kFoldersSection, kind);
}

std::vector<std::string> Preferences::recentFiles(const std::string& kind) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> files;
    for (const auto& [name, keys] : sections_) {
        if (name != kRecentPrefix + kind) continue;
        for (const auto& [k, v] : keys)
            if (!v.empty() && files.size() < kRecentFiles) files.push_back(v);
    }
    return files;
}

void Preferences::noteFile(const std::string& kind, const std::string& path) {
    if (kind.empty() || path.empty() || !storable(path)) return;
    std::vector<std::string> files = recentFiles(kind);
    std::erase(files, path);
    files.insert(files.begin(), path);
    if (files.size() > kRecentFiles) files.resize(kRecentFiles);
    std::lock_guard lock(mutex_);
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos)
        setLocked(kFoldersSection, kind, path.substr(0, slash ? slash : 1));
    const std::string section = kRecentPrefix + kind;
    removeSectionLocked(section);
    for (size_t i = 0; i < files.size(); ++i) setLocked(section, std::to_string(i + 1), files[i]);
    saveLocked();
}

Preferences& preferences() {
    static Preferences instance;
    return instance;
}

}  // namespace wirak
