/*
 * Prepares text for display and turns numbers into text and back, counting text in UTF-8
 * characters where width matters. The printf-style formatter walks its format once: each
 * conversion is parsed into a small record, matched with the next argument, and printed through
 * snprintf with a pattern rebuilt from that record. Text arguments bypass snprintf, so their
 * precision and width count characters instead of bytes. Translation first splits off a leading
 * colour escape, so the lookup sees the bare words. The number parser accepts a comma or a point
 * and rejects anything left over.
 */
#include "runtime/text.h"

#include "platform/i18n.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace wirak {

static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The escape is nine bytes: the control character, "fg" in either case, and six hex digits. For
// example, ESC followed by "fgFF8000" gives colour 0xFF8000 and shown 9.
ColourEscape parseColourEscape(std::string_view text) {
    ColourEscape result;
    if (text.empty() || text[0] != '\x1b') return result;
    result.shown = 1;  // a broken escape still never shows its control character
    // The size test comes first because it guards the reads of text[1] and text[2] and the digit
    // loop up to index 8.
    if (text.size() < 9 || (text[1] != 'f' && text[1] != 'F') || (text[2] != 'g' && text[2] != 'G'))
        return result;
    int colour = 0;
    for (std::size_t i = 3; i < 9; ++i) {
        int d = hexDigit(text[i]);
        if (d < 0) return result;
        colour = colour * 16 + d;
    }
    result.colour = colour;
    result.shown = 9;
    return result;
}

// The escape is put back in front of the translated remainder, so one catalogue entry serves a
// text in whatever colour it has. Polish and empty texts return before any lookup.
std::string shownText(std::string_view text) {
    if (currentLanguage() == Language::Polish || text.empty()) return std::string(text);
    const ColourEscape escape = parseColourEscape(text);
    return std::string(text.substr(0, escape.shown)) + tr(std::string(text.substr(escape.shown)));
}

