#pragma once
// The operator's language. Every text the program shows an operator is written
// in Polish in the sources, the Polish being the message id of its English (and
// of any later language): tr("Odczyt banku 1") is "Read bank 1" in English and
// the very same bytes in Polish. A text made of parts is translated whole, with
// numbered placeholders: format(tr("Kelm nr %1."), n).
//
// N_() only marks a text for the catalogue where it cannot be translated yet (a
// table made at compile time); the text is translated where it is shown. What
// other programs or units read (settings files, records, the wire, the trace)
// is never passed through these functions.
//
// The catalogues are GNU gettext ".mo" files (po/*.po, built into the build's
// locale/ folder); the lookup itself is behind i18n_catalogue.h, so that a build
// without libintl brings its own reader of the same files.

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

// Marks a text for the catalogue without translating it.
#define N_(text) text

namespace wirak {

enum class Language { Polish, English };

// The language chosen for this run: Polish until one is set.
void setLanguage(Language language);
Language currentLanguage();

// "pl" or "en"; nothing for another name.
std::optional<Language> languageNamed(std::string_view code);
const char* languageCode(Language language);

// The language the desktop's locale asks for: the first of LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG that is set decides; English for an English locale,
// Polish for a Polish one, for C and POSIX (C.UTF-8 too) and for any language
// without a catalogue. `getenv` is the environment to read.
Language languageFromEnvironment(const std::function<const char*(const char*)>& getenv =
                                     [](const char* name) {
                                         return static_cast<const char*>(std::getenv(name));
                                     });

// The text in the current language; the Polish itself when the catalogue has no
// translation of it.
const char* tr(const char* polish);
std::string tr(const std::string& polish);
// The same for a Polish text that needs two translations, told apart by a
// context ("przycisk", "nagłówek").
const char* trc(const char* context, const char* polish);

namespace i18n_detail {
std::string formatArguments(std::string_view pattern, std::initializer_list<std::string> args);
inline std::string argumentText(std::string_view s) {
    return std::string(s);
}
inline std::string argumentText(const char* s) {
    return s;
}
inline std::string argumentText(const std::string& s) {
    return s;
}
template <typename T>
requires std::is_integral_v<T> std::string argumentText(T v) {
    return std::to_string(v);
}
}  // namespace i18n_detail

// The pattern with %1 ... %9 replaced by the arguments (numbers written plainly;
// a number with decimals is formatted by the caller); %% is a percent sign.
template <typename... Args>
std::string format(std::string_view pattern, const Args&... args) {
    return i18n_detail::formatArguments(pattern, {i18n_detail::argumentText(args)...});
}

// The system's text for an errno value in the C locale: the same whatever the
// language or the locale.
std::string systemErrorText(int errnum);

}  // namespace wirak
