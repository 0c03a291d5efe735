#pragma once
// The main panel's settings line with its times of day masked, so that tests
// compare it as a whole: "odczyt 14:32:10" reads "odczyt HH:MM:SS".

#include <cctype>
#include <string>

namespace wirak::test {

inline std::string maskClock(std::string text) {
    auto digit = [&](size_t i) { return i < text.size() && std::isdigit(uint8_t(text[i])); };
    for (size_t i = 0; i + 8 <= text.size(); ++i) {
        if (digit(i) && digit(i + 1) && text[i + 2] == ':' && digit(i + 3) && digit(i + 4) &&
            text[i + 5] == ':' && digit(i + 6) && digit(i + 7))
            text.replace(i, 8, "HH:MM:SS");
    }
    return text;
}

}  // namespace wirak::test
