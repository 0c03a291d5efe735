#include "backup/backup_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <gcrypt.h>

#include "registers/comtrade.h"

namespace wirak {

namespace {

std::string twoHex(uint8_t byte) {
    char text[3];
    std::snprintf(text, sizeof text, "%02x", byte);
    return text;
}

// A BCD byte as its two digits, any other byte as it is in hexadecimal (as the
// register lists show it).
std::string bcdDigits(uint8_t byte) {
    return twoHex(byte);
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string jsonList(const std::vector<std::string>& items, const char* indent) {
    if (items.empty()) return "[]";
    std::string out = "[\n";
    for (size_t i = 0; i < items.size(); ++i)
        out += std::string(indent) + "  " + jsonString(items[i]) +
               (i + 1 < items.size() ? ",\n" : "\n");
    return out + indent + "]";
}

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

bool isRunFolderName(const std::string& name) {
    static constexpr char kShape[] = "0000-00-00_000000";
    if (name.size() != sizeof kShape - 1) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (kShape[i] == '0' ? name[i] < '0' || name[i] > '9' : name[i] != kShape[i]) return false;
    return true;
}

}  // namespace

std::string asciiFolderName(const std::string& utf8) {
    std::string trimmed = utf8;
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\0'))
        trimmed.pop_back();
    // The COMTRADE field's plain ASCII already takes the marks off Polish letters.
    std::string out = comtradeText(trimmed, "Wirak");
    for (char& c : out) {
        const bool kept =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!kept) c = '_';
    }
    return out;
}

std::string unitFolderName(int number, const std::string& utf8Name) {
    return std::to_string(number) + "_" + asciiFolderName(utf8Name);
}

std::string runFolderName(const std::tm& t) {
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d_%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string criteriaBaseName(int slot, const uint8_t (&d)[6]) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d_", slot);
    return text + std::string("20") + bcdDigits(d[2]) + "-" + bcdDigits(d[1]) + "-" +
           bcdDigits(d[0]) + "_" + bcdDigits(d[3]) + bcdDigits(d[4]) + bcdDigits(d[5]);
}

bool parseUnitList(const std::string& text, std::vector<int>* units, std::string* error) {
    units->clear();
    auto number = [](const std::string& s, int* out) {
        if (s.empty() || s.size() > 3 || !std::all_of(s.begin(), s.end(), ::isdigit)) return false;
        *out = std::stoi(s);
        return *out <= 255;
    };
    size_t at = 0;
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        const size_t dash = item.find('-');
        int low = 0, high = 0;
        const bool ok = dash == std::string::npos
                            ? number(item, &low) && (high = low, true)
                            : number(item.substr(0, dash), &low) &&
                                  number(item.substr(dash + 1), &high) && low <= high;
        if (!ok) {
            *error = "not a unit number 0-255 or a range of them: \"" + item + "\"";
            return false;
        }
        for (int n = low; n <= high; ++n)
            if (std::find(units->begin(), units->end(), n) == units->end()) units->push_back(n);
        at = comma + 1;
    }
    return true;
}

std::string sha256Hex(const std::string& bytes) {
    // The library wants to be told once that the program has set it up.
    static const bool initialised = [] {
        (void)gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    (void)initialised;
    unsigned char digest[32];
    gcry_md_hash_buffer(GCRY_MD_SHA256, digest, bytes.data(), bytes.size());
    std::string out;
    for (const unsigned char b : digest) out += twoHex(b);
    return out;
}

std::string isoTime(const std::tm& t) {
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string manifestJson(const BackupManifest& m) {
    std::string out = "{\n";
    out += "  \"unit\": {\"number\": " + std::to_string(m.unit) +
           ", \"name\": " + jsonString(m.name) + ", \"variant\": " + std::to_string(m.variant) +
           "},\n";
    out += "  \"program\": " + jsonString(m.programVersion) + ",\n";
    out += "  \"started\": " + jsonString(m.started) + ",\n";
    out += "  \"ended\": " + jsonString(m.ended) + ",\n";
    out += "  \"whole\": " + std::string(m.whole() ? "true" : "false") + ",\n";
    out += "  \"files\": [";
    for (size_t i = 0; i < m.files.size(); ++i) {
        const BackupFile& f = m.files[i];
        out += std::string(i == 0 ? "\n" : ",\n") + "    {\"name\": " + jsonString(f.name) +
               ", \"size\": " + std::to_string(f.size) + ", \"sha256\": " + jsonString(f.sha256) +
               "}";
    }
    out += m.files.empty() ? "],\n" : "\n  ],\n";
    out += "  \"failed\": [";
    for (size_t i = 0; i < m.failed.size(); ++i)
        out += std::string(i == 0 ? "\n" : ",\n") +
               "    {\"step\": " + jsonString(m.failed[i].step) +
               ", \"reason\": " + jsonString(m.failed[i].reason) + "}";
    out += m.failed.empty() ? "],\n" : "\n  ],\n";
    const BackupChanges& c = m.changes;
    out += "  \"changes\": {\n";
    out += "    \"previous\": " + jsonString(c.previousFolder) + ",\n";
    out += "    \"settings\": " + jsonList(c.settings, "    ") + ",\n";
    out += "    \"new_events\": " + jsonList(c.newEvents, "    ") + ",\n";
    out += "    \"new_criteria\": " + jsonList(c.newCriteria, "    ") + "\n";
    out += "  }\n}\n";
    return out;
}

std::string unitReport(const BackupManifest& m) {
    std::string out = "unit " + std::to_string(m.unit) + " " + m.name + ": " +
                      (m.whole() ? "saved" : "failed") + "\n";
    out += "  " + m.started + " - " + m.ended + ", " + std::to_string(m.files.size()) + " files\n";
    for (const FailedStep& f : m.failed) out += "  failed: " + f.step + ": " + f.reason + "\n";
    const BackupChanges& c = m.changes;
    if (c.previousFolder.empty()) {
        out += "  no earlier backup\n";
        return out;
    }
    out += "  since " + c.previousFolder + ": " + (c.any() ? "changed" : "no change") + "\n";
    for (const std::string& s : c.settings) out += "    setting " + s + "\n";
    for (const std::string& e : c.newEvents) out += "    new event " + e + "\n";
    for (const std::string& r : c.newCriteria) out += "    new criteria entry " + r + "\n";
    return out;
}

std::string backupsCsvHeader() {
    return "time,unit,name,result,folder\r\n";
}

std::string backupsCsvRow(const std::string& time, int unit, const std::string& name,
                          const std::string& result, const std::string& folder) {
    return csvField(time) + "," + std::to_string(unit) + "," + csvField(name) + "," +
           csvField(result) + "," + csvField(folder) + "\r\n";
}

std::optional<std::string> previousBackup(const std::string& root, int unit,
                                          const std::string& except) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string prefix = std::to_string(unit) + "_";
    std::optional<std::string> newest;
    std::string newestRun;
    for (const fs::directory_entry& u : fs::directory_iterator(root, ec)) {
        const std::string unitName = u.path().filename().string();
        if (!u.is_directory(ec) || unitName.rfind(prefix, 0) != 0) continue;
        for (const fs::directory_entry& r : fs::directory_iterator(u.path(), ec)) {
            const std::string run = r.path().filename().string();
            const std::string relative = unitName + "/" + run;
            if (!isRunFolderName(run) || relative == except) continue;
            if (!fs::is_regular_file(r.path() / "manifest.json", ec)) continue;
            if (!newest || run > newestRun) {
                newest = relative;
                newestRun = run;
            }
        }
    }
    return newest;
}

}  // namespace wirak
