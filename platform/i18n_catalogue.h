#pragma once
// The seam between the operator's language and the catalogue files: on Linux
// GNU gettext reads them (i18n_gettext.cpp); a build without libintl links a
// reader of its own with these two functions instead.

#include <string>

namespace wirak::catalogue {

// Makes `code`'s catalogue ("en") the one looked up, from `folder`/<code>/
// LC_MESSAGES/wirak.mo. False when it cannot be opened.
bool open(const std::string& folder, const char* code);

// The translation of `key` (a Polish text, or "context\004text"), or nullptr
// when the catalogue has none.
const char* find(const char* key);

}  // namespace wirak::catalogue
