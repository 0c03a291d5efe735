#include "sim/unit_state.h"

namespace wirak::sim {

void EventRing::add(const DateTimeBcd& time, uint8_t code) {
    records[EventCount] = EventRecord{time, code};
    if (++EventCount == 0) EventWrapped = true;
}

void CriteriaRing::add(const CriteriaEntry& entry) {
    entries[CriteriaCount] = entry;
    if (++CriteriaCount == kCriteriaSlots) {
        CriteriaCount = 0;
        CriteriaWrapped = true;
    }
}

}  // namespace wirak::sim
