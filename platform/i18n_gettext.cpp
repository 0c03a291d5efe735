// The catalogue through GNU gettext (libintl is part of glibc).
#include "platform/i18n_catalogue.h"

#include <libintl.h>
#include <locale.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace wirak::catalogue {

namespace {
constexpr const char* kDomain = "wirak";
std::mutex gOpenMutex;
}  // namespace

bool open(const std::string& folder, const char* code) {
    const std::string file = folder + "/" + code + "/LC_MESSAGES/" + kDomain + ".mo";
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::lock_guard lock(gOpenMutex);
    // gettext takes the language from LANGUAGE, but ignores it while the messages
    // locale is "C"; C.UTF-8 (built into the C library) is neutral and lets it
    // through, so the language works without any locale of that language.
    const char* messages = ::setlocale(LC_MESSAGES, nullptr);
    if (!messages || std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0)
        ::setlocale(LC_MESSAGES, "C.UTF-8");
    ::setenv("LANGUAGE", code, 1);
    if (!::bindtextdomain(kDomain, folder.c_str())) return false;
    ::bind_textdomain_codeset(kDomain, "UTF-8");
    // Setting the domain again tells gettext that the language changed, so that
    // it drops the translations it has cached.
    ::textdomain(kDomain);
    return true;
}

const char* find(const char* key) {
    const char* found = ::dgettext(kDomain, key);
    return found == key ? nullptr : found;
}

std::string programFolder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string p(path, static_cast<size_t>(n));
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

std::string cLocaleErrorText(int errnum) {
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (cLocale) return ::strerror_l(errnum, cLocale);
    return "Unknown error " + std::to_string(errnum);
}

}  // namespace wirak::catalogue
