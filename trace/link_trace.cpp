#include "trace/link_trace.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <iterator>

#include "platform/i18n.h"

namespace wirak {

namespace {

// "14:32:10.123", local time.
std::string timeOfDay(uint64_t wallUs) {
    const std::time_t seconds = static_cast<std::time_t>(wallUs / 1000000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03u", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<unsigned>((wallUs / 1000) % 1000));
    return text;
}

std::string frameText(const TraceRecord& r) {
    const bool sent = r.kind == TraceKind::Sent;
    const int length = r.count > 1 ? r.bytes[1] : 0;
    const int unit = r.count > 2 ? r.bytes[2] : 0;
    char head[96];
    std::snprintf(head, sizeof head, "%s unit %3d code 0x%02x len %3d crc %-3s", sent ? "TX" : "RX",
                  unit, r.code < 0 ? 0 : r.code, length, r.crcOk ? "ok" : "BAD");
    std::string text = head;
    text.reserve(text.size() + 3u * r.count);
    for (size_t i = 0; i < r.count; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", r.bytes[i]);
        text += hex;
    }
    return text;
}

std::string eventText(const TraceRecord& r) {
    char text[160];
    switch (r.event) {
        case TraceEvent::RtsKeyed:
            return "EV RTS keyed";
        case TraceEvent::RtsReleased:
            return "EV RTS released";
        case TraceEvent::TimeOut:
            std::snprintf(text, sizeof text, "EV time-out code 0x%02x wait %d ms heard %d", r.code,
                          r.a, r.b);
            return text;
        case TraceEvent::Retransmission:
            std::snprintf(text, sizeof text, "EV retransmission code 0x%02x tries left %d", r.code,
                          r.a);
            return text;
        case TraceEvent::LinkLoss:
            std::snprintf(text, sizeof text, "EV %s code 0x%02x",
                          r.b ? "no answer (the caller waits itself)" : "loss of link", r.code);
            return text;
        case TraceEvent::PortOpened:
            std::snprintf(text, sizeof text, "EV port %d opened", r.a);
            return text;
        case TraceEvent::PortClosed:
            std::snprintf(text, sizeof text, "EV port %d closed", r.a);
            return text;
        case TraceEvent::PortFailure:
            // The trace reads the same whatever the language: the C locale's text.
            std::snprintf(text, sizeof text, "EV port failure: %s", systemErrorText(r.a).c_str());
            return text;
        case TraceEvent::ShortAnswer:
            std::snprintf(text, sizeof text, "EV short answer code 0x%02x len %d need %d", r.code,
                          r.a, r.b);
            return text;
        case TraceEvent::None:
            break;
    }
    return "EV ?";
}

void sinkIntoTrace(const TraceRecord& record) {
    linkTrace().add(record);
}

}  // namespace

std::string formatTraceLine(const TraceRecord& r) {
    return timeOfDay(r.wallUs) + " " + (r.kind == TraceKind::Event ? eventText(r) : frameText(r));
}

void LinkTrace::add(const TraceRecord& record) {
    TraceLine line{record.code, formatTraceLine(record)};
    std::lock_guard lock(mutex_);
    if (file_) {
        // Line by line, so the file holds everything up to a crash.
        std::fputs(line.text.c_str(), file_);
        std::fputc('\n', file_);
        std::fflush(file_);
    }
    fresh_.push_back(line);
    if (fresh_.size() > kKeptLines) fresh_.pop_front();
    kept_.push_back(std::move(line));
    if (kept_.size() > kKeptLines) kept_.pop_front();
}

bool LinkTrace::openFile(const std::string& path, std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "a");
    if (!f) {
        if (error) *error = systemErrorText(errno);
        return false;
    }
    std::lock_guard lock(mutex_);
    if (file_) std::fclose(file_);
    file_ = f;
    return true;
}

void LinkTrace::closeFile() {
    std::lock_guard lock(mutex_);
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

bool LinkTrace::fileOpen() const {
    std::lock_guard lock(mutex_);
    return file_ != nullptr;
}

std::vector<TraceLine> LinkTrace::takeNew() {
    std::lock_guard lock(mutex_);
    std::vector<TraceLine> lines(std::make_move_iterator(fresh_.begin()),
                                 std::make_move_iterator(fresh_.end()));
    fresh_.clear();
    return lines;
}

std::vector<TraceLine> LinkTrace::kept(int code, size_t limit) const {
    std::lock_guard lock(mutex_);
    std::vector<TraceLine> lines;
    for (auto it = kept_.rbegin(); it != kept_.rend() && lines.size() < limit; ++it)
        if (code < 0 || it->code == code) lines.push_back(*it);
    return {lines.rbegin(), lines.rend()};
}

void LinkTrace::clear() {
    std::lock_guard lock(mutex_);
    kept_.clear();
    fresh_.clear();
}

LinkTrace& linkTrace() {
    static LinkTrace trace;
    return trace;
}

void installTraceSink() {
    setTraceSink(&sinkIntoTrace);
}

bool parseTraceFilter(const std::string& text, int* code) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        *code = -1;
        return true;
    }
    const size_t end = text.find_last_not_of(" \t") + 1;
    std::string t = text.substr(begin, end - begin);
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t = t.substr(2);
    if (t.empty() || t.size() > 2) return false;
    int v = 0;
    for (char c : t) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) return false;
        v = v * 16 + d;
    }
    *code = v;
    return true;
}

}  // namespace wirak
