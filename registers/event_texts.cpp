#include "registers/event_texts.h"

#include "platform/i18n.h"

#include <cstdio>

namespace wirak {

namespace {

// Colour escapes of the list (\033 is the escape character). The yellow one is
// written in lower-case hexadecimal, the others in upper case.
constexpr const char* kGreen = "\033fg00FF00";
constexpr const char* kWhite = "\033fgFFFFFF";
constexpr const char* kYellow = "\033fgffff00";
constexpr const char* kRed = "\033fgFF0000";

// Each text ends with the line break of the event file; the list shows it
// without, so the catalogue holds each text without it (N_ marks the text alone).
// Codes 1 to 25, indexed by the code: a green time line and a white text line.
// Entry 0 is never shown, code 0 being an empty slot. The padding is the unit's.
constexpr const char* kProtectionTexts[26] = {
    "                ",
    N_(" Pob.I>>         ") "\n",               // 1
    N_(" Odp.I>>         ") "\n",               // 2
    N_(" Dz.I>>          ") "\n",               // 3
    N_(" Pob.It>         ") "\n",               // 4
    N_(" Odp.It>         ") "\n",               // 5
    N_(" Dz.It>          ") "\n",               // 6
    N_(" Pob.Io          ") "\n",               // 7
    N_(" Odp.Io          ") "\n",               // 8
    N_(" Dz.Io           ") "\n",               // 9
    N_(" Pob.We1         ") "\n",               // 10
    N_(" Odp.We1         ") "\n",               // 11
    N_(" Dz.We1          ") "\n",               // 12
    N_(" Pob.We2         ") "\n",               // 13
    N_(" Odp.We2         ") "\n",               // 14
    N_(" Dz.We2          ") "\n",               // 15
    N_(" Pob.Iasm        ") "\n",               // 16
    N_(" Odp.Iasm        ") "\n",               // 17
    N_(" Dz.Iasm         ") "\n",               // 18
    N_(" Stan Rozłacznika - prawidłowy") "\n",  // 19
    N_(" Stan Rozłacznika - Błędny") "\n",      // 20
    N_(" Operacyjne Wyłączenie Rozł.") "\n",    // 21
    N_(" Operacyjne Załączenie Rozł.") "\n",    // 22
    N_(" Akumulator Naładowany ") "\n",         // 23
    N_(" Akumulator Rozładowany ") "\n",        // 24
    N_(" Zmiana Daty") "\n",                    // 25
};

struct SpecialEvent {
    uint8_t code;
    const char* text;
    const char* timeColour;
    const char* textColour;
};

// Codes 100 and above: the unit's own states and faults, each with its colours.
constexpr SpecialEvent kSpecialEvents[] = {
    {100, N_(" Zał. Wirak QX-A01") "\n", kYellow, kYellow},
    {101, N_(" Zmn.nst.Wirak Bank1") "\n", kGreen, kWhite},
    {102, N_(" Błąd Nastaw !!! ") "\n", kGreen, kWhite},
    {103, N_(" Uszkodzenie ADC ") "\n", kGreen, kWhite},
    {104, N_(" Błąd Odczytu Nast.") "\n", kGreen, kWhite},
    {105, N_(" Błąd zapisu RAM ") "\n", kGreen, kWhite},
    {106, N_(" Błąd Zapisu SER.") "\n", kGreen, kWhite},
    {107, N_(" Wyłączenie Linii ") "\n", kRed, kRed},
    {110, N_(" Błąd Stosu SDL ") "\n", kGreen, kWhite},
    {111, N_(" Błąd Stosu SGL ") "\n", kGreen, kWhite},
    {112, N_(" Błąd Kodu Programu") "\n", kGreen, kWhite},
    {113, N_(" Błąd Numeru Banku") "\n", kYellow, kYellow},
    {114, N_(" Zmn.nst.Wirak Bank2") "\n", kGreen, kWhite},
    {116, N_(" Błąd Zabezpieczenia Programu") "\n", kGreen, kWhite},
    {117, N_(" Błąd Wykonania Kodu Programu") "\n", kGreen, kWhite},
    {118, N_(" Niedozwolony Rozkaz Kodu Programu") "\n", kGreen, kWhite},
    {119, N_(" Błąd Magistrali") "\n", kGreen, kWhite},
    {121, N_(" Blokada Wył.Linii - Błędny stan") "\n", kRed, kRed},
    {122, N_(" Blokada Wył.Linii - Blokada mech.") "\n", kRed, kRed},
    {123, N_(" Blokada Wył.Linii - Blokada mech.") "\n", kRed, kRed},
    {124, N_(" Blokada Wył. Linii - Praca sygn.") "\n", kRed, kRed},
    {125, N_(" Blokada Wył.Linii - Praca lok.") "\n", kRed, kRed},
    {126, N_(" Blokada Wył.Linii - Up>.") "\n", kRed, kRed},
    {200, N_(" System Error ") "\n", kGreen, kWhite},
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
