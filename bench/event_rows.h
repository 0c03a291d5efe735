#pragma once
// The rows the list benchmarks append: every other one a time in green, the
// others an event text in white, as the event register shows them.

#include <cstdio>
#include <string>

namespace wirak::bench {

inline std::string eventRow(int i) {
    char buf[64];
    if (i % 2 == 0)
        std::snprintf(buf, sizeof buf,
                      "\x1b"
                      "fg00FF00 %02d-11-12 14:%02d:%02d ",
                      i % 28 + 1, i / 60 % 60, i % 60);
    else
        std::snprintf(buf, sizeof buf,
                      "\x1b"
                      "fgFFFFFF Pob.Io %d",
                      i);
    return buf;
}

}  // namespace wirak::bench
