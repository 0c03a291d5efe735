#include "link/rfc2217.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace wirak {

namespace {

constexpr const char* kScheme = "rfc2217://";
constexpr int kConnectMs = 3000;      // a server that does not take the call in 3 s is not there
constexpr uint32_t kAnswerMs = 3000;  // for the option and the line settings to be confirmed
constexpr int kSendStallMs = 2000;    // a connection that takes nothing for 2 s has failed

// The few socket calls the port makes, on Winsock or the C library; each
// failure leaves its reason in errno.
#ifdef _WIN32
int socketErrno() {
    switch (WSAGetLastError()) {
        case WSAEWOULDBLOCK:
            return EAGAIN;
        case WSAEINPROGRESS:
            return EINPROGRESS;
        case WSAEINTR:
            return EINTR;
        case WSAECONNREFUSED:
            return ECONNREFUSED;
        case WSAETIMEDOUT:
            return ETIMEDOUT;
        case WSAECONNRESET:
        case WSAECONNABORTED:
            return ECONNRESET;
        case WSAEHOSTUNREACH:
        case WSAENETUNREACH:
            return EHOSTUNREACH;
        default:
            return EIO;
    }
}

bool socketsStarted() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

PortFd openSocket(int family, int type, int protocol) {
    const SOCKET s = ::socket(family, type, protocol);
    if (s == INVALID_SOCKET) {
        errno = socketErrno();
        return kNoPort;
    }
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
    return static_cast<PortFd>(s);
}

int connectSocket(PortFd fd, const sockaddr* address, size_t length) {
    if (::connect(static_cast<SOCKET>(fd), address, static_cast<int>(length)) == 0) return 0;
    errno = socketErrno();
    if (errno == EAGAIN) errno = EINPROGRESS;  // Winsock's word for a connect under way
    return -1;
}

void closeSocket(PortFd fd) {
    ::closesocket(static_cast<SOCKET>(fd));
}

long receiveSome(PortFd fd, void* to, size_t count) {
    const int n =
        ::recv(static_cast<SOCKET>(fd), static_cast<char*>(to), static_cast<int>(count), 0);
    if (n < 0) errno = socketErrno();
    return n;
}

long sendSome(PortFd fd, const void* from, size_t count) {
    const int n =
        ::send(static_cast<SOCKET>(fd), static_cast<const char*>(from), static_cast<int>(count), 0);
    if (n < 0) errno = socketErrno();
    return n;
}

int pollSocket(PortFd fd, short events, int timeoutMs, short* revents) {
    WSAPOLLFD p{static_cast<SOCKET>(fd), events, 0};
    const int n = ::WSAPoll(&p, 1, timeoutMs);
    if (n < 0) errno = socketErrno();
    *revents = p.revents;
    return n;
}

int socketError(PortFd fd) {
    int err = 0;
    int len = sizeof err;
    ::getsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err),
                 &len);
    if (err == 0) return 0;
    WSASetLastError(err);
    return socketErrno();
}

void noDelay(PortFd fd) {
    const BOOL one = TRUE;
    ::setsockopt(static_cast<SOCKET>(fd), IPPROTO_TCP, TCP_NODELAY,
                 reinterpret_cast<const char*>(&one), sizeof one);
}
#else
bool socketsStarted() {
    return true;
}

PortFd openSocket(int family, int type, int protocol) {
    return ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
}

int connectSocket(PortFd fd, const sockaddr* address, size_t length) {
    return ::connect(fd, address, static_cast<socklen_t>(length));
}

void closeSocket(PortFd fd) {
    ::close(fd);
}

long receiveSome(PortFd fd, void* to, size_t count) {
    return ::recv(fd, to, count, 0);
}

long sendSome(PortFd fd, const void* from, size_t count) {
    return ::send(fd, from, count, MSG_NOSIGNAL);
}

int pollSocket(PortFd fd, short events, int timeoutMs, short* revents) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, timeoutMs);
    *revents = p.revents;
    return n;
}

int socketError(PortFd fd) {
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    return err;
}

void noDelay(PortFd fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}
#endif

int msLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<int64_t>(0, left.count()));
}

