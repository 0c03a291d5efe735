#pragma once
// The command and response codes of the unit protocol, the one place they are
// spelled. A request carries a command code; the unit answers with a response
// code, usually the same number. Every layer from the engine up names a code by
// these names only.

#include <cstdint>

namespace wirak {

inline constexpr uint8_t kCmdReadSettings = 0x01;   // 1 byte bank; answer: settings record and name
inline constexpr uint8_t kCmdWriteSettings = 0x02;  // 58 bytes
inline constexpr uint8_t kCmdSetClock = 0x03;       // 6 BCD bytes; answer without payload
inline constexpr uint8_t kCmdReadEvent = 0x06;      // 1 byte index
inline constexpr uint8_t kCmdReadCriteria = 0x07;   // 1 byte slot
inline constexpr uint8_t kCmdWriteName = 0x08;      // 10 bytes
inline constexpr uint8_t kCmdReadMeasurements = 0x09;  // 1 byte option
inline constexpr uint8_t kCmdWriteService = 0x0A;      // 48 bytes; answered as 0x0B
inline constexpr uint8_t kCmdReadService = 0x0B;
inline constexpr uint8_t kCmdReadRecordSamples = 0x0C;  // slot and sample index
inline constexpr uint8_t kCmdReadOscillograph = 0x0D;
inline constexpr uint8_t kCmdStatus = 0x0E;  // no payload; answer: error, second byte, flags
inline constexpr uint8_t kCmdLinkStatistics = 0x0F;
inline constexpr uint8_t kCmdAddressConflict = 0x10;  // no answer awaited
inline constexpr uint8_t kRespSearch = 0x11;          // the answer to a device search
inline constexpr uint8_t kCmdSearch = 0x12;
inline constexpr uint8_t kCmdSupplyVoltages = 0x13;
inline constexpr uint8_t kCmdSetActiveBank = 0x14;  // 1 byte
inline constexpr uint8_t kCmdSwitchOrder = 0x15;    // 2 bytes
inline constexpr uint8_t kCmdRs485Test = 0x16;
inline constexpr uint8_t kCmdTestWord = 0x17;  // 4 bytes
inline constexpr uint8_t kCmdReadDnp3 = 0x18;
inline constexpr uint8_t kCmdWriteDnp3 = 0x19;
inline constexpr uint8_t kCmdFirmwareCheck = 0x64;  // 48 words; the unit echoes them
inline constexpr uint8_t kCmdFirmwareStep = 0x65;   // answered with 0x67
inline constexpr uint8_t kCmdFirmwareBlock = 0x66;  // answered with 0x67
inline constexpr uint8_t kRespFirmwareStep = 0x67;  // 1 result byte and 4 further bytes
inline constexpr uint8_t kCmdFirmwareStepStatus =
    kRespFirmwareStep;                                // what became of the last step
inline constexpr uint8_t kCmdFirmwareRestart = 0x68;  // the unit's reset answer
inline constexpr uint8_t kCmdFirmwareVerify = 0x69;   // answered with 0x67

// The unit could not read the request: never dispatched, handled like a bad CRC.
inline constexpr uint8_t kRespBadFrame = 0xC9;
// Written over the code of an answer the Ex thread rejected; dispatching it does nothing.
inline constexpr uint8_t kRespRejected = 0xFF;

}  // namespace wirak
