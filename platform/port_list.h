#pragma once
// Every port the program can open on this machine, for the operator to pick
// from: the port directory's entries (devices and network addresses) and the
// serial devices that exist, each with its port number, its stable by-id name
// and the converter's maker and model when the system knows them. And the
// changes the operator makes to the port directory from there.

#include <string>
#include <vector>

namespace wirak {

struct ListedPort {
    int number = 0;        // the port number that opens it; 0: none opens it yet
    std::string device{};  // the device (its real path) or the rfc2217:// address
    std::string entry{};   // the port-directory entry comN leading to it, if any
    std::string byId{};    // its name in the by-id folder, if any
    std::string maker{};   // the converter's maker and model (USB), if known
    std::string model{};
    bool network = false;
};

// The folder of stable device names: $WIRAK_BY_ID_DIR, else /dev/serial/by-id.
std::string byIdDirectory();

// The ports, by number (those without one last, by device).
std::vector<ListedPort> listPorts();

// Gives the device of a by-id name the fixed number n: the entry comN becomes a
// link to <by-id folder>/<name>, so the number follows the converter whichever
// ttyUSB it becomes. An existing entry comN is replaced only with `replace`.
// False with the reason in *error, in the operator's language.
bool fixPortNumber(int number, const std::string& byIdName, bool replace, std::string* error);

// A network port: the entry comN becomes a link to the rfc2217://host:port address.
bool addNetworkPort(int number, const std::string& address, std::string* error);

// Removes the entry comN (the device itself is not touched).
bool removePortEntry(int number, std::string* error);

// Whether the port directory has an entry comN (a device or a network address).
bool portEntryExists(int number);

// The first number from `from` up that has no entry and no default device.
int freePortNumber(int from);

}  // namespace wirak
