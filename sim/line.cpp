#include "sim/line.h"

#include <algorithm>
#include <cstdio>

#include "sim/codes.h"
#include "sim/line_timing.h"

namespace wirak::sim {

namespace {

constexpr std::chrono::milliseconds kNoiseChunk{10};
// A request on the line besides its payload: preamble, sync, type, length,
// address, code and CRC.
constexpr size_t kRequestOverhead = kPreamble.size() + kSync.size() + 4 + 4;

bool every(unsigned k, unsigned n) {
    return k != 0 && n % k == 0;
}

const char* outcomeName(ReceiveOutcome o) {
    switch (o) {
        case ReceiveOutcome::frame:
            return "";
        case ReceiveOutcome::badCrc:
            return " (bad CRC)";
        case ReceiveOutcome::gap:
            return " (broken off)";
    }
    return "";
}

}  // namespace

std::string hexBytes(std::span<const uint8_t> bytes, size_t max) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < bytes.size() && i < max; ++i) {
        std::snprintf(b, sizeof b, i ? " %02x" : "%02x", bytes[i]);
        s += b;
    }
    if (bytes.size() > max) s += " ...";
    return s;
}

Bytes collide(const std::vector<Bytes>& frames) {
    if (frames.empty()) return {};
    Bytes out = frames[0];
    for (size_t f = 1; f < frames.size(); ++f) {
        const Bytes& other = frames[f];
        out.resize(std::max(out.size(), other.size()), 0xFF);
        // The second transmitter is a few bit times off; where both send, the
        // dominant zeros of either win.
        for (size_t i = kResponseHeaderSize; i < out.size(); ++i) {
            uint8_t b = i < other.size() ? other[i] : 0xFF;
            uint8_t shifted = static_cast<uint8_t>((b << 3) | (b >> 5));
            out[i] &= shifted;
        }
    }
    // Frames of nothing but 0x00 and 0xFF survive the mix; they still must not pass.
    if (out == frames[0] && !out.empty()) out.back() ^= 0x5A;
    return out;
}

Line::Line(const LineConfig& config, const std::vector<UnitSpec>& units, TimePoint now)
    : config_(config), gen_(config.seed) {
    units_.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i)
        units_.emplace_back(units[i], now, config.seed * 7919u + static_cast<uint32_t>(i));
    for (Unit& u : units_) {
        u.state().loader.restartDeaf = config_.restartDeaf;
        u.state().loader.strict = config_.strictLoader;
    }
    if (config_.incidentEvery.count() > 0) nextIncident_ = now + config_.incidentEvery;
}

void Line::log(const std::string& line) {
    if (config_.trace) trace_.push_back(line);
}

void Line::receive(std::span<const uint8_t> bytes, TimePoint now) {
    parser_.feed(bytes, now,
                 [&](ReceiveOutcome outcome, const Request& r) { onFrame(outcome, r, now); });
}

