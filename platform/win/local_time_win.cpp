#include "platform/local_time.h"

namespace wirak {

// The C run-time has no tm_gmtoff: the same broken-down time read as UTC is
// `offset` seconds later than the moment it stands for locally.
long utcOffsetSeconds(const std::tm& local, std::time_t when) {
    std::tm copy = local;
    return static_cast<long>(_mkgmtime(&copy) - when);
}

}  // namespace wirak
