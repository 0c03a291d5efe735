#pragma once
// The serial port of the program: its record, open and close, and the objects
// of the link that every open creates.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/named_mutex.h"

namespace wirak {

// The port record, set to its defaults by InitTTYInfo at every open.
struct TTYInfo {
    int fd = -1;                      // the open port (the engine's hexternComPort)
    bool isVirtual = false;           // a pseudo-terminal: no modem lines, switching them succeeds
    uint32_t eventMask = 0x1F8;       // CTS, DSR, RLSD, BREAK, ERR, RING
    uint8_t xonChar = 0x11, xoffChar = 0x13;
    bool connected = false;           // true between a successful open and the start of the close
    bool displayErrors = true;        // the error reporter shows its box only while true
    std::string devicePath;           // what was opened
    // ... (the rest of the record as the serial layer needs it)
};
extern TTYInfo ttyInfo;
extern uint32_t dcbRSspeed;  // 19200

// Flags of the link shared between threads without a lock.
extern std::atomic<uint32_t> WriteAllowed;     // the writer may put the next batch on the line; set by execution threads, cleared by the writer
extern std::atomic<uint32_t> LinkSuspended;    // the link is lost or closed; set by close/open/loss handling, cleared by the shell and readers
extern std::atomic<uint32_t> PortFailing;      // an I/O failure was seen since the open; cleared at open and on Retry

// Objects created at every open (events are program-lifetime objects reset at open).
extern Event AllowNextWriteEvent;  // auto-reset; signalled when an exchange has freed its slot
NamedMutex& queueMutex();          // "WskaznikMiejscaiSendQue" + instance number
NamedMutex& halfDuplexMutex();     // "HalfDuplexRS" + instance number

// Opens port n (1-999): instance number, port set-up, reader and writer threads,
// self-test. Returns false with the messages of a failed open; nothing half-open
// survives. Called on the user-interface thread.
bool OpenCommPort(int portNumber);

// The instance number found by the last open (0 for the first copy).
int instanceNumber();

// Close: link suspended, 200 ms, BreakDownCommPort, GlobalCleanup. Returns whether a port was closed.
bool CloseCommPort();
bool BreakDownCommPort();
void GlobalCleanup();

// Reports, closes the port and ends the process (exit code 0): for failures that
// leave the link unusable.
[[noreturn]] void ErrorInComm(const char* text);

// RTS: cleared keys the radio (transmit), set listens. Returns false on failure.
// On a virtual port the switch succeeds and is recorded (see lineTimeline()).
bool setRts(bool on);

struct LineChange {
    uint64_t atUs;  // steady clock, microseconds
    bool rts;
};
std::vector<LineChange> lineTimeline();  // RTS changes recorded on a virtual port

// The port-error gate of the engine: called before every I/O failure message of
// the link with the slot being executed (or -1); returns true to report, false
// to suppress. Without a hook every failure is reported.
using PortErrorGateHook = bool (*)(int slot);
void setPortErrorGateHook(PortErrorGateHook hook);

}  // namespace wirak
