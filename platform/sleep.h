#pragma once
#include <cstdint>

namespace wirak {

// Suspends the calling thread for the given number of milliseconds.
void sleepMs(uint32_t ms);

// Gives the processor to another ready thread.
void yieldThread();

}  // namespace wirak
