#pragma once
// The link trace: the records of the link's tap (link/trace_tap.h) as text
// lines, kept for the trace panel and written to a trace file.
//
// One line per frame or line event, its fields separated by blanks:
//
//   14:32:10.123 TX unit   5 code 0x01 len   2 crc ok  02 02 05 01 01 5c 3a 9b 10
//   14:32:10.161 RX unit   5 code 0x01 len 101 crc ok  03 65 05 01 ...
//   14:32:10.123 EV RTS keyed
//   14:32:10.600 EV time-out code 0x0e wait 600 ms heard 0
//
// TX is a request the program sent, RX an answer it received (crc BAD: the answer
// failed its CRC; its bytes end with the CRC byte that differed); the bytes are
// the frame from its type byte on. EV is a line event; those of an exchange name
// its command code.

#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "link/trace_tap.h"

namespace wirak {

// One line and the code it belongs to (-1 for lines of no exchange: RTS, the port).
struct TraceLine {
    int code = -1;
    std::string text;
};

// The text of one record. Any thread.
std::string formatTraceLine(const TraceRecord& record);

// The lines of the run, the panel's share of them and the trace file. Any thread.
class LinkTrace {
  public:
    static constexpr size_t kKeptLines = 50000;  // the oldest go first

    // The record as a line: kept, queued for the panel, written to the file.
    void add(const TraceRecord& record);

    // Opens the trace file (appending); false with the system's error text.
    bool openFile(const std::string& path, std::string* error);
    void closeFile();
    bool fileOpen() const;

    // The lines since the last call, for the panel's timer.
    std::vector<TraceLine> takeNew();
    // Every line kept whose code is `code` (-1: all), at most `limit` of the newest.
    std::vector<TraceLine> kept(int code, size_t limit) const;
    // Forgets every line kept and queued.
    void clear();

  private:
    // Guards everything below; taken by the tap's threads and the user-interface thread.
    mutable std::mutex mutex_;
    std::deque<TraceLine> kept_;
    std::deque<TraceLine> fresh_;
    std::FILE* file_ = nullptr;
};

// The program's trace, fed by the tap while it is on.
LinkTrace& linkTrace();

// The tap's sink into linkTrace(); installed once, the tap switched on separately.
void installTraceSink();

// Parses the filter: a code in hexadecimal ("0e", "0x0E"); empty is every code
// (-1). False for anything else.
bool parseTraceFilter(const std::string& text, int* code);

}  // namespace wirak
