/*
 * Reads ports.ini into a map of network ports and changes it by rewriting its text. Adding and
 * removing both load the whole file, edit the text and hand it to save, which replaces the file in
 * one step. Lines that are not understood pass through these edits.
 */
#include "platform/win/ports_ini.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/port_directory.h"
#include "platform/win/win_text.h"
#include "platform/xdg_dirs.h"

namespace wirak::win {

namespace {

constexpr const char* kNetworkScheme = "rfc2217://";

std::string trimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t from = 0;
    while (from < s.size() && std::isspace(static_cast<unsigned char>(s[from]))) ++from;
    return s.substr(from);
}

// A file that cannot be opened gives an empty text, the same as no ports. Binary mode keeps the
// line ends as they are.
std::string fileText() {
    std::ifstream in(std::filesystem::path(widen(portsIniPath())), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The port number a line gives (comN=...), or 0; the address in *value.
int lineNumber(const std::string& raw, std::string* value) {
    const std::string line = trimmed(raw);
    const size_t eq = line.find('=');
    // The shortest key, com1, puts the equals sign at index 4.
    if (eq == std::string::npos || eq < 4) return 0;
    std::string key = trimmed(line.substr(0, eq));
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (key.rfind("com", 0) != 0) return 0;
    char* end = nullptr;
    const long n = std::strtol(key.c_str() + 3, &end, 10);
    // A key of just com has no digits, so strtol gives 0 and the range test refuses it.
    if (*end != '\0' || n < 1 || n > 999) return 0;
    *value = trimmed(line.substr(eq + 1));
    return static_cast<int>(n);
}

bool save(const std::string& text, std::string* error) {
    makeDirectories(portDirectory());
    return writeFileAtomically(portsIniPath(), text, error);
}

}  // namespace

std::string portsIniPath() {
    return portDirectory() + "\\ports.ini";
}

std::map<int, std::string> configuredPorts() {
    std::map<int, std::string> ports;
    std::istringstream in(fileText());
    std::string line, value;
    // When a number occurs twice, the later line wins.
    while (std::getline(in, line))
        if (const int n = lineNumber(line, &value); n > 0 && value.rfind(kNetworkScheme, 0) == 0)
            ports[n] = value;
    return ports;
}

bool addConfiguredPort(int number, const std::string& address, std::string* error) {
    std::string text = fileText();
    // Without this, the new entry would run on from an unfinished last line.
    if (!text.empty() && text.back() != '\n') text += "\r\n";
    text += "com" + std::to_string(number) + "=" + address + "\r\n";
    return save(text, error);
}

bool removeConfiguredPort(int number, std::string* error) {
    std::istringstream in(fileText());
    std::string kept, line, value;
    // getline drops only the \n, so a \r stays in the line and its ending is restored. Lines that
    // give 0 are kept; a comN line goes whatever its address.
    while (std::getline(in, line))
        if (lineNumber(line, &value) != number) kept += line + "\n";
    return save(kept, error);
}

}  // namespace wirak::win
