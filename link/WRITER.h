#pragma once
// The writer thread's request list: frame images waiting to go on the line.
//
// The writer wakes when a request is added, waits up to 5 x 5 ms for the
// write-allowed flag, clears it and sends everything in the list, front first.
// When writing is not allowed within that time the requests stay in the list
// until the next request wakes it.

#include <cstddef>
#include <cstdint>

namespace wirak {

class PortBinding;

// The only kind of request the program queues is a block of bytes.
enum class WriteRequestKind : uint8_t { Block = 1 };

// The writer's pool has room for 16 KiB of frames, as the system's writer heap
// of four 4 KiB pages has: one node for each of the shortest (19-byte) frames
// that fit. While a failing port holds the writer in the operator's question,
// the retransmissions of the exchange under way wait here without running out.
inline constexpr size_t kWriterPoolBytes = 16 * 1024;
inline constexpr size_t kShortestFrame = 19;
inline constexpr size_t kWriterPoolNodes = kWriterPoolBytes / kShortestFrame;

// Append at the back / insert at the front of the writer's list. The node points
// at data (a command slot's frame image; the node does not own it), which must
// stay as it is until the writer has sent it. When the
// node pool is exhausted (or no port is open): sleep pauseMs and try once more;
// a second failure reports "Błąd dopisania do kolejki wysyłania. Zrestartuj
// Windows!" and returns false. On success the writer event is signalled and true
// returned. Any thread (the execution threads).
bool WriterAddNewNodeTimeout(WriteRequestKind kind, uint32_t count, const uint8_t* data,
                             uint32_t pauseMs);
bool WriterAddFirstNodeTimeout(WriteRequestKind kind, uint32_t count, const uint8_t* data,
                               uint32_t pauseMs);

// The same for the open a command was queued on (PortBinding, INIT.h): once that
// open is closed nothing is added, and that is no failure of the list: false
// with errno EBADF and nothing reported. The execution threads.
bool WriterAddNewNodeTimeout(const PortBinding& port, WriteRequestKind kind, uint32_t count,
                             const uint8_t* data, uint32_t pauseMs);
bool WriterAddFirstNodeTimeout(const PortBinding& port, WriteRequestKind kind, uint32_t count,
                               const uint8_t* data, uint32_t pauseMs);

// How many times the writer has woken for queued requests and found writing
// not allowed within 25 ms, leaving them in the list. Counted over the run of
// the program; for diagnostics and tests.
uint32_t writerPermissionMisses();

// Waits up to timeoutMs for the writer of the open port to make its node pool
// (the open waits for it before its self-test); true once it has. The writer
// says so the moment it has, so the wait ends then. False while no port is open.
bool waitForWriterPool(uint32_t timeoutMs);

}  // namespace wirak
