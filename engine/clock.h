#pragma once
// Where the engine's deciding waits take their time from: the wait for each
// answer and the watchdog over a response handler. In the program this is the
// system's clock. A test installs a clock it moves on itself, so that a wait that
// only makes it wait (a unit that stays silent, a handler that never returns)
// runs out the moment the test says so, and a wait that an answer ends never runs
// out early on a loaded machine.
//
// The other waits stay on the system's clock: the radio's keying time (the frame
// has to leave the port), the pauses that let other threads run, and the waits of
// the link and of the operator's boxes.

#include <cstdint>
#include <initializer_list>

#include "platform/event.h"

namespace wirak {

// What a deciding wait is for.
enum class EngineWait : uint8_t {
    Answer,   // an execution thread listens for the unit's answer (the slot's wait)
    Handler,  // an execution thread watches a response handler (6 s)
};

class EngineClock {
  public:
    virtual ~EngineClock() = default;
    // Waits for the first of the events to be set, at most timeoutMs of this
    // clock's time. Returns its index, or -1 after the time-out (as waitAny).
    virtual int waitAny(EngineWait what, std::initializer_list<Event*> events,
                        uint32_t timeoutMs) = 0;
};

// Installs a clock (tests, before any command is queued); nullptr puts the
// system's clock back.
void setEngineClock(EngineClock* clock);
// The clock in force. Execution threads.
EngineClock& engineClock();

}  // namespace wirak
