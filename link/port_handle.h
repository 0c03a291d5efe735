#pragma once
// The system's handle of an open port as one integer: a descriptor on Linux; on
// Windows a HANDLE of the COM port, or the socket of a network port. -1 is none
// on both (INVALID_HANDLE_VALUE is -1 as well).

#include <cstdint>

namespace wirak {

#ifdef _WIN32
using PortFd = intptr_t;
#else
using PortFd = int;
#endif
inline constexpr PortFd kNoPort = -1;

}  // namespace wirak