// Connects without blocking longer than kConnectMs. Returns the descriptor or -1
// with errno; a host name that does not resolve leaves the resolver's own code
// in `resolverCode` (else 0), as errno has none for it.
PortFd connectTo(const std::string& host, int port, int* resolverCode) {
    *resolverCode = 0;
    if (!socketsStarted()) {
        errno = EIO;
        return kNoPort;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    *resolverCode = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (*resolverCode != 0) {
        errno = EHOSTUNREACH;
        return -1;
    }
    int e = ECONNREFUSED;
    PortFd fd = kNoPort;
    for (addrinfo* a = found; a && fd == kNoPort; a = a->ai_next) {
        fd = openSocket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd == kNoPort) {
            e = errno;
            continue;
        }
        int err = 0;
        if (connectSocket(fd, a->ai_addr, a->ai_addrlen) != 0) {
            err = errno;
            if (err == EINPROGRESS) {
                short revents = 0;
                int ready = 0;
                do ready = pollSocket(fd, POLLOUT, kConnectMs, &revents);
                while (ready < 0 && errno == EINTR);
                err = ready > 0 ? socketError(fd) : ETIMEDOUT;
            }
        }
        if (err != 0) {
            e = err;
            closeSocket(fd);
            fd = kNoPort;
        }
    }
    ::freeaddrinfo(found);
    if (fd == kNoPort) {
        errno = e;
        return kNoPort;
    }
    // The half-duplex line waits for each frame: nothing may sit in a buffer.
    noDelay(fd);
    return fd;
}

}  // namespace

bool parseRfc2217Address(const std::string& address, std::string* host, int* port) {
    const std::string scheme = kScheme;
    if (address.compare(0, scheme.size(), scheme) != 0) return false;
    std::string rest = address.substr(scheme.size());
    while (!rest.empty() && (rest.back() == '/' || rest.back() == '\n' || rest.back() == ' '))
        rest.pop_back();
    std::string h;
    std::string p;
    if (!rest.empty() && rest[0] == '[') {  // [::1]:2217
        const size_t close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            return false;
        h = rest.substr(1, close - 1);
        p = rest.substr(close + 2);
    } else {
        const size_t colon = rest.rfind(':');
        if (colon == std::string::npos || rest.find(':') != colon) return false;
        h = rest.substr(0, colon);
        p = rest.substr(colon + 1);
    }
    if (h.empty() || p.empty() || p.size() > 5) return false;
    for (char c : p)
        if (c < '0' || c > '9') return false;
    const int n = std::atoi(p.c_str());
    if (n < 1 || n > 65535) return false;
    *host = h;
    *port = n;
    return true;
}

namespace telnet {

std::string command(uint8_t code, const uint8_t* value, size_t count) {
    std::string s{static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(kComPort),
                  static_cast<char>(code)};
    s += escapeData(value, count);
    s += static_cast<char>(kIac);
    s += static_cast<char>(kSe);
    return s;
}

std::string escapeData(const uint8_t* bytes, size_t count) {
    std::string s;
    s.reserve(count + 8);
    for (size_t i = 0; i < count; ++i) {
        s += static_cast<char>(bytes[i]);
        if (bytes[i] == kIac) s += static_cast<char>(kIac);
    }
    return s;
}

size_t Decoder::feed(const uint8_t* bytes, size_t count, uint8_t* data, std::string* reply) {
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        switch (state_) {
            case State::Data:
                if (b == kIac)
                    state_ = State::Iac;
                else
                    data[n++] = b;
                break;
            case State::Iac:
                if (b == kIac) {
                    data[n++] = b;  // a doubled 0xFF is one byte of the line
                    state_ = State::Data;
                } else if (b == kDo || b == kDont || b == kWill || b == kWont) {
                    verb_ = b;
                    state_ = State::Negotiate;
                } else if (b == kSb) {
                    subCount_ = 0;
                    state_ = State::Sub;
                } else {
                    state_ = State::Data;  // NOP, GA and the like carry nothing for us
                }
                break;
            case State::Negotiate:
                negotiate(verb_, b, reply);
                state_ = State::Data;
                break;
            case State::Sub:
                if (b == kIac)
                    state_ = State::SubIac;
                else if (subCount_ < sizeof sub_)
                    sub_[subCount_++] = b;
                break;
            case State::SubIac:
                if (b == kSe) {
                    subnegotiation();
                    state_ = State::Data;
                } else {
                    if (subCount_ < sizeof sub_) sub_[subCount_++] = b;  // IAC IAC inside
                    state_ = State::Sub;
                }
                break;
        }
    }
    return n;
}

