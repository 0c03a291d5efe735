#include "engine/flags.h"

namespace wirak {

std::atomic<uint32_t> PortOpen{0};
std::atomic<uint32_t> MessageBoxOpen{0};
std::atomic<uint8_t> FreshConnection{0};
std::atomic<uint32_t> ReplyWaitMode{0};
std::atomic<uint32_t> ReplyDone{0};
std::atomic<uint32_t> ReplyFailed{0};
std::atomic<uint32_t> ResponseSeen{0};
std::atomic<uint32_t> DispatcherBusy{0};
std::atomic<uint32_t> LastDispatcher{0};
std::atomic<uint8_t> LastCommandCode{0};
std::atomic<uint32_t> CrcErrorSnapshot{0};
std::atomic<uint32_t> BytesHeard{0};

}  // namespace wirak
