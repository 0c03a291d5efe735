#include "platform/i18n.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/i18n_catalogue.h"

namespace wirak {

namespace {

std::atomic<Language> gLanguage{Language::Polish};
// Set once a catalogue of the current language is open; without one every text
// stays Polish, as a missing translation does.
std::atomic<bool> gCatalogueOpen{false};

bool openCatalogue(Language language) {
    const char* code = languageCode(language);
    if (const char* dir = std::getenv("WIRAK_LOCALEDIR"); dir && *dir)
        if (catalogue::open(dir, code)) return true;
    // Beside the program: ../locale in the build tree, ../share/locale once installed.
    const std::string bin = catalogue::programFolder();
    return catalogue::open(bin + "/../locale", code) ||
           catalogue::open(bin + "/../share/locale", code);
}

// "en_GB.UTF-8", "pl_PL@euro", "en": the language it names, if one with a catalogue.
std::optional<Language> languageOfLocale(std::string_view locale) {
    const size_t end = locale.find_first_of("_.@");
    return languageNamed(locale.substr(0, end));
}

}  // namespace

void setLanguage(Language language) {
    gLanguage = language;
    // Polish is the texts themselves: no catalogue is looked up.
    gCatalogueOpen = language != Language::Polish && openCatalogue(language);
}

Language currentLanguage() {
    return gLanguage;
}

std::optional<Language> languageNamed(std::string_view code) {
    if (code == "pl") return Language::Polish;
    if (code == "en") return Language::English;
    return std::nullopt;
}

const char* languageCode(Language language) {
    return language == Language::English ? "en" : "pl";
}

Language languageFromEnvironment(const std::function<const char*(const char*)>& getenv) {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(name);
        if (!value || !*value) continue;
        // LANGUAGE is a list by preference ("de:en"); the first with a catalogue wins.
        std::string_view list(value);
        while (!list.empty()) {
            const size_t colon = list.find(':');
            if (auto language = languageOfLocale(list.substr(0, colon))) return *language;
            if (colon == std::string_view::npos) break;
            list.remove_prefix(colon + 1);
        }
        return Language::Polish;
    }
    return Language::Polish;
}

const char* tr(const char* polish) {
    if (!gCatalogueOpen || !polish || !*polish) return polish;
    const char* found = catalogue::find(polish);
    return found ? found : polish;
}

std::string tr(const std::string& polish) {
    if (!gCatalogueOpen || polish.empty()) return polish;
    const char* found = catalogue::find(polish.c_str());
    return found ? std::string(found) : polish;
}

const char* trc(const char* context, const char* polish) {
    if (!gCatalogueOpen || !polish || !*polish) return polish;
    // The catalogue keys a text with a context as "context\004text".
    const std::string key = std::string(context) + '\004' + polish;
    const char* found = catalogue::find(key.c_str());
    return found ? found : polish;
}

namespace i18n_detail {

std::string formatArguments(std::string_view pattern, std::initializer_list<std::string> args) {
    std::string out;
    out.reserve(pattern.size() + 16);
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size()) {
            const char next = pattern[i + 1];
            if (next == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (next >= '1' && next <= '9') {
                const size_t n = size_t(next - '1');
                if (n < args.size()) out += *(args.begin() + n);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace i18n_detail

std::string systemErrorText(int errnum) {
    return catalogue::cLocaleErrorText(errnum);
}

}  // namespace wirak
