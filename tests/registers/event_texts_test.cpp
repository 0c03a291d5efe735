// How a record of the event register reads in the list: the time line with its
// colour escape and spacing, the text line with the unit's padding, the colours
// by code, and the codes that add nothing.

#include "registers/event_texts.h"

#include <gtest/gtest.h>

#include <set>

using namespace wirak;

namespace {

EventRecord record(std::initializer_list<uint8_t> time, uint8_t code) {
    EventRecord r;
    std::copy(time.begin(), time.end(), r.time);
    r.code = code;
    return r;
}

}  // namespace

TEST(EventLines, TheTimeLineShowsBcdAsDecimalAndAnyOtherByteInHex) {
    struct Case {
        EventRecord record;
        const char* time;
    } cases[] = {
        {record({0x31, 0x12, 0x99, 0x23, 0x59, 0x59}, 7), "\033fg00FF00 31-12-99 23:59:59 "},
        {record({0x05, 0x11, 0x12, 0x14, 0x30, 0x00}, 7), "\033fg00FF00 05-11-12 14:30:00 "},
        {record({0xff, 0x1a, 0x00, 0x0b, 0xc0, 0x7f}, 7), "\033fg00FF00 ff-1a-00 0b:c0:7f "},
        {record({0x01, 0x01, 0x01, 0x00, 0x00, 0x00}, 107), "\033fgFF0000 01-01-01 00:00:00 "},
    };
    for (const Case& c : cases) {
        std::optional<EventLines> lines = eventLines(c.record);
        ASSERT_TRUE(lines.has_value());
        EXPECT_EQ(lines->time, c.time);
    }
}

TEST(EventLines, EachCodeHasItsTextPaddingAndColours) {
    struct Case {
        uint8_t code;
        const char* timeEscape;
        const char* text;
    } cases[] = {
        {1, "\033fg00FF00", "\033fgFFFFFF Pob.I>>         "},
        {7, "\033fg00FF00", "\033fgFFFFFF Pob.Io          "},
        {18, "\033fg00FF00", "\033fgFFFFFF Dz.Iasm         "},
        {19, "\033fg00FF00", "\033fgFFFFFF Stan Rozłacznika - prawidłowy"},
        {23, "\033fg00FF00", "\033fgFFFFFF Akumulator Naładowany "},
        {25, "\033fg00FF00", "\033fgFFFFFF Zmiana Daty"},
        {100, "\033fgffff00", "\033fgffff00 Zał. Wirak QX-A01"},
        {102, "\033fg00FF00", "\033fgFFFFFF Błąd Nastaw !!! "},
        {107, "\033fgFF0000", "\033fgFF0000 Wyłączenie Linii "},
        {113, "\033fgffff00", "\033fgffff00 Błąd Numeru Banku"},
        {114, "\033fg00FF00", "\033fgFFFFFF Zmn.nst.Wirak Bank2"},
        {121, "\033fgFF0000", "\033fgFF0000 Blokada Wył.Linii - Błędny stan"},
        {122, "\033fgFF0000", "\033fgFF0000 Blokada Wył.Linii - Blokada mech."},
        {123, "\033fgFF0000", "\033fgFF0000 Blokada Wył.Linii - Blokada mech."},
        {124, "\033fgFF0000", "\033fgFF0000 Blokada Wył. Linii - Praca sygn."},
        {126, "\033fgFF0000", "\033fgFF0000 Blokada Wył.Linii - Up>."},
        {200, "\033fg00FF00", "\033fgFFFFFF System Error "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        std::optional<EventLines> lines =
            eventLines(record({0x05, 0x11, 0x12, 0x14, 0x30, 0}, c.code));
        ASSERT_TRUE(lines.has_value());
        EXPECT_EQ(lines->time, std::string(c.timeEscape) + " 05-11-12 14:30:00 ");
        EXPECT_EQ(lines->text, c.text);
    }
}

TEST(EventLines, OnlyTheCodesWithATextAddLines) {
    std::set<int> withText;
    for (int code = 1; code <= 25; ++code) withText.insert(code);
    for (int code : {100, 101, 102, 103, 104, 105, 106, 107, 110, 111, 112, 113,
                     114, 116, 117, 118, 119, 121, 122, 123, 124, 125, 126, 200})
        withText.insert(code);

    for (int code = 0; code <= 255; ++code) {
        SCOPED_TRACE(code);
        std::optional<EventLines> lines = eventLines(record({1, 1, 1, 0, 0, 0}, uint8_t(code)));
        EXPECT_EQ(lines.has_value(), withText.count(code) == 1);
        if (!lines) continue;
        // Both items start with a nine-character escape and end without a line feed.
        for (const std::string* item : {&lines->time, &lines->text}) {
            ASSERT_GT(item->size(), kColourEscapeLength);
            EXPECT_EQ(item->substr(0, 3), "\033fg");
            EXPECT_EQ(item->back() == '\n', false);
        }
    }
}
