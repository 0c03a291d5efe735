#pragma once
// How one record of the unit's event register reads in the event list: a time
// line and a text line, each starting with the colour escape of the list box
// (the escape character, "fg" and six hexadecimal digits RRGGBB).

#include <cstdint>
#include <optional>
#include <string>

namespace wirak {

// The seven bytes of a record as the answer carries them: day, month, year,
// hour, minute, second (BCD) and the event code.
struct EventRecord {
    uint8_t time[6] = {};
    uint8_t code = 0;
};

// The two list items of one event, escape included, without a line feed.
struct EventLines {
    std::string time;  // "\x1b" "fg00FF00 05-11-12 14:30:00 "
    std::string text;  // "\x1b" "fgFFFFFF Pob.Io          "
};

// The colour escape is this many characters long; the event file and the
// printout leave it out.
inline constexpr size_t kColourEscapeLength = 9;

// The lines of an event, or nothing for a code without a text (0 included).
// The date-time bytes are printed as two hexadecimal digits each, so BCD reads
// as decimal and any other byte as it is ("ff").
std::optional<EventLines> eventLines(const EventRecord& record);

}  // namespace wirak
