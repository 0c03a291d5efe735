#include "link/WRITER.h"

#include <atomic>
#include <cerrno>

#include "link/ERROR.h"
#include "link/INIT.h"
#include "link/port_session.h"
#include "link/serial_device.h"
#include "link/trace_tap.h"
#include "platform/sleep.h"
#include "platform/i18n.h"

namespace wirak {

namespace {

constexpr int kPermissionLooks = 5;
constexpr uint32_t kPermissionPauseMs = 5;

std::atomic<uint32_t> permissionMisses{
    0};  // wakes that found writing not allowed; written by the writer thread

// ---- the list and its pool; every function here runs with list.lock held ----

void emptyList(WriterList& list) {
    list.head = WriteRequest{};
    list.tail = WriteRequest{};
    list.head.next = &list.tail;
    list.tail.prev = &list.head;
    for (auto& node : list.pool) node = WriteRequest{};
}

WriteRequest* allocateNode(WriterList& list) {
    if (!list.poolCreated) return nullptr;
    for (auto& node : list.pool) {
        if (!node.inUse) {
            node.inUse = true;
            return &node;
        }
    }
    return nullptr;
}

void linkAfter(WriteRequest* where, WriteRequest* node) {
    node->prev = where;
    node->next = where->next;
    where->next->prev = node;
    where->next = node;
}

void unlinkAndFree(WriteRequest* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    *node = WriteRequest{};
}

// ---- adding ----

bool tryAdd(PortSession& port, bool atFront, WriteRequestKind kind, uint32_t count,
            const uint8_t* data) {
    {
        std::lock_guard lock(port.writer.lock);
        WriteRequest* node = allocateNode(port.writer);
        if (!node) return false;
        node->kind = kind;
        node->count = count;
        node->data = data;
        linkAfter(atFront ? &port.writer.head : port.writer.tail.prev, node);
    }
    port.writerEvent.set();
    return true;
}

bool addNode(bool atFront, WriteRequestKind kind, uint32_t count, const uint8_t* data,
             uint32_t pauseMs) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (auto port = currentPort(); port && tryAdd(*port, atFront, kind, count, data))
            return true;
        if (attempt == 0) sleepMs(pauseMs);
    }
    errno = currentPort() ? ENOMEM : EBADF;  // the pool is full, or no port is open
    ErrorReporter(N_("Błąd dopisania do kolejki wysyłania. Zrestartuj Windows!"));
    return false;
}

// As addNode, for the bound open only; a closed one takes nothing, quietly.
bool addBoundNode(const PortBinding& binding, bool atFront, WriteRequestKind kind, uint32_t count,
                  const uint8_t* data, uint32_t pauseMs) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto port = lockBinding(binding);
        if (!port || port->closed->isSet()) {
            errno = EBADF;
            return false;
        }
        if (tryAdd(*port, atFront, kind, count, data)) return true;
        port.reset();
        if (attempt == 0) sleepMs(pauseMs);
    }
    errno = ENOMEM;
    ErrorReporter(N_("Błąd dopisania do kolejki wysyłania. Zrestartuj Windows!"));
    return false;
}

// ---- writing ----

// Puts all count bytes on the line, waiting while the driver's buffer is full.
// Gives the rest up when the close asks the writer to end.
void WriterGeneric(PortSession& port, const uint8_t* bytes, uint32_t count,
                   FailureEpisode& episode) {
    if (port.net) {
        // The connection takes the frame whole, or has failed.
        if (port.net->writeData(bytes, count))
            episode.succeed();
        else
            episode.fail(N_("Błąd systemu przy zapisie do portu RS232. Zrestartuj Windows!"));
        return;
    }
    writeDevice(port, bytes, count, episode);
}

void WriterBlock(PortSession& port, const WriteRequest& request, FailureEpisode& episode) {
    if (tracing()) traceSentImage(request.data, request.count);
    WriterGeneric(port, request.data, request.count, episode);
}

// Sends the list front first until it is empty (or the close asks the writer to
// end). A node stays linked while it is sent, so an insertion at the front goes
// before whatever follows it.
void HandleWriteRequests(PortSession& port, FailureEpisode& episode) {
    WriterList& list = port.writer;
    while (!port.threadExit.isSet()) {
        WriteRequest* node = nullptr;
        WriteRequest request;
        {
            std::lock_guard lock(list.lock);
            node = list.head.next;
            if (node == &list.tail) return;
            request = *node;
        }
        if (request.kind == WriteRequestKind::Block) {
            WriterBlock(port, request, episode);
        } else {
            errno = EINVAL;
            ErrorReporter(N_("Nieprawidłowy rozkaz zapisu do portu RS232. Uruchom ponownie program!"));
        }
        std::lock_guard lock(list.lock);
        unlinkAndFree(node);
    }
}

// The writer may send when an execution thread has allowed it: look up to five
// times, 5 ms apart. Taking the permission clears it.
bool takeWritePermission() {
    for (int look = 0; look < kPermissionLooks; ++look) {
        if (WriteAllowed.exchange(0) != 0) return true;
        sleepMs(kPermissionPauseMs);
    }
    return false;
}

}  // namespace

bool WriterAddNewNodeTimeout(WriteRequestKind kind, uint32_t count, const uint8_t* data,
                             uint32_t pauseMs) {
    return addNode(false, kind, count, data, pauseMs);
}

bool WriterAddFirstNodeTimeout(WriteRequestKind kind, uint32_t count, const uint8_t* data,
                               uint32_t pauseMs) {
    return addNode(true, kind, count, data, pauseMs);
}

bool WriterAddNewNodeTimeout(const PortBinding& port, WriteRequestKind kind, uint32_t count,
                             const uint8_t* data, uint32_t pauseMs) {
    return addBoundNode(port, false, kind, count, data, pauseMs);
}

bool WriterAddFirstNodeTimeout(const PortBinding& port, WriteRequestKind kind, uint32_t count,
                               const uint8_t* data, uint32_t pauseMs) {
    return addBoundNode(port, true, kind, count, data, pauseMs);
}

uint32_t writerPermissionMisses() {
    return permissionMisses;
}

bool waitForWriterPool(uint32_t timeoutMs) {
    auto port = currentPort();
    if (!port) {
        sleepMs(timeoutMs);
        return false;
    }
    return port->writerPoolMade.wait(timeoutMs);
}

// Takes the session by value: the thread's own hold on it.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void WriterProc(std::shared_ptr<PortSession> port) {
    {
        std::lock_guard lock(port->writer.lock);
        emptyList(port->writer);
        port->writer.poolCreated = true;
    }
    port->writerPoolMade.set();
    FailureEpisode episode;
    for (;;) {
        // Nothing but a request or the end has anything for the writer: it
        // sleeps until one comes.
        const int woke = waitAny({&port->threadExit.event(), &port->writerEvent}, Event::kInfinite);
        if (woke == 0) break;
        if (woke == 1) {
            if (takeWritePermission())
                HandleWriteRequests(*port, episode);
            else
                ++permissionMisses;  // the requests wait for the next wake
        }
    }
    {
        // Whatever is still queued is dropped with the pool.
        std::lock_guard lock(port->writer.lock);
        port->writer.poolCreated = false;
        emptyList(port->writer);
    }
    port->writerEnded.set();
}

}  // namespace wirak
