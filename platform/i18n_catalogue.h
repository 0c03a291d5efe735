#pragma once
// The seam between the operator's language and the system: on Linux GNU gettext
// reads the catalogue files (i18n_gettext.cpp); the Windows build, which has no
// libintl, reads the same files itself (win/i18n_catalogue_win.cpp).

#include <string>

namespace wirak::catalogue {

// Makes `code`'s catalogue ("en") the one looked up, from `folder`/<code>/
// LC_MESSAGES/wirak.mo. False when it cannot be opened.
bool open(const std::string& folder, const char* code);

// The translation of `key` (a Polish text, or "context\004text"), or nullptr
// when the catalogue has none.
const char* find(const char* key);

// The folder of the running program's executable ("." when it cannot be told).
std::string programFolder();

// The system's text for the error number `errnum`, as the C locale words it, so
// that it does not change with the operator's language.
std::string cLocaleErrorText(int errnum);

}  // namespace wirak::catalogue
