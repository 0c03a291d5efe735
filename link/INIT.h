#pragma once
// The serial port of the program: its record, open and close, and the objects
// of the link that every open creates.
//
// Open: OpenCommPort runs GlobalInitialize (instance number, mutexes, events),
// InitTTYInfo, SetupCommPort (device, 19200 8E1 raw, DTR, reader and writer
// threads), waits for the writer and proves with a self-test that the port
// transmits. Close: CloseCommPort runs BreakDownCommPort (threads joined, lines
// and settings restored, port closed) and GlobalCleanup (mutexes).
//
// A pseudo-terminal opens as a virtual port: it has no modem lines, so switching
// them is a no-op that succeeds and is recorded in lineTimeline(), and no
// parity, so it is set up without.

#include <termios.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/event.h"
#include "platform/named_mutex.h"

namespace wirak {

// The port record, set to its defaults by InitTTYInfo at every open. Open and
// close run on the user-interface thread (or the emergency-close thread); the
// fields other threads look at are atomics.
struct TTYInfo {
    // The open port (the engine's hexternComPort); written by open and close.
    std::atomic<int> fd{-1};
    // A pseudo-terminal: no modem lines; written by open.
    std::atomic<bool> isVirtual{false};
    // True from a successful set-up to the start of the close; written by open and close.
    std::atomic<bool> connected{false};
    // The error reporter shows its box only while true; written at open.
    std::atomic<bool> displayErrors{true};
    // ReaderAndStatusProc and WriterProc; started at set-up, ended by the close.
    std::thread readerThread;
    std::thread writerThread;
    // CTS, DSR, RLSD, BREAK, ERR, RING: the status events the reader looks at.
    uint32_t eventMask = 0x1F8;
    // Kept in the settings although no flow control is on.
    uint8_t xonChar = 0x11, xoffChar = 0x13;
    // Lines driven by the program: both asserted at open.
    bool rtsControl = true, dtrControl = true;
    // No flow control of any kind.
    bool hardwareFlow = false, softwareFlow = false;
    // 8E1 framing, parity checked on input.
    uint8_t byteSize = 8;
    bool parityEven = true;
    uint8_t stopBits = 1;
    // The port's settings before the open, put back at close.
    termios savedTermios{};
    bool haveSavedTermios = false;
    int portNumber = 0;      // what the operator chose (1-999)
    std::string deviceName;  // the system's name for it ("COM5", "\\.\COM12")
    std::string devicePath;  // what was opened on this machine
};
extern TTYInfo ttyInfo;
extern uint32_t dcbRSspeed;  // baud rate of the port, 19200; written at open

// The names the reader and writer threads carry (ps -L, the debugger).
inline constexpr const char* kReaderThreadName = "wirak-reader";
inline constexpr const char* kWriterThreadName = "wirak-writer";

// Flags of the link shared between threads without a lock.
// The writer may put the next batch on the line; set by the execution threads
// and the open, cleared by the writer and the close.
extern std::atomic<uint32_t> WriteAllowed;
// The link is lost or closed (1 at start-up); set by close, a refused open and
// the loss handling, cleared by the shell and the readers. It reads and writes
// like an atomic word; a store that clears it after it was set calls the resume
// hook, so that what sleeps while there is no link (the shell's poll timer)
// wakes whichever of the many places resumes the link.
class LinkSuspendedFlag {
  public:
    using ResumeHook = void (*)();
    explicit LinkSuspendedFlag(uint32_t initial) : flag_(initial) {}
    LinkSuspendedFlag& operator=(uint32_t value) {
        store(value);
        return *this;
    }
    void store(uint32_t value) {
        if (flag_.exchange(value) != 0 && value == 0)
            if (ResumeHook hook = resumeHook_.load()) hook();
    }
    uint32_t load() const { return flag_.load(); }
    operator uint32_t() const { return load(); }  // NOLINT(google-explicit-constructor)
    // Called on the thread that resumes the link, after the flag is clear.
    void setResumeHook(ResumeHook hook) { resumeHook_ = hook; }

  private:
    std::atomic<uint32_t> flag_;
    std::atomic<ResumeHook> resumeHook_{nullptr};
};
extern LinkSuspendedFlag LinkSuspended;
// An I/O failure was seen since the open; cleared at open and on Retry, set by
// the port-error gate.
extern std::atomic<uint32_t> PortFailing;

// The operator chose Retry at the port-error question: PortFailing is cleared
// and every failure episode of the reader and writer is re-armed, so that a
// port that keeps failing passes the gate again (and can reach its Cancel).
// Called by the gate.
void clearPortFailingOnRetry();
// How many times clearPortFailingOnRetry has run (the failure episodes compare it).
uint32_t portFailingRetries();

struct PortSession;

// One open of the port, as a command queued on it holds it. The command's frames
// go out only on that open: once it is closed, nothing of the command reaches
// the line (or the port opened next), and closedEvent() wakes whoever still
// waits for its answer. Copyable; holds neither the port nor its descriptor.
class PortBinding {
  public:
    PortBinding() = default;  // bound to no open: counts as closed
    // The open has been closed, or there was none. Any thread.
    bool closed() const;
    // Manual-reset, set by the close of that open (always set for no open).
    // Lives as long as the binding, so a wait on it may outlast the session.
    Event& closedEvent() const;