// Length of the UTF-8 sequence that starts with this byte; 1 for a stray byte.
static std::size_t sequenceLength(unsigned char lead) {
    // Bytes 0x80 to 0xC1 and those above 0xF4 cannot start a valid sequence, so they count as one
    // character each.
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

// Where the character that starts at i ends, without running past the text.
static std::size_t nextCharacter(std::string_view text, std::size_t i) {
    std::size_t n = sequenceLength(static_cast<unsigned char>(text[i]));
    // Starting at i + 1 guarantees progress even on a stray byte, which the loops of the callers
    // need in order to end. A sequence cut short stops at the first byte that is not a
    // continuation. The caller must pass i below text.size().
    std::size_t end = i + 1;
    while (end < i + n && end < text.size() &&
           (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        ++end;
    return end;
}

std::size_t utf8Length(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i = nextCharacter(text, i)) ++count;
    return count;
}

std::string utf8Truncate(std::string_view text, std::size_t maxChars) {
    std::size_t i = 0;
    for (std::size_t count = 0; i < text.size() && count < maxChars; ++count)
        i = nextCharacter(text, i);
    return std::string(text.substr(0, i));
}

std::string firstLine(std::string_view text) {
    std::size_t end = text.find_first_of("\r\n");
    // Without a line break end is npos, and substr then returns the whole text.
    return std::string(text.substr(0, end));
}

namespace {

// One conversion of a format: "%-08.3f" split into its parts.
struct Conversion {
    std::string flags;
    // -1 means not given, for the width and the precision alike; cFormat leaves such a part out of
    // the pattern.
    int width = -1;
    int precision = -1;
    char type = 0;
};

// Reads the conversion after a '%' at format[pos]; pos ends after it, including
// a "[pN]" modifier of a real conversion.
Conversion readConversion(std::string_view format, std::size_t& pos) {
    Conversion c;
    // Leaves out untouched when no digit follows, so an absent width stays -1. Reading stops once
    // the value reaches 1000, which keeps it far from int overflow.
    auto digits = [&](int& out) {
        if (pos >= format.size() || format[pos] < '0' || format[pos] > '9') return;
        out = 0;
        while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9' && out < 1000)
            out = out * 10 + (format[pos++] - '0');
    };
    while (pos < format.size() &&
           std::string_view("-+ 0#").find(format[pos]) != std::string_view::npos)
        c.flags += format[pos++];
    digits(c.width);
    if (pos < format.size() && format[pos] == '.') {
        ++pos;
        // A point with no digits after it means precision 0, as in printf.
        c.precision = 0;
        digits(c.precision);
    }
    while (pos < format.size() && (format[pos] == 'l' || format[pos] == 'h')) ++pos;
    if (pos < format.size()) c.type = format[pos++];
    // The modifier overrides a precision given earlier: "%.3f[p1]" prints one decimal. Without the
    // closing bracket pos does not move, and the characters are printed as ordinary text.
    if ((c.type == 'f' || c.type == 'e' || c.type == 'g') && format.substr(pos, 2) == "[p") {
        std::size_t p = pos + 2;
        int decimals = 0;
        while (p < format.size() && format[p] >= '0' && format[p] <= '9' && decimals < 100)
            decimals = decimals * 10 + (format[p++] - '0');
        if (p < format.size() && format[p] == ']') {
            c.precision = decimals;
            pos = p + 1;
        }
    }
    return c;
}

// The length modifier comes from the caller, not from the format, because it must match the C++
// type handed to snprintf; the l and h letters read earlier were dropped.
std::string cFormat(const Conversion& c, const char* length, char type) {
    std::string pattern = "%" + c.flags;
    if (c.width >= 0) pattern += std::to_string(c.width);
    if (c.precision >= 0) pattern += "." + std::to_string(c.precision);
    return pattern + length + type;
}

template <typename T>
std::string printOne(const std::string& pattern, T value) {
    char buf[512];
    // snprintf returns the length the full result would have had, so the copy is capped at the 511
    // characters that fit.
    int n = std::snprintf(buf, sizeof buf, pattern.c_str(), value);
    if (n < 0) return {};
    return std::string(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
}

// Pads with spaces by character count; snprintf would count bytes and misalign accented letters.
std::string padded(std::string text, const Conversion& c) {
    if (c.width < 0 || utf8Length(text) >= static_cast<std::size_t>(c.width)) return text;
    std::string pad(c.width - utf8Length(text), ' ');
    return c.flags.find('-') != std::string::npos ? text + pad : pad + text;
}

std::string convert(const Conversion& c, const FormatArg& arg) {
    const auto* integer = std::get_if<long long>(&arg.value);
    const auto* real = std::get_if<double>(&arg.value);
    const auto* text = std::get_if<std::string_view>(&arg.value);
    switch (c.type) {
        case 's':
            if (text == nullptr) return {};
            return padded(c.precision >= 0 ? utf8Truncate(*text, c.precision) : std::string(*text),
                          c);
        case 'd':
        case 'i':
            if (integer == nullptr) return {};
            return printOne(cFormat(c, "ll", 'd'), *integer);
        case 'x':
        case 'X':
            if (integer == nullptr) return {};
            // The unsigned cast makes negative values print in two's complement, so -1 gives
            // sixteen f digits.
            return printOne(cFormat(c, "ll", c.type), static_cast<unsigned long long>(*integer));
        case 'c':
            if (integer == nullptr) return {};
            return printOne(cFormat(c, "", 'c'), static_cast<int>(*integer));
        case 'f':
        case 'e':
        case 'g': {
            if (text != nullptr) return {};
            // With text ruled out, a null real must mean an integer; a further kind of argument in
            // FormatArg would break this dereference.
            double v = real != nullptr ? *real : static_cast<double>(*integer);
            return printOne(cFormat(c, "", c.type), v);
        }
        default:
            return {};
    }
}

}  // namespace

std::string formatText(std::string_view format, std::initializer_list<FormatArg> args) {
    std::string out;
    const FormatArg* next = args.begin();
    std::size_t pos = 0;
    while (pos < format.size()) {
        char ch = format[pos++];
        if (ch != '%') {
            out += ch;
            continue;
        }
        if (pos < format.size() && format[pos] == '%') {
            out += '%';
            ++pos;
            continue;
        }
        Conversion c = readConversion(format, pos);
        // A conversion with no argument left prints nothing, while the literal text after it still
        // appears.
        if (next == args.end()) continue;
        // The argument is consumed even if its type does not fit and convert returns empty, so
        // later conversions keep their own arguments.
        out += convert(c, *next++);
    }
    return out;
}

std::string formatNumber(double value, int precision) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
    if (precision < 0) precision = 0;
    if (precision > 15) precision = 15;
    std::string s = printOne("%." + std::to_string(precision) + "f", value);
    // With precision 2, -0.004 prints as "-0.00" and becomes "0.00", while "-0.05" contains
    // another digit and keeps its sign.
    if (s == "-0" || (s.rfind("-0.", 0) == 0 && s.find_first_not_of("-0.") == std::string::npos))
        s.erase(0, 1);  // a value that rounds to zero shows without a sign
    return s;
}

std::optional<double> parseDecimal(std::string_view text) {
    auto isSpace = [](char ch) { return ch == ' ' || ch == '\t'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    // The text is rebuilt with a point, the only separator from_chars reads; a
    // leading plus is dropped, since from_chars does not take one either.
    std::string plain;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') plain += '-';
        ++i;
    }
    bool digits = false, separator = false;
    for (; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch >= '0' && ch <= '9') {
            digits = true;
            plain += ch;
        } else if ((ch == ',' || ch == '.') && !separator) {
            // A second separator ends the scan, so "1,234.5" leaves characters over and is
            // rejected, while "1,5" gives 1.5.
            separator = true;
            plain += '.';
        } else {
            break;
        }
    }
    if (!digits) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
        const std::size_t exponentStart = i;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) plain += text[i];
        // An exponent letter needs at least one digit after it, so "2e" and "2e+" are refused.
        if (i == exponentStart) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace wirak
