#pragma once
// Text rules of the user-interface run-time: the colour escape at the start of
// a list item, limits in characters (not bytes) for UTF-8 texts, and the
// program's formatted text with its "%f[p3]" rule.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace wirak {

// A list item text may begin with the escape character 0x1B, "fg" and six
// hexadecimal digits RRGGBB, which colour the item. `colour` is -1 without a
// valid escape; `shown` is where the visible text starts. A lone escape that
// is not followed by a colour is dropped from what is shown.
struct ColourEscape {
    int colour = -1;
    std::size_t shown = 0;
};
ColourEscape parseColourEscape(std::string_view text);

// A text as the operator reads it: in the operator's language (platform/i18n.h),
// a list item's colour escape kept in front of it. The run-time holds the texts
// as the program writes them, in Polish; the frontends show them through this.
std::string shownText(std::string_view text);

// The number of characters of a UTF-8 text (a stray byte counts as one).
std::size_t utf8Length(std::string_view text);

// The text cut to at most maxChars characters, never inside a character.
std::string utf8Truncate(std::string_view text, std::size_t maxChars);

// The text up to its first line break (without it).
std::string firstLine(std::string_view text);

// Formats a text in the program's manner. Conversions: %s, %d and %i, %x and %X,
// %c, %f, %e and %g with the C flags, width and ".precision", and %% for a
// percent sign. "%f[pN]" writes a real with N decimals ("%f[p3]": three). A plain
// %f writes six decimals. A conversion without an argument, or with an argument
// of the wrong sort, writes nothing; the formatter never fails.
class FormatArg {
  public:
    template <std::integral T>
    FormatArg(T v) : value(static_cast<long long>(v)) {}
    template <std::floating_point T>
    FormatArg(T v) : value(static_cast<double>(v)) {}
    FormatArg(std::string_view v) : value(v) {}
    FormatArg(const char* v) : value(std::string_view(v == nullptr ? "" : v)) {}
    FormatArg(const std::string& v) : value(std::string_view(v)) {}

    std::variant<long long, double, std::string_view> value;
};
std::string formatText(std::string_view format, std::initializer_list<FormatArg> args);

// A number as the operator types it: an optional sign, digits with a comma or a
// point as the decimal separator ("155,5" and "155.5" alike), an optional
// exponent, spaces around it. Nothing else: no grouping, no second separator, no
// infinity, no hexadecimal. Read the same in every locale.
std::optional<double> parseDecimal(std::string_view text);

// Shortest plain text of a value with the given number of decimals ("12.50"
// for 12.5 with two), as the frontends show numerics.
std::string formatNumber(double value, int precision);

}  // namespace wirak
