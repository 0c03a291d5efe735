#include "registers/event_texts.h"

#include <cstdio>

namespace wirak {

namespace {

// Colour escapes of the list (\033 is the escape character). The yellow one is
// written in lower-case hexadecimal, the others in upper case.
constexpr const char* kGreen = "\033fg00FF00";
constexpr const char* kWhite = "\033fgFFFFFF";
constexpr const char* kYellow = "\033fgffff00";
constexpr const char* kRed = "\033fgFF0000";

// Codes 1 to 25, indexed by the code: a green time line and a white text line.
// Entry 0 is never shown, code 0 being an empty slot. The padding is the unit's.
constexpr const char* kProtectionTexts[26] = {
    "                ",
    " Pob.I>>         \n",               // 1
    " Odp.I>>         \n",               // 2
    " Dz.I>>          \n",               // 3
    " Pob.It>         \n",               // 4
    " Odp.It>         \n",               // 5
    " Dz.It>          \n",               // 6
    " Pob.Io          \n",               // 7
    " Odp.Io          \n",               // 8
    " Dz.Io           \n",               // 9
    " Pob.We1         \n",               // 10
    " Odp.We1         \n",               // 11
    " Dz.We1          \n",               // 12
    " Pob.We2         \n",               // 13
    " Odp.We2         \n",               // 14
    " Dz.We2          \n",               // 15
    " Pob.Iasm        \n",               // 16
    " Odp.Iasm        \n",               // 17
    " Dz.Iasm         \n",               // 18
    " Stan Rozłacznika - prawidłowy\n",  // 19
    " Stan Rozłacznika - Błędny\n",      // 20
    " Operacyjne Wyłączenie Rozł.\n",    // 21
    " Operacyjne Załączenie Rozł.\n",    // 22
    " Akumulator Naładowany \n",         // 23
    " Akumulator Rozładowany \n",        // 24
    " Zmiana Daty\n",                    // 25
};

struct SpecialEvent {
    uint8_t code;
    const char* text;
    const char* timeColour;
    const char* textColour;
};

// Codes 100 and above: the unit's own states and faults, each with its colours.
constexpr SpecialEvent kSpecialEvents[] = {
    {100, " Zał. Wirak QX-A01\n", kYellow, kYellow},
    {101, " Zmn.nst.Wirak Bank1\n", kGreen, kWhite},
    {102, " Błąd Nastaw !!! \n", kGreen, kWhite},
    {103, " Uszkodzenie ADC \n", kGreen, kWhite},
    {104, " Błąd Odczytu Nast.\n", kGreen, kWhite},
    {105, " Błąd zapisu RAM \n", kGreen, kWhite},
    {106, " Błąd Zapisu SER.\n", kGreen, kWhite},
    {107, " Wyłączenie Linii \n", kRed, kRed},
    {110, " Błąd Stosu SDL \n", kGreen, kWhite},
    {111, " Błąd Stosu SGL \n", kGreen, kWhite},
    {112, " Błąd Kodu Programu\n", kGreen, kWhite},
    {113, " Błąd Numeru Banku\n", kYellow, kYellow},
    {114, " Zmn.nst.Wirak Bank2\n", kGreen, kWhite},
    {116, " Błąd Zabezpieczenia Programu\n", kGreen, kWhite},
    {117, " Błąd Wykonania Kodu Programu\n", kGreen, kWhite},
    {118, " Niedozwolony Rozkaz Kodu Programu\n", kGreen, kWhite},
    {119, " Błąd Magistrali\n", kGreen, kWhite},
    {121, " Blokada Wył.Linii - Błędny stan\n", kRed, kRed},
    {122, " Blokada Wył.Linii - Blokada mech.\n", kRed, kRed},
    {123, " Blokada Wył.Linii - Blokada mech.\n", kRed, kRed},
    {124, " Blokada Wył. Linii - Praca sygn.\n", kRed, kRed},
    {125, " Blokada Wył.Linii - Praca lok.\n", kRed, kRed},
    {126, " Blokada Wył.Linii - Up>.\n", kRed, kRed},
    {200, " System Error \n", kGreen, kWhite},
};

// The item's text without its last character, the line feed.
std::string item(const char* colour, const char* text) {
    std::string s = std::string(colour) + text;
    s.pop_back();
    return s;
}

}  // namespace

std::optional<EventLines> eventLines(const EventRecord& r) {
    const char* timeColour = nullptr;
    const char* textColour = nullptr;
    const char* text = nullptr;
    for (const SpecialEvent& e : kSpecialEvents) {
        if (e.code != r.code) continue;
        timeColour = e.timeColour;
        textColour = e.textColour;
        text = e.text;
    }
    if (text == nullptr && r.code >= 1 && r.code < 26) {
        timeColour = kGreen;
        textColour = kWhite;
        text = kProtectionTexts[r.code];
    }
    if (text == nullptr) return std::nullopt;

    char time[32];
    std::snprintf(time, sizeof time, " %02x-%02x-%02x %02x:%02x:%02x \n", r.time[0], r.time[1],
                  r.time[2], r.time[3], r.time[4], r.time[5]);
    return EventLines{item(timeColour, time), item(textColour, text)};
}

}  // namespace wirak
