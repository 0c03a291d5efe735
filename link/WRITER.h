#pragma once
// The writer thread's request list: frame images waiting to go on the line.

#include <cstdint>

namespace wirak {

// The only kind of request the program queues is a block of bytes.
enum class WriteRequestKind : uint8_t { Block = 1 };

// Append at the back / insert at the front of the writer's list. The node points
// at data (a command slot's frame image; the node does not own it). When the
// node pool is exhausted: sleep pauseMs and try once more; a second failure
// reports "Błąd dopisania do kolejki wysyłania. Zrestartuj Windows!" and returns
// false. On success the writer event is signalled and true returned.
// Any thread (the execution threads).
bool WriterAddNewNodeTimeout(WriteRequestKind kind, uint32_t count, const uint8_t* data, uint32_t pauseMs);
bool WriterAddFirstNodeTimeout(WriteRequestKind kind, uint32_t count, const uint8_t* data, uint32_t pauseMs);

}  // namespace wirak
