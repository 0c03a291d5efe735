#include "sim/rfc2217_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wirak::sim {

namespace {
constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                  kSe = 240;
constexpr uint8_t kBinary = 0, kSga = 3, kComPort = 44;
constexpr uint8_t kServerOffset = 100;
}  // namespace

Rfc2217Server::~Rfc2217Server() {
    shut();
}

bool Rfc2217Server::listen(int port, std::string* error) {
    shut();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd, 2) != 0) {
        if (error) *error = std::string("rfc2217 listen: ") + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    listen_ = fd;
    port_ = ntohs(a.sin_port);
    return true;
}

void Rfc2217Server::shut() {
    dropClient();
    if (listen_ >= 0) ::close(listen_);
    listen_ = -1;
}

void Rfc2217Server::dropClient() {
    if (client_ < 0) return;
    ::close(client_);
    client_ = -1;
    notes_.push_back("rfc2217 client gone");
}

void Rfc2217Server::accept() {
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    dropClient();
    client_ = fd;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    state_ = State::Data;
    rts_ = true;
    notes_.push_back("rfc2217 client connected");
    // A device server offers binary and SGA; the client asks for the option.
    const uint8_t offer[] = {kIac, kWill, kBinary, kIac, kDo, kBinary, kIac, kWill, kSga};
    sendRaw(std::string(offer, offer + sizeof offer));
}

std::vector<uint8_t> Rfc2217Server::readClient(std::chrono::steady_clock::time_point now) {
    std::vector<uint8_t> data;
    uint8_t buf[4096];
    const ssize_t n = ::recv(client_, buf, sizeof buf, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        dropClient();
        return data;
    }
    for (ssize_t i = 0; i < n; ++i) {
        const uint8_t b = buf[i];
        switch (state_) {
            case State::Data:
                if (b == kIac)
                    state_ = State::Iac;
                else
                    data.push_back(b);
                break;
            case State::Iac:
                if (b == kIac) {
                    data.push_back(b);
                    state_ = State::Data;
                } else if (b == kDo || b == kDont || b == kWill || b == kWont) {
                    verb_ = b;
                    state_ = State::Negotiate;
                } else if (b == kSb) {
                    sub_.clear();
                    state_ = State::Sub;
                } else {
                    state_ = State::Data;
                }
                break;
            case State::Negotiate: {
                // Agree to the option, binary and SGA; refuse the rest. Only a
                // request is answered, never an answer.
                const bool known = b == kComPort || b == kBinary || b == kSga;
                std::string answer;
                if (verb_ == kWill && b == kComPort) answer = {char(kIac), char(kDo), char(b)};
                if (verb_ == kWill && !known) answer = {char(kIac), char(kDont), char(b)};
                if (verb_ == kDo && !known) answer = {char(kIac), char(kWont), char(b)};
                if (!answer.empty()) sendRaw(answer);
                state_ = State::Data;
                break;
            }
            case State::Sub:
                if (b == kIac)
                    state_ = State::SubIac;
                else
                    sub_.push_back(b);
                break;
            case State::SubIac:
                if (b == kSe) {
                    command(sub_, now);
                    state_ = State::Data;
                } else {
                    sub_.push_back(b);
                    state_ = State::Sub;
                }
                break;
        }
    }
    return data;
}

void Rfc2217Server::command(const std::vector<uint8_t>& sub,
                            std::chrono::steady_clock::time_point now) {
    if (sub.size() < 2 || sub[0] != kComPort) return;
    const uint8_t code = sub[1];
    const uint8_t* value = sub.data() + 2;
    const size_t count = sub.size() - 2;
    const uint8_t v = count > 0 ? value[0] : 0;
    switch (code) {
        case 1:  // SET-BAUDRATE, four bytes, most significant first
            if (count == 4)
                settings_.baud = (uint32_t(value[0]) << 24) | (uint32_t(value[1]) << 16) |
                                 (uint32_t(value[2]) << 8) | value[3];
            notes_.push_back("rfc2217 baud " + std::to_string(settings_.baud));
            {
                const uint32_t b = settings_.baud;
                const uint8_t out[4] = {uint8_t(b >> 24), uint8_t(b >> 16), uint8_t(b >> 8),
                                        uint8_t(b)};
                reply(code, out, 4);
            }
            return;
        case 2:
            if (v) settings_.dataBits = v;
            reply(code, &settings_.dataBits, 1);
            return;
        case 3:
            if (v) settings_.parity = v;
            reply(code, &settings_.parity, 1);
            return;
        case 4:
            if (v) settings_.stopBits = v;
            reply(code, &settings_.stopBits, 1);
            return;
        case 5:  // SET-CONTROL
            if (v == 1) settings_.flowControl = 1;
            if (v == 8 || v == 9) {
                switches_.push_back({now, LineSwitch::What::Dtr, v == 8, 0});
                notes_.push_back(v == 8 ? "rfc2217 DTR set" : "rfc2217 DTR dropped");
            }
            if (v == 11 || v == 12) {
                rts_ = v == 11;
                switches_.push_back({now, LineSwitch::What::Rts, rts_, 0});
                notes_.push_back(rts_ ? "rfc2217 RTS set (listen)" : "rfc2217 RTS cleared (key)");
            }
            reply(code, &v, 1);
            return;
        case 12:  // PURGE-DATA
            switches_.push_back({now, LineSwitch::What::Purge, false, v});
            reply(code, &v, 1);
            return;
        default:
            reply(code, value, count);  // the rest is confirmed as asked
            return;
    }
}

void Rfc2217Server::reply(uint8_t code, const uint8_t* value, size_t count) {
    std::string s{char(kIac), char(kSb), char(kComPort), char(code + kServerOffset)};
    for (size_t i = 0; i < count; ++i) {
        s += char(value[i]);
        if (value[i] == kIac) s += char(kIac);
    }
    s += char(kIac);
    s += char(kSe);
    sendRaw(s);
}

void Rfc2217Server::send(const std::vector<uint8_t>& bytes) {
    std::string s;
    for (uint8_t b : bytes) {
        s += char(b);
        if (b == kIac) s += char(kIac);
    }
    sendRaw(s);
}

void Rfc2217Server::sendRaw(const std::string& bytes) {
    size_t done = 0;
    while (client_ >= 0 && done < bytes.size()) {
        const ssize_t n = ::send(client_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            pollfd p{client_, POLLOUT, 0};
            if (::poll(&p, 1, 1000) > 0) continue;
        }
        dropClient();  // a client that takes nothing is gone
    }
}

std::vector<std::string> Rfc2217Server::takeNotes() {
    std::vector<std::string> n;
    n.swap(notes_);
    return n;
}

}  // namespace wirak::sim