void Decoder::negotiate(uint8_t verb, uint8_t option, std::string* reply) {
    auto answer = [reply](uint8_t v, uint8_t o) {
        *reply += static_cast<char>(kIac);
        *reply += static_cast<char>(v);
        *reply += static_cast<char>(o);
    };
    // Only a change of state is answered, so two sides never echo each other.
    auto ours = [&](bool& state, bool want) {
        if (state == want) return;
        state = want;
        answer(want ? kWill : kWont, option);
    };
    auto theirs = [&](bool& state, bool want) {
        if (state == want) return;
        state = want;
        answer(want ? kDo : kDont, option);
    };
    bool* mine = option == kBinary ? &weBinary_ : option == kSga ? &weSga_ : nullptr;
    bool* yours = option == kBinary ? &theyBinary_ : option == kSga ? &theySga_ : nullptr;
    switch (verb) {
        case kDo:
            if (option == kComPort)
                comPortAgreed_ = true;  // the answer to our WILL
            else if (mine)
                ours(*mine, true);
            else
                answer(kWont, option);
            break;
        case kDont:
            if (option == kComPort)
                comPortRefused_ = true;
            else if (mine)
                ours(*mine, false);
            break;
        case kWill:
            if (yours)
                theirs(*yours, true);
            else
                answer(kDont, option);  // echo and the rest: not for a serial line
            break;
        case kWont:
            if (yours) theirs(*yours, false);
            break;
        default:
            break;
    }
}

void Decoder::subnegotiation() {
    if (subCount_ < 2 || sub_[0] != kComPort || sub_[1] < kServerOffset) return;
    const uint8_t command = static_cast<uint8_t>(sub_[1] - kServerOffset);
    if (command >= 16) return;
    uint32_t value = 0;
    for (size_t i = 2; i < subCount_ && i < 6; ++i) value = (value << 8) | sub_[i];
    values_[command] = value;
    ++answers_[command];
}

}  // namespace telnet

Rfc2217Port::~Rfc2217Port() {
    if (fd_ != kNoPort) closeSocket(fd_);
}

bool Rfc2217Port::open(const std::string& address, uint32_t baud) {
    using namespace telnet;
    std::string host;
    int port = 0;
    if (!parseRfc2217Address(address, &host, &port)) {
        errno = EINVAL;
        return false;
    }
    int resolverCode = 0;
    fd_ = connectTo(host, port, &resolverCode);
    if (resolverCode != 0) {
        unresolvedHost_ = host;
        resolverText_ = ::gai_strerror(resolverCode);
    }
    if (fd_ == kNoPort) return false;

    const uint8_t start[] = {kIac, kWill, kBinary, kIac, kDo,  kBinary, kIac,    kWill,
                             kSga, kIac,  kDo,     kSga, kIac, kWill,   kComPort};
    if (!sendRaw(std::string(start, start + sizeof start))) return false;

    const uint8_t b[4] = {static_cast<uint8_t>(baud >> 24), static_cast<uint8_t>(baud >> 16),
                          static_cast<uint8_t>(baud >> 8), static_cast<uint8_t>(baud)};
    const uint8_t size8 = 8, even = kParityEven, stop1 = kStop1, noFlow = kNoFlowControl,
                  dtr = kDtrOn, rts = kRtsOn;
    if (!waitForAnswers(kAnswerMs)) return false;
    if (!sendRaw(command(kSetBaudrate, b, 4) + command(kSetDatasize, &size8, 1) +
                 command(kSetParity, &even, 1) + command(kSetStopsize, &stop1, 1) +
                 command(kSetControl, &noFlow, 1) + command(kSetControl, &dtr, 1) +
                 command(kSetControl, &rts, 1)))
        return false;
    if (!waitForAnswers(kAnswerMs)) return false;
    // A server that could not take the speed answers with the one it has.
    if (decoder_.lastValue(kSetBaudrate) != baud) {
        errno = EINVAL;
        return false;
    }
    return true;
}

