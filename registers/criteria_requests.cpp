#include "registers/criteria_requests.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "engine/codes.h"

namespace wirak {

namespace {

struct OnRecord {
    uint64_t ticket;
    AskedFor asked;
};

std::mutex ledgerMutex;
std::deque<OnRecord> entryRequests;   // command 7, oldest first
std::deque<OnRecord> recordRequests;  // command 12, oldest first
uint64_t nextTicket = 1;

std::deque<OnRecord>* ledgerOf(uint8_t commandCode) {
    if (commandCode == kCmdReadCriteria) return &entryRequests;
    if (commandCode == kCmdReadRecordSamples) return &recordRequests;
    return nullptr;
}

}  // namespace

uint64_t recordAsked(uint8_t commandCode, const AskedFor& asked) {
    std::lock_guard lock(ledgerMutex);
    std::deque<OnRecord>* ledger = ledgerOf(commandCode);
    if (ledger == nullptr) return 0;
    const uint64_t ticket = nextTicket++;
    ledger->push_back({ticket, asked});
    return ticket;
}

void withdrawAsked(uint8_t commandCode, uint64_t ticket) {
    std::lock_guard lock(ledgerMutex);
    std::deque<OnRecord>* ledger = ledgerOf(commandCode);
    if (ledger == nullptr) return;
    auto it = std::find_if(ledger->begin(), ledger->end(),
                           [&](const OnRecord& r) { return r.ticket == ticket; });
    if (it != ledger->end()) ledger->erase(it);
}

std::optional<AskedFor> askedNow(uint8_t commandCode) {
    std::lock_guard lock(ledgerMutex);
    std::deque<OnRecord>* ledger = ledgerOf(commandCode);
    if (ledger == nullptr || ledger->empty()) return std::nullopt;
    return ledger->front().asked;
}

void forgetOldestAsked(uint8_t commandCode) {
    std::lock_guard lock(ledgerMutex);
    std::deque<OnRecord>* ledger = ledgerOf(commandCode);
    if (ledger != nullptr && !ledger->empty()) ledger->pop_front();
}

void forgetAllAsked() {
    std::lock_guard lock(ledgerMutex);
    entryRequests.clear();
    recordRequests.clear();
}

}  // namespace wirak
