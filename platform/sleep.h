#pragma once
#include <cstdint>

namespace wirak {

// Suspends the calling thread for the given number of milliseconds.
void sleepMs(uint32_t ms);

// The same under the name the program's modules use for it.
inline void SleepMs(uint32_t ms) {
    sleepMs(ms);
}

// Gives the processor to another ready thread.
void yieldThread();

}  // namespace wirak
