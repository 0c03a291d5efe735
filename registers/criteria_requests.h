#pragma once
// What each entry request (command 7) and record request (command 12) still on
// its way asked for. The unit's answers name neither the slot nor the sample
// index they carry, so an answer is judged by the request it answers: requests
// of one command code are served one exchange at a time in the order they were
// queued, and an answer's handler runs before its exchange ends. The oldest
// request of a code still on record is therefore the one being answered.
//
// Any thread: the panel and the poll tick queue, the answer handlers read and
// queue, the exchange-end action forgets.

#include <cstdint>
#include <optional>

namespace wirak {

struct AskedFor {
    uint32_t epoch = 0;  // the reader's epoch when the request was queued
    int slot = -1;       // -1: no slot in the payload, the unit answers as it likes
    int index = -1;      // record requests: the first sample asked for (-1: none)
};

// Puts a request on record before it is queued (its exchange may end before
// QueueCommand returns). The ticket withdraws it again if the queue refuses it.
uint64_t recordAsked(uint8_t commandCode, const AskedFor& asked);
void withdrawAsked(uint8_t commandCode, uint64_t ticket);
// The request now being answered; nullopt when none of this code is on record.
std::optional<AskedFor> askedNow(uint8_t commandCode);
// Its exchange has ended (answered or not): the oldest request of the code goes.
void forgetOldestAsked(uint8_t commandCode);
// Nothing on record (start-up).
void forgetAllAsked();

}  // namespace wirak
