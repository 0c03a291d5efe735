#pragma once
// A serial port over the network: a Telnet connection to a device server (ser2net
// and its hardware cousins) with the Com Port Control Option (RFC 2217). The line
// settings, RTS and DTR and the purges go to the server as the option's
// commands; the line's bytes travel as Telnet data, 0xFF doubled.
//
// One open of a port makes one Rfc2217Port. The open connects and sets the line
// up on its own thread; from then on the reader thread alone reads (and answers
// the server's negotiation), and any thread may send: every message goes out
// whole under the port's send lock, so data and commands never interleave.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "link/port_handle.h"

namespace wirak {

// "rfc2217://host:port" split; false for anything else (the host may be a name,
// an IPv4 address or an IPv6 address in brackets; the port 1-65535).
bool parseRfc2217Address(const std::string& address, std::string* host, int* port);

// The Telnet side of the option, kept apart from the socket so it can be fed bytes.
namespace telnet {
inline constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                         kSe = 240;
inline constexpr uint8_t kBinary = 0, kSga = 3, kComPort = 44;
// Commands of the option, client to server; the server answers with code + 100.
inline constexpr uint8_t kSetBaudrate = 1, kSetDatasize = 2, kSetParity = 3, kSetStopsize = 4,
                         kSetControl = 5, kPurgeData = 12;
inline constexpr uint8_t kParityEven = 3, kStop1 = 1, kNoFlowControl = 1, kDtrOn = 8, kDtrOff = 9,
                         kRtsOn = 11, kRtsOff = 12;
inline constexpr uint8_t kPurgeReceive = 1, kPurgeBoth = 3;
inline constexpr uint8_t kServerOffset = 100;

// Separates the line's bytes from the Telnet commands in what the server sends,
// and says what to answer to its negotiation. One thread at a time.
class Decoder {
  public:
    // Decodes `count` bytes: the line's bytes go to `data` (room for `count`),
    // and the answers to the server's negotiation are appended to `reply`.
    // Returns the number of data bytes.
    size_t feed(const uint8_t* bytes, size_t count, uint8_t* data, std::string* reply);

    // The server has agreed to the option (IAC DO COM-PORT-OPTION).
    bool comPortAgreed() const { return comPortAgreed_; }
    bool comPortRefused() const { return comPortRefused_; }
    // Answers of the server to the option's commands, by command (1-12): how many
    // came, and the value of the last (its first bytes, most significant first).
    uint32_t answers(uint8_t command) const { return command < 16 ? answers_[command] : 0; }
    uint32_t lastValue(uint8_t command) const { return command < 16 ? values_[command] : 0; }

  private:
    enum class State { Data, Iac, Negotiate, Sub, SubIac };
    void negotiate(uint8_t verb, uint8_t option, std::string* reply);
    void subnegotiation();

    State state_ = State::Data;
    uint8_t verb_ = 0;
    uint8_t sub_[16] = {};
    size_t subCount_ = 0;
    bool comPortAgreed_ = false, comPortRefused_ = false;
    bool weBinary_ = true, theyBinary_ = true, weSga_ = true, theySga_ = true;  // asked at start
    uint32_t answers_[16] = {};
    uint32_t values_[16] = {};
};

// IAC SB COM-PORT-OPTION command value... IAC SE, with 0xFF in the value doubled.
std::string command(uint8_t code, const uint8_t* value, size_t count);
// The line's bytes as Telnet data: 0xFF doubled.
std::string escapeData(const uint8_t* bytes, size_t count);
}  // namespace telnet

class Rfc2217Port {
  public:
    Rfc2217Port() = default;
    ~Rfc2217Port();  // closes the connection
    Rfc2217Port(const Rfc2217Port&) = delete;
    Rfc2217Port& operator=(const Rfc2217Port&) = delete;

    // Connects to `address` and sets the line up: the option agreed, then
    // `baud` 8E1 without flow control, DTR and RTS set, each confirmed by the
    // server. False with errno set (ECONNREFUSED, ETIMEDOUT, ECONNRESET when the
    // server closes meanwhile, EPROTONOSUPPORT when it refuses the option,
    // EHOSTUNREACH when the host name does not resolve: see unresolvedHost()).
    // Before any other thread uses the port.
    bool open(const std::string& address, uint32_t baud);

    // After a failed open because the host name did not resolve: that name and
    // the resolver's text for why (gai_strerror); both empty otherwise.
    const std::string& unresolvedHost() const { return unresolvedHost_; }
    const std::string& resolverText() const { return resolverText_; }

    // The connection's descriptor, for poll(); -1 when not open.
    PortFd fd() const { return fd_; }

    // Reads what has come (at most `max` line bytes into `out`), as read() on a
    // non-blocking port does: the number of bytes, 0 when the server closed the
    // connection, -1 with errno (EAGAIN: nothing for the line yet). Reader thread.
    long readData(uint8_t* out, size_t max);
    // Sends the line's bytes whole. False with errno (EPIPE: the connection is
    // gone). Any thread.
    bool writeData(const uint8_t* bytes, size_t count);
    // Switches RTS or DTR. Any thread.
    bool setRts(bool on);
    bool setDtr(bool on);
    // Drops what has come over the network but was not read yet, and purges the
    // server's receive buffer (and, for both, its transmit buffer). Any thread.
    bool purge(bool both);

  private:
    bool sendRaw(const std::string& bytes);
    bool waitForAnswers(uint32_t timeoutMs);

    // Receives what has come (up to `max` bytes) and decodes it; the line's bytes
    // go to `data` unless it is null. readMutex_ held.
    long receiveLocked(uint8_t* data, size_t max, std::string* reply);

    PortFd fd_ = kNoPort;
    std::mutex sendMutex_;  // every send goes out whole under it; any thread
    // Guards the receiving side: decoder_ and hungUp_. Held by the reader for one
    // receive and by a purge while it drains what has come (the open's own waits
    // run before either).
    std::mutex readMutex_;
    telnet::Decoder decoder_;
    bool hungUp_ = false;  // the server closed its end of the connection
    std::string unresolvedHost_;
    std::string resolverText_;
};

}  // namespace wirak