// Reads until what the open waits for has come: the option agreed, then (once
// the settings went out) an answer to each of them.
bool Rfc2217Port::waitForAnswers(uint32_t timeoutMs) {
    using namespace telnet;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const bool settingsSent = decoder_.comPortAgreed();
    auto done = [&] {
        if (!settingsSent) return decoder_.comPortAgreed();
        return decoder_.answers(kSetBaudrate) >= 1 && decoder_.answers(kSetDatasize) >= 1 &&
               decoder_.answers(kSetParity) >= 1 && decoder_.answers(kSetStopsize) >= 1 &&
               decoder_.answers(kSetControl) >= 3;
    };
    while (!done()) {
        if (decoder_.comPortRefused()) {
            errno = EPROTONOSUPPORT;
            return false;
        }
        short revents = 0;
        const int ready = pollSocket(fd_, POLLIN, msLeft(deadline), &revents);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            errno = ready == 0 ? ETIMEDOUT : errno;
            return false;
        }
        uint8_t raw[256], data[256];
        const long n = receiveSome(fd_, raw, sizeof raw);
        if (n == 0) {
            errno = ECONNRESET;  // the server hung up while the line was set up
            return false;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return false;
        }
        std::string reply;
        decoder_.feed(raw, static_cast<size_t>(n), data, &reply);
        if (!reply.empty() && !sendRaw(reply)) return false;
    }
    return true;
}

bool Rfc2217Port::sendRaw(const std::string& bytes) {
    std::lock_guard lock(sendMutex_);
    size_t done = 0;
    while (done < bytes.size()) {
        const long n = sendSome(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        short revents = 0;
        const int ready = pollSocket(fd_, POLLOUT, kSendStallMs, &revents);
        if (ready == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        if (ready > 0 && (revents & (POLLERR | POLLHUP | POLLNVAL))) {
            errno = EPIPE;
            return false;
        }
    }
    return true;
}

long Rfc2217Port::receiveLocked(uint8_t* data, size_t max, std::string* reply) {
    uint8_t raw[64];
    uint8_t discard[sizeof raw];
    const long n = receiveSome(fd_, raw, std::min(max, sizeof raw));
    if (n == 0) hungUp_ = true;
    if (n <= 0) return static_cast<long>(n);
    return static_cast<long>(
        decoder_.feed(raw, static_cast<size_t>(n), data ? data : discard, reply));
}

long Rfc2217Port::readData(uint8_t* out, size_t max) {
    std::string reply;
    long count = 0;
    bool hungUp = false;
    {
        std::lock_guard lock(readMutex_);
        // A raw byte is at most one byte of the line, so `max` raw bytes fit.
        if (!hungUp_) count = receiveLocked(out, max, &reply);
        hungUp = hungUp_;
    }
    if (!reply.empty()) sendRaw(reply);  // a failure shows in the next read or write
    if (hungUp) return 0;
    if (count == 0) {
        errno = EAGAIN;  // only Telnet commands came
        return -1;
    }
    return count;
}

bool Rfc2217Port::writeData(const uint8_t* bytes, size_t count) {
    return sendRaw(telnet::escapeData(bytes, count));
}

bool Rfc2217Port::setRts(bool on) {
    const uint8_t v = on ? telnet::kRtsOn : telnet::kRtsOff;
    return sendRaw(telnet::command(telnet::kSetControl, &v, 1));
}

bool Rfc2217Port::setDtr(bool on) {
    const uint8_t v = on ? telnet::kDtrOn : telnet::kDtrOff;
    return sendRaw(telnet::command(telnet::kSetControl, &v, 1));
}

bool Rfc2217Port::purge(bool both) {
    std::string reply;
    {
        // Whatever has come is taken off the connection now, its Telnet commands
        // still heard; the reader then starts with what comes after.
        std::lock_guard lock(readMutex_);
        for (int i = 0; i < 1024 && !hungUp_; ++i)
            if (receiveLocked(nullptr, 64, &reply) < 0) break;  // EAGAIN: nothing more
    }
    if (!reply.empty()) sendRaw(reply);
    const uint8_t v = both ? telnet::kPurgeBoth : telnet::kPurgeReceive;
    return sendRaw(telnet::command(telnet::kPurgeData, &v, 1));
}

}  // namespace wirak
