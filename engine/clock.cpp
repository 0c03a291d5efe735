#include "engine/clock.h"

#include <atomic>
#include <vector>

namespace wirak {

namespace {

// The system's clock: the platform's wait, as it is.
class SystemClock final : public EngineClock {
  public:
    int waitAny(EngineWait, std::initializer_list<Event*> events, uint32_t timeoutMs) override {
        return wirak::waitAny(events, timeoutMs);
    }
};

SystemClock systemClock;
std::atomic<EngineClock*> installedClock{nullptr};  // a test's clock; written by setEngineClock

}  // namespace

void setEngineClock(EngineClock* clock) {
    installedClock = clock;
}

EngineClock& engineClock() {
    EngineClock* clock = installedClock;
    return clock ? *clock : systemClock;
}

}  // namespace wirak
