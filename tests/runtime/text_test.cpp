// Texts of the run-time: formatted text, colour escapes, character limits and
// the Windows-1250 boundary.

#include "runtime/text.h"
#include "platform/cp1250.h"

#include <gtest/gtest.h>

using namespace wirak;

TEST(FormatText, ConversionsAsTheProgramWritesThem) {
    struct Case {
        std::string expected;
        std::string got;
    } cases[] = {
        {"3.142", formatText("%f[p3]", {3.14159})},
        {"U = 12.500 V", formatText("%s%f[p3]%s", {"U = ", 12.5, " V"})},
        {"0.000", formatText("%f[p3]", {0})},
        {"-1.000", formatText("%f[p3]", {-0.99951})},
        {"1.500000", formatText("%f", {1.5f})},
        {"  2.5|", formatText("%5.1f|", {2.45001})},
        {" 05-11-12 14:30:00 ",
         formatText(" %02x-%02x-%02x %02x:%02x:%02x ", {0x05, 0x11, 0x12, 0x14, 0x30, 0x00})},
        {"Kelm nr 7.\nABC", formatText("%s%d%s\n", {"Kelm nr ", 7, "."}) + "ABC"},
        {"adresu: c04380 !", formatText("%s%x%s", {"adresu: ", 0xC04380u, " !"})},
        {"100%", formatText("%d%%", {100})},
        {"ab", formatText("a%db", {"not a number"})},  // wrong sort: nothing written
        {"a-", formatText("a%s-%d",
                          {
                              "",
                          })},                       // missing argument: nothing written
        {"Łódź  |", formatText("%-6s|", {"Łódź"})},  // width counts characters
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(ColourEscape, OnlyAWholeEscapeColoursTheText) {
    struct Case {
        const char* text;
        int colour;
        std::size_t shown;
    } cases[] = {
        {"\x1b"
         "fg00FF00 text",
         0x00FF00, 9},
        {"\x1b"
         "fgffff00",
         0xFFFF00, 9},
        {"\x1b"
         "fgFF000",
         -1, 1},  // five digits
        {"\x1b"
         "fgFF00GG x",
         -1, 1},  // not hexadecimal
        {"\x1b"
         "bg00FF00 x",
         -1, 1},              // not a foreground escape
        {"fg00FF00", -1, 0},  // no escape character
        {"", -1, 0},
    };
    for (const Case& c : cases) {
        ColourEscape e = parseColourEscape(c.text);
        EXPECT_EQ(e.colour, c.colour) << c.text;
        EXPECT_EQ(e.shown, c.shown) << c.text;
    }
}

TEST(Utf8, LimitsCountCharactersAndNeverSplitOne) {
    EXPECT_EQ(utf8Length("Błąd"), 4u);
    EXPECT_EQ(utf8Truncate("Błąd", 2), "Bł");
    EXPECT_EQ(utf8Truncate("Błąd", 10), "Błąd");
    EXPECT_EQ(utf8Truncate("\xc5", 1), "\xc5");  // a stray lead byte counts as one
    EXPECT_EQ(utf8Length("a\xff"
                         "b"),
              3u);
    EXPECT_EQ(firstLine("Wirak 1\r\nWirak 2"), "Wirak 1");
    EXPECT_EQ(formatNumber(-0.0001, 2), "0.00");
    EXPECT_EQ(formatNumber(12.5, 2), "12.50");
}

TEST(ParseDecimal, ACommaOrAPointSeparatesTheDecimalsAndAnythingElseIsRefused) {
    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"155,5", 155.5},
        {"155.5", 155.5},
        {" -0,25 ", -0.25},
        {"+7", 7},
        {"7,", 7},
        {",5", 0.5},
        {"1,5e2", 150},
        {"", std::nullopt},
        {",", std::nullopt},
        {"-", std::nullopt},
        {"1,2,3", std::nullopt},  // a second separator
        {"1.000,5", std::nullopt},
        {"1 000", std::nullopt},  // no grouping
        {"155,5 A", std::nullopt},
        {"12abc", std::nullopt},
        {"1e", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e400", std::nullopt},  // out of range
    };
    for (const Case& c : cases) EXPECT_EQ(parseDecimal(c.text), c.value) << c.text;
}

TEST(Cp1250, PolishTextsCrossTheBoundaryBothWays) {
    const std::string utf8 = "Łączność Zażółć gęślą jaźń";
    const std::string bytes = utf8ToCp1250(utf8);
    // Ł ą c z n o ś ć in the code page.
    EXPECT_EQ(bytes.substr(0, 8), "\xa3\xb9\x63\x7a\x6e\x6f\x9c\xe6");
    EXPECT_EQ(bytes.size(), utf8Length(utf8));
    EXPECT_EQ(cp1250ToUtf8(bytes), utf8);
}

TEST(Cp1250, WhatCannotCrossBecomesAQuestionMark) {
    EXPECT_EQ(utf8ToCp1250("a中b"), "a?b");
    EXPECT_EQ(utf8ToCp1250("x\xc5"), "x?");  // a cut sequence
    EXPECT_EQ(utf8ToCp1250("\xff"
                           "z"),
              "?z");  // not UTF-8 at all
    EXPECT_EQ(cp1250ToUtf8("a\x81"
                           "b"),
              "a?b");  // a byte the code page leaves undefined
    EXPECT_EQ(cp1250ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}
