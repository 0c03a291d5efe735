#include "protocol/status.h"

#include <mutex>
#include <vector>

#include "engine/flags.h"
#include "engine/operator.h"
#include "link/READER.h"

namespace wirak {

std::atomic<uint8_t> unitErrorCode{0};
std::atomic<uint8_t> unitSecondByte{0};
std::atomic<uint8_t> unitStatusFlags{0};

namespace {

struct ErrorText {
    uint8_t code;
    const char* text;
};

// The unit's error codes (numbered like its event codes) that the program explains.
constexpr ErrorText kErrorTexts[] = {
    {102, "Błąd odczytu / zapisu nastaw \n"},
    {104, "Błąd odczytu danych \n- EEprom - !!!"},
    {105, "Błąd odczytu danych \n- RAM - !!!"},
    {106, "Bład odczytu / zapisu danych \n    - SERWISOWYCH - !!!"},
    {107, " Działanie Zabezpieczenia - Wirak - \n ---- Wyłączenie Linii ----"},
    {113, "Błąd Ustawienie Aktywnego Banku \n"},
    {115, " Wykonano Restart Zabezpieczenia \n                  - Wirak -"},
    {120, " ---- Błędny stan Rozłącznika ----\n"},
    {200, " System Error - Uszkodzenie Zabezpieczenia\n"},
    {235, "Błąd odczytu danych \n- ADC - !!!"},
};

// Guards the two action lists; written by feature modules at start-up.
std::mutex actionsMutex;
std::vector<std::function<void()>> freshConnectionResets;
std::vector<std::function<void(uint8_t)>> unitErrorActions;

template <class... Args>
void runAll(const std::vector<std::function<void(Args...)>>& list, Args... args) {
    std::vector<std::function<void(Args...)>> copy;
    {
        std::lock_guard lock(actionsMutex);
        copy = list;
    }
    for (auto& action : copy) action(args...);
}

bool bit(uint8_t flags, int n) {
    return (flags >> n) & 1;
}

// The flags byte as the unit's status: switch position, control mode, the trip
// (bit 4) and the active bank with its lock.
void showStatusFlags(uint8_t flags) {
    UnitStatus status;
    if (bit(flags, 2))
        status.switchState = SwitchState::Faulty;
    else if (bit(flags, 0))
        status.switchState = SwitchState::Closed;
    else if (bit(flags, 1))
        status.switchState = SwitchState::Open;
    else
        status.switchState.reset();  // none of bits 0-2: the position shown stays as it is
    status.controlMode = bit(flags, 3) ? ControlMode::Local : ControlMode::Remote;
    status.trip = bit(flags, 4) ? TripState::Tripped : TripState::NotTripped;
    status.activeBank = bit(flags, 5) ? 2 : 1;
    status.activeBankLocked = bit(flags, 6);
    operatorInterface().unitStatus(status);
}

}  // namespace

const char* unitErrorText(uint8_t errorCode) {
    for (const ErrorText& e : kErrorTexts)
        if (e.code == errorCode) return e.text;
    return nullptr;
}

void registerFreshConnectionReset(std::function<void()> action) {
    std::lock_guard lock(actionsMutex);
    freshConnectionResets.push_back(std::move(action));
}

void registerUnitErrorAction(std::function<void(uint8_t)> action) {
    std::lock_guard lock(actionsMutex);
    unitErrorActions.push_back(std::move(action));
}

void clearStatusActions() {
    std::lock_guard lock(actionsMutex);
    freshConnectionResets.clear();
    unitErrorActions.clear();
}

void handleStatusReply() {
    operatorInterface().linkActivity(true);
    if (FreshConnection) {
        // The first reply of a newly selected unit: the lists of the last one go.
        runAll(freshConnectionResets);
        FreshConnection = 0;
    }
    uint8_t fields[kStatusReplyLength];
    TakeFromResponse(fields, sizeof fields);
    unitErrorCode = fields[0];
    unitSecondByte = fields[1];
    unitStatusFlags = fields[2];
    showStatusFlags(fields[2]);

    if (fields[0] == 0) return;
    ResponseSeen = 1;
    if (const char* text = unitErrorText(fields[0])) {
        ShowMessage("komunikat - Wirak -", text);
        runAll(unitErrorActions, fields[0]);
    }
}

}  // namespace wirak
