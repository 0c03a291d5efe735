/*
 * Opens, stamps, measures, renames and deletes log files by UTF-8 path; the renaming and the
 * deletion return nothing, so a caller does not learn of their failure.
 */
#include "platform/log_file.h"

#include <io.h>
#include <windows.h>

#include "platform/win/win_text.h"

namespace wirak {

std::FILE* openLogForAppend(const std::string& path) {
    // "N": not inherited by the programs started on the side.
    return _wfopen(win::widen(path).c_str(), L"abN");
}

// Local wall-clock time to the millisecond, 23 characters long.
std::string logTimeStamp() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    char text[40];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", unsigned(t.wYear),
                  unsigned(t.wMonth), unsigned(t.wDay), unsigned(t.wHour), unsigned(t.wMinute),
                  unsigned(t.wSecond), unsigned(t.wMilliseconds));
    return text;
}

// A failed query gives -1, which becomes 0, the same as an empty file.
size_t logFileSize(std::FILE* file) {
    const long long size = _filelengthi64(_fileno(file));
    return size > 0 ? static_cast<size_t>(size) : 0;
}

void replaceLogFile(const std::string& from, const std::string& to) {
    MoveFileExW(win::widen(from).c_str(), win::widen(to).c_str(), MOVEFILE_REPLACE_EXISTING);
}

void removeLogFile(const std::string& path) {
    DeleteFileW(win::widen(path).c_str());
}

}  // namespace wirak
