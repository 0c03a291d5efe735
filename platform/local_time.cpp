#include "platform/local_time.h"

namespace wirak {

long utcOffsetSeconds(const std::tm& local, std::time_t) {
    return local.tm_gmtoff;
}

}  // namespace wirak