  private:
    friend PortBinding bindToOpenPort();
    friend std::shared_ptr<PortSession> lockBinding(const PortBinding& binding);
    std::weak_ptr<PortSession> session_;
    std::shared_ptr<Event> closed_;
};

// The open port now, or a binding to no open when none is. Any thread.
PortBinding bindToOpenPort();

// Objects of the link. The events live for the whole run and are reset at every
// open; the mutexes are named anew at every open.
extern Event AllowNextWriteEvent;  // auto-reset; signalled when an exchange has freed its slot
NamedMutex& queueMutex();          // "WskaznikMiejscaiSendQue" + instance number
NamedMutex& halfDuplexMutex();     // "HalfDuplexRS" + instance number

// Opens port n (1-999): instance number, port set-up, reader and writer threads,
// self-test. Returns false with the messages of a failed open; nothing half-open
// survives. A port that is already open is closed first. Called on the
// user-interface thread.
[[nodiscard]] bool OpenCommPort(int portNumber);

// The instance number found by the last open (0 for the first copy).
int instanceNumber();

// The main panel's title after an open that found instance number k: unchanged
// for k = 0; otherwise " (k+1)" appended the first time in the run of the
// program, and at later opens the last two characters replaced by k+1 and ")".
// The shell keeps firstTime (true until it has applied a suffix once).
std::string instanceTitle(const std::string& title, int k, bool firstTime);

// Close: link suspended, 200 ms, BreakDownCommPort, GlobalCleanup when that
// closed the port. Returns whether a port was closed; with no port open it shows
// nothing. User-interface thread.
bool CloseCommPort();

// Ends the reader and writer (6 s at most), drops DTR, restores the settings,
// purges, sets RTS (the radio listens) and closes the port, then calls the
// port-closed hook. Does nothing and returns false when not connected. Its messages are not shown
// while PortFailing is set. Any thread but the reader and writer (the emergency close runs it on a
// thread of its own).
bool BreakDownCommPort();

// Gives up the two mutexes and whatever the open made that BreakDownCommPort
// did not close. Safe to call when nothing is open.
void GlobalCleanup();

// Reports, closes the port and ends the process (exit code 0): for failures that
// leave the link unusable. Any thread.
[[noreturn]] void ErrorInComm(const char* text);

// ---- the steps of the open, run by OpenCommPort in this order ----

// Finds the instance number k (the first of 0..255 whose queue-mutex name no
// other copy holds), names both mutexes with it, makes the thread-exit event and
// resets the link's events and the command queue. Returns k, or -1 when the
// mutexes or events could not be made (with its message).
int GlobalInitialize();

// Sets the port record to its defaults and dcbRSspeed to 19200.
void InitTTYInfo();

// Opens the device of the port number and locks it (flock) against every other
// copy; saves and sets its terminal settings (UpdateConnection), asserts DTR and
// RTS, starts the threads. Returns false (with its message, nothing left open)
// when the port cannot be used; a port another copy holds is refused with EBUSY.
bool SetupCommPort(int portNumber);

// Writes 19200 8E1 raw, no flow control, to the open port (8N1 on a virtual
// port, which has no parity; the port record says which). Returns false with
// its message.
bool UpdateConnection(int fd);

// The engine resets its command queue at every open; it installs this hook,
// which GlobalInitialize calls last. Any thread may install it once at start-up.
using CommandQueueResetHook = void (*)();
void setCommandQueueResetHook(CommandQueueResetHook hook);

// Every close of a port ends in one place, BreakDownCommPort, which then calls
// this hook (after the port is closed and its locks are given back): the engine
// installs it to put the program into its no-link state, however the port was
// closed (the operator's Cancel at the port-error question, another port, the
// exit). Any thread may install it once at start-up.
using PortClosedHook = void (*)();
void setPortClosedHook(PortClosedHook hook);

// ---- the lines ----

// RTS: cleared keys the radio (transmit), set listens. Returns false on failure
// (errno set; EBADF when no port is open). On a virtual port the switch
// succeeds and is recorded (see lineTimeline()). Execution threads.
bool setRts(bool on);
// The same on the bound open only: false with EBADF once it is closed, so a
// command never keys the radio of a port opened after its own. Execution threads.
bool setRts(const PortBinding& port, bool on);

struct LineChange {
    uint64_t atUs;  // steady clock, microseconds
    bool rts;
};
// RTS changes on the virtual port since it was opened, oldest first: the open
// sets RTS, every setRts, and the close sets it again. Only the last 4096 are
// kept (about two thousand exchanges), so a port open for hours holds no more.
// Empty for a real port. Any thread.
std::vector<LineChange> lineTimeline();

// ---- the port-error gate ----

// The port-error gate of the engine: called before every I/O failure message of
// the link with the slot being executed (or -1); returns true to report, false
// to suppress. Without a hook every failure is reported (and PortFailing set).
// The reader and writer call it at most once per failure episode (from the
// first failure until an operation succeeds again). Called on the reader or
// writer thread; it may block (the operator's answer) while a close waits.
using PortErrorGateHook = bool (*)(int slot);
void setPortErrorGateHook(PortErrorGateHook hook);
// Asks the gate (or, without one, marks the port failing and allows); the
// failure episodes of the reader and writer call it.
bool portErrorGate(int slot);

}  // namespace wirak
