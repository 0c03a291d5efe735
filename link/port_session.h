#pragma once
// What one open of the port makes and its reader and writer use. Inside the
// link only. Its functions are in port_session.cpp, but for the reader's and the
// writer's thread bodies, which their files hold (READER.cpp, WRITER.cpp).
//
// The link keeps the session of the open port; the reader and writer hold it
// too. A thread that does not end within the close's limit (it may sit in the
// operator's message box) keeps its session alive, so it never touches a
// descriptor that was closed or handed to the next open. The port's descriptor
// is closed when the last holder lets go.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "link/WRITER.h"
#include "link/port_handle.h"
#include "link/rfc2217.h"
#include "platform/event.h"
#include "platform/pollable_event.h"

namespace wirak {

// One entry of the writer's request list. It points at the bytes to send (a
// command slot's frame image) and does not own them.
struct WriteRequest {
    WriteRequestKind kind = WriteRequestKind::Block;
    uint32_t count = 0;
    const uint8_t* data = nullptr;
    WriteRequest* prev = nullptr;
    WriteRequest* next = nullptr;
    bool inUse = false;  // taken from the pool
};

// The writer's request list between two sentinels, and the fixed pool its
// nodes come from.
struct WriterList {
    // The list's critical section: guards every field here. The execution
    // threads add; the writer takes, frees, makes and drops the pool.
    std::mutex lock;
    WriteRequest head, tail;
    std::array<WriteRequest, kWriterPoolNodes> pool;
    // The writer has made its pool and sentinels; until then nothing can be added.
    bool poolCreated = false;
};

struct PortSession {
    PortSession() = default;
    ~PortSession();  // closes the port's descriptor
    PortSession(const PortSession&) = delete;
    PortSession& operator=(const PortSession&) = delete;

    // Written before the threads start and never again.
    PortFd fd = kNoPort;
    bool isVirtual = false;
    uint32_t eventMask = 0;  // the status events the reader acts on (the port record's mask)
    // A network port (RFC 2217): fd is its connection, and the line goes through it.
    std::unique_ptr<Rfc2217Port> net;

    // Set by the close as its first step; commands bound to this open see it
    // (PortBinding). Shared, so that a waiter on it may outlive the session.
    std::shared_ptr<Event> closed = std::make_shared<Event>(EventReset::Manual);
    // Guards the bound RTS switches against the close: once the close has set
    // `closed` under it, no bound switch touches the lines. Taken by the execution
    // threads (setRts with a binding) and the close.
    std::mutex linesMutex;

    PollableEvent threadExit;  // manual-reset; set by the close to end the reader and writer
    Event writerEvent{EventReset::Auto};       // a request was added to the list
    Event readerEnded{EventReset::Manual};     // set by the reader as its last act
    Event writerEnded{EventReset::Manual};     // set by the writer as its last act
    Event writerPoolMade{EventReset::Manual};  // set by the writer once its pool is made
    WriterList writer;
};

// The open port's session, or null when no port is open. Any thread.
std::shared_ptr<PortSession> currentPort();
// Makes `port` the open port's session (null: none is open); the open and the
// close, under their lifecycle lock.
void setCurrentPort(std::shared_ptr<PortSession> port);

// The session of a binding, while it is still alive (it may be closed already).
std::shared_ptr<PortSession> lockBinding(const PortBinding& binding);

// The thread bodies, started by StartThreads with the session they serve
// (READER.cpp, WRITER.cpp).
void ReaderAndStatusProc(std::shared_ptr<PortSession> port);
void WriterProc(std::shared_ptr<PortSession> port);

// One failure episode of a thread's port I/O: its first failure passes the
// port-error gate and is reported when the gate allows it; the rest of the
// episode is quiet. The episode ends when an operation succeeds again, and is
// re-armed when the operator's Retry clears PortFailing: its next failure then
// passes the gate again. Used by one thread only.
class FailureEpisode {
  public:
    // errno holds the failure when this is called.
    void fail(const char* text);
    void succeed() { failing_ = false; }
    bool failing() const { return failing_; }

  private:
    bool failing_ = false;
    uint32_t retriesSeen_ = 0;  // portFailingRetries() when a failure last passed the gate
};

}  // namespace wirak
