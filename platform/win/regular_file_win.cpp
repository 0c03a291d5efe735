/*
 * Opens ordinary disk files for reading and refuses folders and devices, testing the name before
 * the open and the handle after it. readRegularFile builds on openRegularFile and adds a size
 * limit. Failures leave the reason in errno and, where the caller gave a string, a text in it.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/win/win_text.h"

namespace wirak {

namespace {

void tell(std::string* problem, const char* text) {
    if (problem) *problem = text;
}

// errno is set last, since making the text may change it.
int failWith(std::string* problem, int e, const char* text = nullptr) {
    tell(problem, text ? text : std::strerror(e));
    errno = e;
    return -1;
}

}  // namespace

int openRegularFile(const std::string& path, std::string* problem) {
    const std::wstring wide = win::widen(path);
    // A folder, a device name (COM1, NUL) or a pipe is looked at before the open:
    // an ordinary open of a pipe waits for its writer.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return failWith(problem, win::errnoFromWindows(GetLastError()));
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return failWith(problem, EISDIR, "To folder, a nie zwykły plik");
    // Full sharing lets others write, rename or delete the file while it is open here.
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return failWith(problem, win::errnoFromWindows(GetLastError()));
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return failWith(problem, EINVAL, "To urządzenie, a nie zwykły plik");
    }
    // On success the descriptor owns the handle, and _close ends both; on failure the handle is
    // still to be closed here.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        const int e = errno;
        CloseHandle(h);
        return failWith(problem, e);
    }
    return fd;
}

// Failed leaves *bytes empty, while TooLarge still hands over the first limit bytes.
FileRead readRegularFile(const std::string& path, size_t limit, std::string* bytes,
                         std::string* problem) {
    bytes->clear();
    const int fd = openRegularFile(path, problem);
    if (fd < 0) return FileRead::Failed;
    // One byte past the limit tells a file that is too large from one that fits.
    std::string read(limit + 1, '\0');
    size_t have = 0;
    while (have < read.size()) {
        // _read returns its count as an int, which 1 GiB fits.
        const size_t want = std::min<size_t>(read.size() - have, 1u << 30);
        const int n = ::_read(fd, read.data() + have, static_cast<unsigned>(want));
        if (n < 0) {
            // Kept because _close may change errno.
            const int e = errno;
            ::_close(fd);
            tell(problem, std::strerror(e));
            errno = e;
            return FileRead::Failed;
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    ::_close(fd);
    // With a limit of 10, a file of 25 bytes stops at 11 read and is too large; one of exactly 10
    // ends at 10 and fits.
    const bool tooLarge = have > limit;
    read.resize(tooLarge ? limit : have);
    *bytes = std::move(read);
    if (tooLarge) tell(problem, "Plik jest za duży");
    return tooLarge ? FileRead::TooLarge : FileRead::Read;
}

}  // namespace wirak
