#include "platform/sleep.h"

#include <chrono>
#include <thread>

namespace wirak {

void sleepMs(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void yieldThread() {
    std::this_thread::yield();
}

}  // namespace wirak
