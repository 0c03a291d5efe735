#pragma once
// What the program asks of the system for its threads: a name that shows in
// the system's tools (ps -L, the debugger, Process Explorer) and, for the
// handlers of the unit's answers, a raised priority.

#include <thread>

namespace wirak {

// Names a thread (at most 15 characters show on Linux). Any thread.
void setThreadName(std::thread& thread, const char* name);
void setCurrentThreadName(const char* name);

// Raises the calling thread's priority a step where the system allows it; an
// ordinary user usually may not on Linux, and that is no failure. errno is kept.
void raiseCurrentThreadPriority();

}  // namespace wirak
