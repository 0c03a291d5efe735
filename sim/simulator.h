#pragma once
// wirak-sim as a library: one simulated line with its units behind a fresh
// pseudo-terminal. The program (or a test) opens the slave side like a serial
// port; the simulator holds the master and answers on it from a thread of its own.
//
//   wirak::sim::Options options;
//   options.units = {{.number = 5, .variant = 4, .name = "Slup 12"}};
//   wirak::sim::Simulator sim(options);
//   sim.start();                       // creates the pty and starts answering
//   sim.linkPort(5, directory);        // <directory>/com5 -> the pty's slave
//   ... the program talks to port 5 ...
//   sim.setFaults({.dropNext = 3});    // the next three answers are lost
//   auto written = sim.lastSettingsWritten(0);
//   sim.stop();                        // also removes the links it made
//
// Every member function may be called from any thread. Unit indices are the
// positions in Options::units.

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/line.h"
#include "sim/rfc2217_server.h"

namespace wirak::sim {

struct Options {
    std::vector<UnitSpec> units{UnitSpec{}};
    LineKind line = LineKind::rs485;
    std::chrono::microseconds turnaround{3000};
    bool answerAirTime = false;  // an answer's last byte comes after its air time (see LineConfig)
    RadioModel radio;
    std::chrono::seconds conflictHoldoff{60};
    std::chrono::milliseconds restartDeaf{150};  // every unit is deaf this long after a restart
    bool strictLoader =
        false;  // an empty EnterBOOT is echoed empty, not with an earlier one's words
    std::chrono::seconds incidentEvery{0};
    uint32_t seed = 1;
    std::FILE* trace = nullptr;  // every frame both ways with a time stamp; null: none
};

class Simulator {
  public:
    explicit Simulator(Options options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Creates the pseudo-terminal and starts answering. False (with a reason) when
    // no pseudo-terminal could be had.
    bool start(std::string* error = nullptr);
    // Stops answering, closes the pseudo-terminal and removes the links it made.
    void stop();

    // The device the program opens ("/dev/pts/N"); empty while unplugged.
    std::string slavePath() const;
    // Links the device as "com<portNumber>" in `directory` (made if missing), or in
    // the port directory ($WIRAK_PORT_DIR, else ~/.config/wirak/ports). An existing
    // entry of that name is replaced.
    bool linkPort(int portNumber, const std::string& directory, std::string* error = nullptr);
    bool linkPort(int portNumber, std::string* error = nullptr);

    // Faults of the line's answers, in force from the next request on.
    void setFaults(const Faults& faults);
    Faults faults() const;
    // A unit that answers nothing at all (and hears nothing) while silent.
    void setSilent(size_t unit, bool silent);
    // An error code for the unit's next status reply (each queued code is reported once).
    void queueStatusError(size_t unit, uint8_t errorCode);
    // A flash page that fails its writes; nullopt heals it.
    void setFailingPage(size_t unit, std::optional<FailingPage> page);
    // Puts `count` noise bytes on the line at once.
    void injectNoise(size_t count);

    // The converter is pulled out: the pseudo-terminal is closed, so the program's
    // side sees EIO and a hang-up, and the links point to a device that does not exist.
    void unplug();
    // A new pseudo-terminal, and the links point to it again.
    bool replug(std::string* error = nullptr);
    bool plugged() const;

    // Runs f(UnitState&) under the simulator's lock and returns its result; the
    // way to read or change anything of a unit (see unit_state.h).
    template <class F>
    auto withUnit(size_t unit, F&& f) {
        std::lock_guard lock(mutex_);
        return f(line_->units().at(unit).state());
    }
    std::optional<SettingsWrite> lastSettingsWritten(size_t unit);
    std::vector<uint8_t> flash(size_t unit);  // 128 KiB from 0xC00000
    DateTime clock(size_t unit);              // the unit's clock now
    // Makes the unit live through an incident now.
    void incident(size_t unit, IncidentKind kind);

    // The line offered over the network too (RFC 2217) on 127.0.0.1:port (0: a
    // free port), one client at a time; what it sends reaches the units as the
    // pseudo-terminal's bytes do, and the units' answers go to both. False with a
    // reason. shutRfc2217() stops it (the server has gone), dropRfc2217Client()
    // breaks the connection of the client only.
    bool serveRfc2217(int port = 0, std::string* error = nullptr);
    int rfc2217Port() const;
    void shutRfc2217();
    void dropRfc2217Client();
    bool rfc2217ClientConnected() const;
    // What the network client switched (RTS, DTR, purges), oldest first, and the
    // line settings it asked for.
    std::vector<LineSwitch> lineSwitches() const;
    NetworkLineSettings networkLineSettings() const;

    // The processor time the simulator's thread has used since start() (zero
    // while it does not run): what an in-process simulator adds to the process's.
    std::chrono::nanoseconds processorTime() const;

    // Frames the units' receivers took off the line, oldest first (the last 4096).
    std::vector<ReceivedFrame> receivedFrames() const;
    void clearReceivedFrames();
    // Waits until at least `count` frames have been received; false on time-out.
    bool waitForFrames(size_t count, std::chrono::milliseconds timeout) const;

  private:
    void run();
    void serveInput(TimePoint now);
    void putOut(std::vector<Output> outputs);
    void post(std::function<void()> task);  // runs task on the simulator's thread and waits
    void wake();
    bool openPty(std::string* error);
    void closePty();
    void pointLinks(const std::string& target);
    void trace(const std::string& line);
    void serveNetwork(TimePoint now);

    Options options_;
    // Guards line_ (units, faults, received frames), links_ and linkTarget_; taken by the
    // simulator's thread around each receive and output, and by every API call.
    mutable std::mutex mutex_;
    mutable std::condition_variable received_;  // notified when frames were received
    std::unique_ptr<Line> line_;
    std::vector<std::string> links_;
    std::string linkTarget_;  // where the links point now

    // The descriptors belong to the simulator's thread once it runs; other threads
    // change them only through post().
    int master_ = -1;
    int slaveHold_ = -1;  // our own slave descriptor: the master never hangs up between opens
    std::string slavePath_;
    // Guards slavePath_ for readers on other threads; written by the simulator's thread.
    mutable std::mutex pathMutex_;
    int wakeFd_ = -1;
    // The network side; the simulator's thread only (others through post()).
    std::unique_ptr<Rfc2217Server> net_ = std::make_unique<Rfc2217Server>();
    std::thread thread_;
    std::atomic<bool> stopping_{false};  // set by stop(), read by the simulator's thread
    // Guards tasks_; written by post(), emptied by the simulator's thread.
    std::mutex taskMutex_;
    std::vector<std::function<void()>> tasks_;
};

}  // namespace wirak::sim
