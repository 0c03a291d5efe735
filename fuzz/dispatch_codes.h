#pragma once
// The codes the dispatch target sends its answers under, for the target and for
// the seeds written for it: an input names an answer's code by its place in this
// table (its selector), so a seed names it the same way.

#include <cstddef>
#include <cstdint>

#include "engine/codes.h"

namespace wirak::fuzz {

// Numbers that are no code of the protocol.
inline constexpr uint8_t kNoCode04 = 0x04, kNoCode05 = 0x05, kNoCode1A = 0x1A, kNoCode00 = 0x00;

// Every code a unit answers with, and a few it never should, in the order of
// their numbers: the codes 0x01-0x1A stand at code - 1, the firmware's codes,
// the bad-frame answer and the rejected mark after them.
inline constexpr uint8_t kDispatchCodes[] = {kCmdReadSettings,
                                             kCmdWriteSettings,
                                             kCmdSetClock,
                                             kNoCode04,
                                             kNoCode05,
                                             kCmdReadEvent,
                                             kCmdReadCriteria,
                                             kCmdWriteName,
                                             kCmdReadMeasurements,
                                             kCmdWriteService,
                                             kCmdReadService,
                                             kCmdReadRecordSamples,
                                             kCmdReadOscillograph,
                                             kCmdStatus,
                                             kCmdLinkStatistics,
                                             kCmdAddressConflict,
                                             kRespSearch,
                                             kCmdSearch,
                                             kCmdSupplyVoltages,
                                             kCmdSetActiveBank,
                                             kCmdSwitchOrder,
                                             kCmdRs485Test,
                                             kCmdTestWord,
                                             kCmdReadDnp3,
                                             kCmdWriteDnp3,
                                             kNoCode1A,
                                             kCmdFirmwareCheck,
                                             kCmdFirmwareStep,
                                             kCmdFirmwareBlock,
                                             kRespFirmwareStep,
                                             kCmdFirmwareRestart,
                                             kCmdFirmwareVerify,
                                             kRespBadFrame,
                                             kRespRejected,
                                             kNoCode00};
inline constexpr size_t kDispatchCodeCount = sizeof kDispatchCodes;
static_assert(kDispatchCodes[kCmdWriteDnp3 - 1] == kCmdWriteDnp3 &&
              kDispatchCodes[kNoCode1A - 1] == kNoCode1A);

// The selector of a code: its place in the table, or -1 for a code not in it.
constexpr int dispatchSelector(uint8_t code) {
    for (size_t i = 0; i < kDispatchCodeCount; ++i)
        if (kDispatchCodes[i] == code) return static_cast<int>(i);
    return -1;
}

}  // namespace wirak::fuzz
