/*
 * Names the one-byte values carried in the code field of a link frame, requests and answers alike,
 * so that one table serves both directions. The values fall into two runs, 0x01 to 0x19 and 0x64
 * to 0x69, with kRefused at 0xC9 apart from both.
 */
#pragma once
// Command and response codes the unit knows.

#include <cstdint>

namespace wirak::sim::code {

// Within the first run 0x04, 0x05 and 0x11 have no name here. The constants are inline, so the
// source files that include this header share one definition.
inline constexpr uint8_t kReadSettings = 0x01;
inline constexpr uint8_t kWriteSettings = 0x02;
inline constexpr uint8_t kSetClock = 0x03;
inline constexpr uint8_t kReadEvent = 0x06;
inline constexpr uint8_t kReadEntry = 0x07;
inline constexpr uint8_t kWriteName = 0x08;
inline constexpr uint8_t kReadMeasurements = 0x09;
inline constexpr uint8_t kWriteService = 0x0a;
inline constexpr uint8_t kReadService = 0x0b;
inline constexpr uint8_t kReadRecord = 0x0c;
inline constexpr uint8_t kReadOscillograph = 0x0d;
inline constexpr uint8_t kStatus = 0x0e;
inline constexpr uint8_t kLinkStatistics = 0x0f;
inline constexpr uint8_t kAddressConflict = 0x10;
inline constexpr uint8_t kSearchProbe = 0x12;
inline constexpr uint8_t kSupplyVoltages = 0x13;
inline constexpr uint8_t kSetActiveBank = 0x14;
inline constexpr uint8_t kSwitchOrder = 0x15;
inline constexpr uint8_t kRs485Orders = 0x16;
inline constexpr uint8_t kTestWord = 0x17;
inline constexpr uint8_t kReadDnp3 = 0x18;
inline constexpr uint8_t kWriteDnp3 = 0x19;
inline constexpr uint8_t kEnterBoot = 0x64;
inline constexpr uint8_t kPageWrite = 0x65;
inline constexpr uint8_t kPageCompare = 0x66;
inline constexpr uint8_t kPageStatus = 0x67;  // also the answer of 0x65, 0x66 and 0x69
inline constexpr uint8_t kRestart = 0x68;
inline constexpr uint8_t kRegionCheck = 0x69;
inline constexpr uint8_t kRefused = 0xC9;  // the unit's answer to a request it cannot take

}  // namespace wirak::sim::code
