/*
 * Keeps the last values the unit reported, each stamped with the connection number in force when
 * it was noted. note() stores value and stamp together under storeMutex, and current() hands the
 * value out only while the stamp equals unitConnection(), so a new connection hides old entries
 * without clearing them. forgetReported() empties the store even within one connection.
 */
#include "settings/unit_reported.h"

#include <mutex>

#include "contract/unit_identity.h"

namespace wirak {

namespace {

// A value with the connection it was reported in: one of an earlier connection
// is as none.
template <class T>
struct Reported {
    std::optional<T> value;
    // An entry not yet noted reads as none whatever this number is, because its value is empty.
    unsigned connection = 0;
};

struct Store {
    Reported<ProtectionSettings> banks[2];
    Reported<ServiceSettings> service;
    Reported<std::string> name;
    Reported<uint8_t> activeBank;
};

std::mutex storeMutex;
Store store;  // guarded by storeMutex

template <class T>
std::optional<T> current(const Reported<T>& r) {
    std::lock_guard lock(storeMutex);
    if (r.connection != unitConnection()) return std::nullopt;
    return r.value;
}

template <class T>
void note(Reported<T>& r, const T& value) {
    std::lock_guard lock(storeMutex);
    r.value = value;
    r.connection = unitConnection();
}

}  // namespace

std::optional<ProtectionSettings> reportedProtection(uint8_t bank) {
    // Banks count from 1 and the array from 0, so other numbers are turned away before bank - 1 is
    // formed.
    if (bank != 1 && bank != 2) return std::nullopt;
    return current(store.banks[bank - 1]);
}

std::optional<ServiceSettings> reportedService() {
    return current(store.service);
}

std::optional<std::string> reportedName() {
    return current(store.name);
}

std::optional<uint8_t> reportedActiveBank() {
    return current(store.activeBank);
}

void noteReportedProtection(const ProtectionSettings& record) {
    if (record.bank != 1 && record.bank != 2) return;
    note(store.banks[record.bank - 1], record);
}

void noteReportedService(const ServiceSettings& record) {
    note(store.service, record);
}

void noteReportedName(const std::string& name) {
    note(store.name, name);
}

void noteReportedActiveBank(uint8_t bank) {
    note(store.activeBank, bank);
}

void forgetReported() {
    std::lock_guard lock(storeMutex);
    store = Store{};
}

}  // namespace wirak
