#pragma once
// The PC's local time where the program needs its offset from UTC (the unit's
// clock is set from local time; COMTRADE records carry the offset).

#include <ctime>

namespace wirak {

// The offset from UTC, in seconds, of a local time that std::mktime has just
// normalised into `local` (it returned `when`).
long utcOffsetSeconds(const std::tm& local, std::time_t when);

}  // namespace wirak
