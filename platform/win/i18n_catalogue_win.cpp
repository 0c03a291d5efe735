// The catalogue on Windows, which has no libintl: the same .mo files read by
// the program's own reader (platform/mo_file.h).
#include "platform/i18n_catalogue.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/mo_file.h"
#include "platform/win/win_text.h"

namespace wirak::catalogue {

namespace {

// Guards current and opened; open() runs on the main thread before start-up
// and when the operator's language changes, find() on any thread.
std::mutex gMutex;
const MoFile* current = nullptr;
// Every catalogue opened stays for the run: a text found in one may still be
// in use by a thread after another language was chosen.
std::vector<std::unique_ptr<MoFile>> opened;

}  // namespace

bool open(const std::string& folder, const char* code) {
    auto file = std::make_unique<MoFile>();
    if (!file->load(folder + "/" + code + "/LC_MESSAGES/wirak.mo")) return false;
    std::lock_guard lock(gMutex);
    current = file.get();
    opened.push_back(std::move(file));
    return true;
}

const char* find(const char* key) {
    std::lock_guard lock(gMutex);
    return current ? current->find(key) : nullptr;
}

std::string programFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return ".";
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::string p = win::narrow(path);
    const size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

std::string cLocaleErrorText(int errnum) {
    // The C run-time's texts are English and do not follow the system's language.
    return std::strerror(errnum);
}

}  // namespace wirak::catalogue
