/*
 * Lists the COM devices and the configured network ports, finds free numbers, and adds or removes
 * network entries. Nothing is cached: each query asks the system or reads ports.ini again. Numbers
 * run from 1 to 999, and in the list a network entry takes the place of a device with the same
 * number.
 */
#include "platform/port_list.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <vector>

#include "platform/i18n.h"
#include "platform/port_directory.h"
#include "platform/win/ports_ini.h"
#include "platform/win/win_text.h"

// On Windows a COM number is the device itself: the list is the COM devices the
// system has, and the network ports of ports.ini. A converter's number is fixed
// by the system (its Device Manager), so no by-id names are listed here.

namespace wirak {

namespace {

constexpr const char* kNetworkScheme = "rfc2217://";

// The numbers of the system's COM devices: every DOS device name COMn.
std::vector<int> comDevices() {
    std::vector<wchar_t> names(64 * 1024);
    DWORD n = 0;
    // The buffer doubles from 64 Ki characters to at most 4 Mi while the system calls it too
    // small. Any other failure leaves n at 0, and the list comes out empty.
    while ((n = QueryDosDeviceW(nullptr, names.data(), static_cast<DWORD>(names.size()))) == 0 &&
           GetLastError() == ERROR_INSUFFICIENT_BUFFER && names.size() < 4 * 1024 * 1024)
        names.resize(names.size() * 2);
    std::vector<int> numbers;
    // The names lie one after another, each ended by a null, with an empty name after the last.
    for (const wchar_t* name = names.data(); name < names.data() + n && *name != L'\0';
         name += std::wcslen(name) + 1) {
        if (std::wcsncmp(name, L"COM", 3) != 0) continue;
        wchar_t* end = nullptr;
        const long k = std::wcstol(name + 3, &end, 10);
        // COM7 passes; COM without digits, COM7a and COM0 do not.
        if (end != name + 3 && *end == L'\0' && k >= 1 && k <= 999)
            numbers.push_back(static_cast<int>(k));
    }
    // freePortNumber searches this list by halves, so it must stay sorted.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

std::string byIdDirectory() {
    return {};
}

std::vector<ListedPort> listPorts() {
    std::vector<ListedPort> ports;
    const auto network = win::configuredPorts();
    for (const int n : comDevices())
        if (network.count(n) == 0) ports.push_back({.number = n, .device = windowsDeviceName(n)});
    for (const auto& [n, address] : network)
        ports.push_back(
            {.number = n, .device = address, .entry = win::portsIniPath(), .network = true});
    // Devices and network ports were added as two separate runs; this merges them by number.
    std::stable_sort(ports.begin(), ports.end(),
                     [](const ListedPort& a, const ListedPort& b) { return a.number < b.number; });
    return ports;
}

// Refuses whatever the arguments are.
bool fixPortNumber(int, const std::string&, bool, std::string* error) {
    return fail(error, tr("brak nazwy urządzenia"));
}

bool addNetworkPort(int number, const std::string& address, std::string* error) {
    if (number < 1 || number > 999) return fail(error, tr("numer portu 1-999"));
    const size_t colon = address.rfind(':');
    const std::string scheme = kNetworkScheme;
    if (address.rfind(scheme, 0) != 0 || colon == std::string::npos || colon <= scheme.size() ||
        colon + 1 == address.size())
        return fail(error, tr("adres rfc2217://komputer:port"));
    // Looks at ports.ini only, so the number of a COM device can be given to a network port.
    if (portEntryExists(number)) return fail(error, format(tr("com%1 już istnieje"), number));
    return win::addConfiguredPort(number, address, error);
}

bool removePortEntry(int number, std::string* error) {
    return win::removeConfiguredPort(number, error);
}

bool portEntryExists(int number) {
    return win::configuredPorts().count(number) != 0;
}

// With devices 1 and 3 and network port 2, a search from 1 gives 4. A start below 1 counts as 1,
// and 0 means that no number up to 999 is free.
int freePortNumber(int from) {
    const auto network = win::configuredPorts();
    const std::vector<int> devices = comDevices();
    for (int n = std::max(from, 1); n <= 999; ++n)
        if (network.count(n) == 0 && !std::binary_search(devices.begin(), devices.end(), n))
            return n;
    return 0;
}

}  // namespace wirak
