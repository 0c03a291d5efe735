#include "platform/process.h"

#include <windows.h>
// After the system's base types.
#include <shellapi.h>

#include <thread>

#include "platform/win/win_text.h"

namespace wirak {

namespace {

// One argument of a command line as the C run-time reads it back: quoted, with
// the backslashes before a quote doubled.
std::wstring quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

}  // namespace

int launchDetached(const std::vector<std::string>& argv,
                   const std::function<void(int exitCode)>& exited) {
    if (argv.empty()) return -1;
    std::wstring line;
    for (const std::string& a : argv) line += (line.empty() ? L"" : L" ") + quoted(win::widen(a));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return -1;
    CloseHandle(info.hThread);
    const int pid = static_cast<int>(info.dwProcessId);
    std::thread([process = info.hProcess, exited] {
        WaitForSingleObject(process, INFINITE);
        DWORD code = 0;
        const bool known = GetExitCodeProcess(process, &code);
        CloseHandle(process);
        if (exited) exited(known ? static_cast<int>(code) : -1);
    }).detach();
    return pid;
}

bool openWithDesktop(const std::string& path, const std::function<void()>&) {
    // The system answers at once: a value above 32 when a program took the file.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", win::widen(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

std::string loginName() {
    wchar_t name[256];
    const DWORD n = GetEnvironmentVariableW(L"USERNAME", name, 256);
    return n > 0 && n < 256 ? win::narrow(std::wstring_view(name, n)) : std::string("$USER");
}

}  // namespace wirak
