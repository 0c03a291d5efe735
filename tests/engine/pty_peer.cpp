#include "engine/pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "link/INIT.h"

namespace wirak::test {

namespace {

const Bytes kRequestStart = {0xAA, 0x55, 0xAA, 0x55, 0x02};
constexpr size_t kPreambleLength = 7;

// The RTS set that ended the keying in progress at `atUs`, or 0 if the radio
// is still keyed. On a pty the timeline is the record of setRts() calls.
uint64_t listeningSince(uint64_t keyedAtUs) {
    for (const LineChange& c : lineTimeline())
        if (c.rts && c.atUs >= keyedAtUs) return c.atUs;
    return 0;
}

// The last RTS clear at or before `atUs`: the keying that carried a frame.
uint64_t keyingBefore(uint64_t atUs) {
    uint64_t keyed = 0;
    for (const LineChange& c : lineTimeline())
        if (!c.rts && c.atUs <= atUs) keyed = c.atUs;
    return keyed;
}

}  // namespace

uint64_t nowUs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

PtyPeer::PtyPeer(int portNumber) : portNumber_(portNumber) {
    char tmpl[] = "/tmp/wirak-peer-XXXXXX";
    dir_ = mkdtemp(tmpl);
    setenv("WIRAK_PORT_DIR", dir_.c_str(), 1);

    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master_);
    unlockpt(master_);
    const std::string slave = ptsname(master_);
    slaveKeeper_ = open(slave.c_str(), O_RDWR | O_NOCTTY);
    link_ = dir_ + "/com" + std::to_string(portNumber);
    std::filesystem::create_symlink(slave, link_);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    thread_ = std::thread(&PtyPeer::run, this);
}

PtyPeer::~PtyPeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (master_ >= 0) close(master_);
    if (slaveKeeper_ >= 0) close(slaveKeeper_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void PtyPeer::setScript(Script script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
}

std::vector<SeenFrame> PtyPeer::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

size_t PtyPeer::frameCount() const {
    std::lock_guard lock(mutex_);
    return frames_.size();
}

bool PtyPeer::waitForFrames(size_t n, uint32_t timeoutMs) const {
    const uint64_t deadline = nowUs() + uint64_t{timeoutMs} * 1000;
    while (frameCount() < n) {
        if (nowUs() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void PtyPeer::waitQuiet(uint32_t quietMs) const {
    for (;;) {
        uint64_t last;
        {
            std::lock_guard lock(mutex_);
            last = lastByteUs_;
        }
        if (nowUs() - last >= uint64_t{quietMs} * 1000) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void PtyPeer::unplug() {
    stop_ = true;
    thread_.join();
    close(master_);
    master_ = -1;
    close(slaveKeeper_);
    slaveKeeper_ = -1;
}

void PtyPeer::run() {
    uint8_t buf[256];
    while (!stop_) {
        bool waiting;
        {
            std::lock_guard lock(mutex_);
            waiting = !pending_.empty();
        }
        // Short naps only while a reply is due, so an idle peer costs next to nothing.
        pollfd p{master_, POLLIN, 0};
        poll(&p, 1, waiting ? 1 : 20);
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) {
            std::lock_guard lock(mutex_);
            input_.insert(input_.end(), buf, buf + n);
            lastByteUs_ = nowUs();
            parse();
        }
        sendDue();
    }
}

// Takes every complete request out of the input; bytes that are not part of one
// (the port's self-test string) are skipped. Called with mutex_ held.
void PtyPeer::parse() {
    for (;;) {
        auto start =
            std::search(input_.begin(), input_.end(), kRequestStart.begin(), kRequestStart.end());
        if (start == input_.end()) {
            // Keep a possible beginning of a start pattern.
            if (input_.size() > kRequestStart.size())
                input_.erase(input_.begin(), input_.end() - kRequestStart.size());
            return;
        }
        input_.erase(input_.begin(), start);
        if (input_.size() < 8) return;
        const size_t length = input_[5];  // code + payload
        const size_t total = 5 + 2 + length + 4;
        if (input_.size() < total) return;
        const uint32_t crc = zlibCrc(input_.data() + 5, 2 + length);
        const uint8_t* c = input_.data() + 7 + length;
        const uint32_t sent =
            uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | c[3];
        if (crc == sent && length >= 1) {
            SeenFrame f;
            f.atUs = lastByteUs_;
            f.address = input_[6];
            f.code = input_[7];
            f.payload.assign(input_.begin() + 8, input_.begin() + 7 + length);
            f.length = kPreambleLength + total;
            frames_.push_back(f);
            schedule(f, frames_.size() - 1);
            input_.erase(input_.begin(), input_.begin() + total);
        } else {
            input_.erase(input_.begin());  // not a request after all
        }
    }
}

void PtyPeer::schedule(const SeenFrame& frame, size_t index) {
    if (!script_) return;
    const uint64_t keyed = keyingBefore(frame.atUs);
    for (Reply& r : script_(frame, index))
        pending_.push_back(Pending{keyed, frame.atUs, std::move(r)});
}

void PtyPeer::sendDue() {
    std::vector<Bytes> due;
    {
        std::lock_guard lock(mutex_);
        const uint64_t now = nowUs();
        for (auto it = pending_.begin(); it != pending_.end();) {
            const uint64_t from =
                it->reply.afterListening ? listeningSince(it->keyedAtUs) : it->frameAtUs;
            if (from != 0 && now >= from + uint64_t{it->reply.delayMs} * 1000) {
                due.push_back(std::move(it->reply.bytes));
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const Bytes& b : due) {
        ssize_t ignored = write(master_, b.data(), b.size());
        (void)ignored;
    }
}

}  // namespace wirak::test
