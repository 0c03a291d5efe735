#pragma once
// The simulator as a device server: the line offered over the network with the
// Telnet Com Port Control Option (RFC 2217), one client at a time. The client's
// line settings, its RTS and DTR switches and its purges are answered as a
// device server answers them and recorded, so a test sees RTS keying that a
// pseudo-terminal cannot show. Written from the RFC alone; it shares nothing with
// the program's client.
//
// Runs on the simulator's thread only.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace wirak::sim {

// A switch of a modem line or a purge the client asked for.
struct LineSwitch {
    std::chrono::steady_clock::time_point at;
    enum class What { Rts, Dtr, Purge } what = What::Rts;
    bool on = false;    // RTS/DTR: the line set (RTS set: the radio listens)
    uint8_t value = 0;  // purge: 1 receive, 2 transmit, 3 both
};

// The line as the client set it up.
struct NetworkLineSettings {
    uint32_t baud = 0;
    uint8_t dataBits = 0;
    uint8_t parity = 0;  // 1 none, 2 odd, 3 even
    uint8_t stopBits = 0;
    uint8_t flowControl = 0;  // 1 none
};

class Rfc2217Server {
  public:
    ~Rfc2217Server();

    // Listens on 127.0.0.1:port (0: a free port). False with a reason.
    bool listen(int port, std::string* error);
    int port() const { return port_; }
    // Stops listening and drops the client: the server has gone.
    void shut();
    // Drops the client only: the connection broke.
    void dropClient();

    // Descriptors to poll: the listener, and the client while one is connected.
    int listenFd() const { return listen_; }
    int clientFd() const { return client_; }
    // Takes a waiting client (an earlier one is dropped).
    void accept();
    // Reads what the client sent: the line's bytes are returned, the option's
    // commands answered and recorded. A client that hung up is dropped.
    std::vector<uint8_t> readClient(std::chrono::steady_clock::time_point now);
    // The units' answers to the client, 0xFF doubled.
    void send(const std::vector<uint8_t>& bytes);

    const std::vector<LineSwitch>& switches() const { return switches_; }
    const NetworkLineSettings& settings() const { return settings_; }
    // RTS as the client last set it (true: set, the radio listens).
    bool rts() const { return rts_; }
    // Notes for the simulator's trace since the last call.
    std::vector<std::string> takeNotes();

  private:
    void command(const std::vector<uint8_t>& sub, std::chrono::steady_clock::time_point now);
    void reply(uint8_t code, const uint8_t* value, size_t count);
    void sendRaw(const std::string& bytes);

    int listen_ = -1;
    int client_ = -1;
    int port_ = 0;
    enum class State { Data, Iac, Negotiate, Sub, SubIac } state_ = State::Data;
    uint8_t verb_ = 0;
    std::vector<uint8_t> sub_;
    bool rts_ = true;
    std::vector<LineSwitch> switches_;
    NetworkLineSettings settings_;
    std::vector<std::string> notes_;
};

}  // namespace wirak::sim