void Line::onFrame(ReceiveOutcome outcome, const Request& req, TimePoint now) {
    received_.push_back(
        {now, outcome, req.address, req.code, Bytes(req.payload().begin(), req.payload().end())});
    if (received_.size() > kReceivedKept) received_.pop_front();
    char head[64];
    std::snprintf(head, sizeof head, "<- unit %u code %02x%s: ", req.address, req.code,
                  outcomeName(outcome));
    log(head + hexBytes(req.payload()));

    const TimePoint dropped = carrierDrops(req, now);
    if (outcome != ReceiveOutcome::frame) {
        for (Unit& u : units_)
            if (u.listening(now)) u.heard(outcome);
        if (config_.kind == LineKind::radio)
            openSquelch(dropped, dropped + config_.radio.noiseWindow);
        return;
    }
    // A unit still waiting to answer the previous request hears this one over it.
    for (const Pending& p : pending_)
        for (size_t i : p.units) ++units_[i].state().stats.SilenceErrors;

    std::vector<std::pair<size_t, Reply>> replies;
    bool keptOne = false;
    for (size_t i = 0; i < units_.size(); ++i) {
        Unit& u = units_[i];
        if (u.state().number != req.address || !u.listening(now)) continue;
        if (req.code == code::kAddressConflict) {
            // All units at the number but the first hold off for a while, so that
            // one of them can be reached and given another number.
            if (keptOne) u.state().deafUntil = now + config_.conflictHoldoff;
            keptOne = true;
            continue;
        }
        Reply r = u.handle(req, now);
        if (r.kind == Reply::Kind::none) continue;
        // A unit whose battery or radio gives out stops answering half way
        // through a reading, and stays silent.
        int& left = u.state().answersBeforeSilence;
        if (left == 0) {
            u.state().silent = true;
            log("   the unit has fallen silent");
            continue;
        }
        if (left > 0) --left;
        replies.emplace_back(i, std::move(r));
    }
    if (replies.empty()) {
        if (config_.kind == LineKind::radio) {
            openSquelch(dropped, dropped + config_.radio.noiseWindow);
            log("   no answer: the squelch hisses");
        }
        return;
    }
    answer(req, std::move(replies), dropped);
}

TimePoint Line::carrierDrops(const Request& req, TimePoint arrived) const {
    if (config_.kind != LineKind::radio) return arrived;
    const double tailMs =
        std::chrono::duration<double, std::milli>(config_.radio.keyedTail).count();
    const auto keyed = std::chrono::duration<double, std::milli>(
        carrierMs(kRequestOverhead + req.payloadSize, config_.radio.keyedAirTimes, tailMs));
    return arrived + std::chrono::duration_cast<SteadyClock::duration>(keyed);
}

// `now` is when the request's carrier dropped (on a bus: when it arrived).
void Line::answer(const Request& req, std::vector<std::pair<size_t, Reply>> replies,
                  TimePoint now) {
    const unsigned n = ++answersPut_;
    const bool wrongCode = every(faults.wrongCodeEvery, n);
    const bool foreign = every(faults.foreignEvery, n);
    std::vector<Bytes> frames;
    std::vector<size_t> who;
    for (auto& [index, r] : replies) {
        ++units_[index].state().stats.FramesSent;
        who.push_back(index);
        if (r.kind == Reply::Kind::burst) {
            frames.push_back(r.raw);
        } else {
            uint8_t c = wrongCode ? static_cast<uint8_t>(r.code ^ 0x40) : r.code;
            // A foreign answer: a unit at a neighbouring number answers in its place.
            const uint8_t address = foreign ? static_cast<uint8_t>(r.address ^ 1) : r.address;
            frames.push_back(encodeResponse(address, c, r.payload));
        }
    }
    std::string note = replies.size() > 1 ? "-> units collide" : "-> answer";
    Bytes bytes = frames.size() > 1 ? collide(frames) : std::move(frames[0]);

    bool lost = false;
    if (faults.dropNext > 0) {
        --faults.dropNext;
        lost = true;
    } else if (every(faults.dropEvery, n)) {
        lost = true;
    }
    if (lost) {
        log("   answer " + std::to_string(n) + " to code " + hexBytes({&req.code, 1}) + " lost");
        if (config_.kind == LineKind::radio) openSquelch(now, now + config_.radio.noiseWindow);
        return;
    }
    TimePoint due = now + config_.turnaround;
    if (every(faults.lateEvery, n)) {
        due += faults.lateBy;
        for (size_t i : who) ++units_[i].state().stats.SwitchTimeErrors;
        note += " (late)";
    }
    if (every(faults.badCrcEvery, n) && bytes.size() >= 4) {
        bytes.back() ^= 0x5A;
        note += " (bad CRC)";
    }
    if (every(faults.noiseEvery, n) && bytes.size() > kResponseHeaderSize) {
        Bytes burst = noise(bytes.size() - kResponseHeaderSize + 16);
        bytes.resize(kResponseHeaderSize);
        bytes.insert(bytes.end(), burst.begin(), burst.end());
        note += " (noise burst)";
    }
    // On the radio the squelch hisses until the answering carrier captures it.
    if (config_.kind == LineKind::radio)
        openSquelch(now, std::min(due, now + config_.radio.noiseWindow));
    note += ": " + hexBytes(bytes, 32);
    // The answer is handed over whole, so its last byte comes when its time on
    // the air says only if it is held back that long (its carrier is up from
    // `due` on, so the squelch is quiet meanwhile).
    if (config_.answerAirTime) due += airTime(bytes.size());
    Pending p{{due, std::move(bytes), std::move(note)}, std::move(who)};
    auto at = std::upper_bound(pending_.begin(), pending_.end(), due,
                               [](TimePoint t, const Pending& q) { return t < q.out.due; });
    pending_.insert(at, std::move(p));
}

