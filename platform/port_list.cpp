#include "platform/port_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>

#include "platform/i18n.h"
#include "platform/port_directory.h"

namespace wirak {

namespace {

constexpr const char* kNetworkScheme = "rfc2217://";

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr) return names;
    while (const dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

std::string realPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\n'))
        line.pop_back();
    return line;
}

// The number in "comN", or 0.
int entryNumber(const std::string& name) {
    if (name.rfind("com", 0) != 0 || name.size() < 4) return 0;
    char* end = nullptr;
    const long n = std::strtol(name.c_str() + 3, &end, 10);
    return *end == '\0' && n >= 1 && n <= 999 ? static_cast<int>(n) : 0;
}

// The number that opens a device without an entry: ttyS0-31 are 1-32,
// ttyUSB0-31 33-64, ttyACM0-31 65-96.
int defaultNumber(const std::string& device) {
    struct Range {
        const char* prefix;
        int first;
    } ranges[] = {{"/dev/ttyS", 1}, {"/dev/ttyUSB", 33}, {"/dev/ttyACM", 65}};
    for (const Range& r : ranges) {
        const std::string prefix = r.prefix;
        if (device.rfind(prefix, 0) != 0) continue;
        char* end = nullptr;
        const long k = std::strtol(device.c_str() + prefix.size(), &end, 10);
        if (*end == '\0' && end != device.c_str() + prefix.size() && k >= 0 && k < 32)
            return r.first + static_cast<int>(k);
    }
    return 0;
}

// Whether the driver of a ttyS device reports a UART (a serial type other than
// unknown): most of them are placeholders of ports the machine does not have.
bool uartAnswers(const std::string& device, const std::string& name) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        serial_struct info{};
        const bool known = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
        ::close(fd);
        return known;
    }
    // Not ours to open (the dialout group): the serial core says the same in sysfs.
    const std::string type = firstLine("/sys/class/tty/" + name + "/type");
    return !type.empty() && type != "0";
}

// The USB converter's maker and model, from the first USB device above the tty in sysfs.
void usbMakerAndModel(const std::string& device, ListedPort* port) {
    const std::string name = device.substr(device.find_last_of('/') + 1);
    std::string dir = realPath("/sys/class/tty/" + name + "/device");
    while (!dir.empty() && dir != "/sys" && dir.size() > 1) {
        struct stat st {};
        if (::stat((dir + "/idVendor").c_str(), &st) == 0) {
            port->maker = firstLine(dir + "/manufacturer");
            port->model = firstLine(dir + "/product");
            return;
        }
        dir = dir.substr(0, dir.find_last_of('/'));
    }
}

std::string entryPath(int number) {
    return portDirectoryEntry(number);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

bool makeLink(int number, const std::string& target, bool replace, std::string* error) {
    if (number < 1 || number > 999) return fail(error, tr("numer portu 1-999"));
    const std::string dir = portDirectory();
    // The port directory may not exist yet: made as the simulator makes it.
    std::string made;
    for (size_t at = 1; at != std::string::npos;) {
        at = dir.find('/', at + 1);
        made = dir.substr(0, at);
        ::mkdir(made.c_str(), 0700);
    }
    const std::string entry = entryPath(number);
    if (exists(entry)) {
        if (!replace) return fail(error, format(tr("com%1 już istnieje"), number));
        ::unlink(entry.c_str());
    }
    if (::symlink(target.c_str(), entry.c_str()) != 0) return fail(error, systemErrorText(errno));
    return true;
}

}  // namespace

std::string byIdDirectory() {
    if (const char* dir = std::getenv("WIRAK_BY_ID_DIR"); dir && *dir) return dir;
    return "/dev/serial/by-id";
}

std::vector<ListedPort> listPorts() {
    std::vector<ListedPort> ports;
    std::map<std::string, size_t> byDevice;  // real device path -> its place in ports
    auto add = [&](const std::string& device) -> ListedPort& {
        if (auto it = byDevice.find(device); it != byDevice.end()) return ports[it->second];
        byDevice[device] = ports.size();
        ports.push_back({.device = device});
        return ports.back();
    };

    // The stable names first: every device they name is listed, plugged in or not.
    std::map<std::string, std::string> byIdOf;
    const std::string byId = byIdDirectory();
    for (const std::string& name : folderEntries(byId)) {
        const std::string device = realPath(byId + "/" + name);
        if (device.empty()) continue;
        if (byIdOf.count(device) == 0) byIdOf[device] = name;
        add(device).byId = byIdOf[device];
    }
    // The serial devices of the machine.
    for (const std::string& name : folderEntries("/dev")) {
        const std::string device = "/dev/" + name;
        const bool usb = name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0;
        const bool uart = name.rfind("ttyS", 0) == 0 && defaultNumber(device) > 0;
        if (usb || (uart && uartAnswers(device, name))) add(device);
    }
    // The port directory's entries give their numbers; the others keep the default one.
    std::map<std::string, int> entryOf;
    for (const std::string& name : folderEntries(portDirectory())) {
        const int number = entryNumber(name);
        if (number == 0) continue;
        const std::string path = portDirectory() + "/" + name;
        char target[512];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        std::string address = n > 0 ? std::string(target, static_cast<size_t>(n)) : firstLine(path);
        if (address.rfind(kNetworkScheme, 0) == 0) {
            ports.push_back({.number = number, .device = address, .entry = path, .network = true});
            continue;
        }
        const std::string device = realPath(path);
        ListedPort& p = add(device.empty() ? std::string(n > 0 ? address : path) : device);
        p.number = number;
        p.entry = path;
    }
    for (ListedPort& p : ports) {
        if (p.network) continue;
        if (p.number == 0) {
            const int n = defaultNumber(p.device);
            // A default number that an entry has taken leads elsewhere.
            if (n > 0 && !exists(entryPath(n))) p.number = n;
        }
        if (p.byId.empty() && byIdOf.count(p.device)) p.byId = byIdOf[p.device];
        usbMakerAndModel(p.device, &p);
    }
    std::stable_sort(ports.begin(), ports.end(), [](const ListedPort& a, const ListedPort& b) {
        if ((a.number == 0) != (b.number == 0)) return b.number == 0;
        return a.number != b.number ? a.number < b.number : a.device < b.device;
    });
    return ports;
}

bool fixPortNumber(int number, const std::string& byIdName, bool replace, std::string* error) {
    if (byIdName.empty() || byIdName.find('/') != std::string::npos)
        return fail(error, tr("brak nazwy urządzenia"));
    const std::string target = byIdDirectory() + "/" + byIdName;
    if (realPath(target).empty()) return fail(error, format(tr("%1: brak urządzenia"), target));
    return makeLink(number, target, replace, error);
}

bool addNetworkPort(int number, const std::string& address, std::string* error) {
    const size_t colon = address.rfind(':');
    const std::string scheme = kNetworkScheme;
    if (address.rfind(scheme, 0) != 0 || colon == std::string::npos || colon <= scheme.size() ||
        colon + 1 == address.size())
        return fail(error, tr("adres rfc2217://komputer:port"));
    return makeLink(number, address, false, error);
}

bool removePortEntry(int number, std::string* error) {
    const std::string entry = entryPath(number);
    if (::unlink(entry.c_str()) != 0) return fail(error, entry + ": " + systemErrorText(errno));
    return true;
}

bool portEntryExists(int number) {
    return exists(entryPath(number));
}

int freePortNumber(int from) {
    for (int n = std::max(from, 1); n <= 999; ++n)
        if (!exists(entryPath(n)) && portDevicePath(n).empty()) return n;
    return 0;
}

}  // namespace wirak
