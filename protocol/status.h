#pragma once
// The unit's status reply (code 0x0e), asked for on every poll cycle: its error
// code, a second byte and the status flags that drive the main panel.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace wirak {

// Payload of the status reply: error code, second byte, status flags.
inline constexpr size_t kStatusReplyLength = 3;

// Fields of the last status reply; written by the response thread, read by panels.
extern std::atomic<uint8_t> unitErrorCode;    // the unit's error code, 0 none
extern std::atomic<uint8_t> unitSecondByte;   // kept, not shown
extern std::atomic<uint8_t> unitStatusFlags;  // bits 0-6, see handleStatusReply

// The operator's text for a unit error code (title "komunikat - Wirak -"), or
// nullptr for a code the program does not explain.
const char* unitErrorText(uint8_t errorCode);

// Actions of other modules that the status reply triggers: on the first reply
// after a unit change (empty the event and criteria lists), and after the
// message of an error code the program explains (the service panel undims its
// controls on 106). Register at start-up.
void registerFreshConnectionReset(std::function<void()> action);
void registerUnitErrorAction(std::function<void(uint8_t errorCode)> action);
// Forgets every action registered above (a test case that registered its own).
void clearStatusActions();

// The status reply handler: the communication LED on, the flags to the main
// panel, the error code explained. Response thread, cursor at the first payload byte.
void handleStatusReply();

}  // namespace wirak