void Line::openSquelch(TimePoint from, TimePoint until) {
    // A new request starts a new reply window; the old one ends with it.
    if (until <= from) {
        squelch_.reset();
        return;
    }
    squelch_ = Squelch{from, until, from, 0};
}

Bytes Line::noise(size_t count) {
    // Noise never holds 0xAA, so it never starts a sync pattern on its own.
    std::uniform_int_distribution<int> byte(0, 254);
    Bytes b(count);
    for (auto& v : b) {
        int x = byte(gen_);
        v = static_cast<uint8_t>(x >= 0xAA ? x + 1 : x);
    }
    return b;
}

std::optional<TimePoint> Line::nextSquelchEmit() const {
    if (!squelch_) return std::nullopt;
    return std::min(squelch_->lastEmit + kNoiseChunk, squelch_->until);
}

std::optional<TimePoint> Line::nextDue() const {
    std::optional<TimePoint> t = nextSquelchEmit();
    if (!pending_.empty() && (!t || pending_.front().out.due < *t)) t = pending_.front().out.due;
    if (config_.incidentEvery.count() > 0 && (!t || nextIncident_ < *t)) t = nextIncident_;
    return t;
}

std::vector<Output> Line::takeDue(TimePoint now) {
    std::vector<Output> out;
    if (squelch_ && now >= *nextSquelchEmit()) {
        // Emit what the elapsed time is worth, also after a late wake-up.
        TimePoint upTo = std::min(now, squelch_->until);
        double ms = std::chrono::duration<double, std::milli>(upTo - squelch_->from).count();
        auto total = static_cast<size_t>(ms * config_.radio.noiseBytesPerMs);
        if (total > squelch_->emitted) {
            out.push_back({upTo, noise(total - squelch_->emitted), {}});
            squelch_->emitted = total;
        }
        squelch_->lastEmit = upTo;
        if (upTo >= squelch_->until) squelch_.reset();
    }
    while (!pending_.empty() && pending_.front().out.due <= now) {
        out.push_back(std::move(pending_.front().out));
        pending_.erase(pending_.begin());
    }
    if (config_.incidentEvery.count() > 0 && now >= nextIncident_ && !units_.empty()) {
        std::uniform_int_distribution<size_t> pickUnit(0, units_.size() - 1);
        std::uniform_int_distribution<int> pickKind(0, 5);
        Unit& u = units_[pickUnit(gen_)];
        if (u.state().switchPosition == SwitchPosition::closed) {
            u.incident(static_cast<IncidentKind>(pickKind(gen_)), now);
            log("   unit " + std::to_string(u.state().number) + " records an incident");
        }
        nextIncident_ = now + config_.incidentEvery;
    }
    return out;
}

void Line::injectNoise(size_t count, TimePoint now) {
    Pending p{{now, noise(count), "-> noise burst of " + std::to_string(count) + " bytes"}, {}};
    pending_.insert(pending_.begin(), std::move(p));
}

void Line::dropPending() {
    pending_.clear();
    squelch_.reset();
}

}  // namespace wirak::sim
