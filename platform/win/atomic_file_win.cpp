/*
 * Writes a file as a finished temporary beside its target and then renames it over the target, for
 * one file, an append, or a header and data pair. prepare builds and closes the temporary without
 * touching the target, and putInPlace does the swap. After a successful prepare the caller owns
 * the temporary and must place or delete it. Most failures travel as the thread's last Windows
 * error, so that code is read before any cleanup call and then turned into an errno value.
 */
#include "platform/atomic_file.h"

#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/regular_file.h"
#include "platform/win/win_text.h"

// The same one-step replacement with the system's own calls: the temporary is
// written through to the disk and flushed (FlushFileBuffers), then put in the
// target's place by ReplaceFileW, which keeps the old file's attributes and
// access rights, or MoveFileExW with write-through for a new file.

namespace wirak {

namespace {

namespace fs = std::filesystem;

// Where a caller wants the reason of a failure; either pointer may be null.
struct Failure {
    std::string* error;
    int* errorCode;
};

// The result is false on every call, so that callers can report and return in one statement.
bool fail(const Failure& out, const std::string& what, int code) {
    if (out.error) *out.error = what + ": " + std::strerror(code);
    if (out.errorCode) *out.errorCode = code;
    return false;
}

// WriteFile counts in a DWORD, so a larger view goes out in pieces of at most 1 GiB: 2.5 GiB takes
// three calls when each writes in full. An empty view succeeds without a call.
bool writeAll(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
        DWORD n = 0;
        if (!WriteFile(h, bytes.data(), chunk, &n, nullptr)) return false;
        // A successful write of nothing would repeat for ever, and it leaves no error code for
        // prepare to report, so one is set here.
        if (n == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        bytes.remove_prefix(n);
    }
    return true;
}

// Copies the old file (a CRT descriptor) to the end of the temporary.
bool copyAll(int from, HANDLE to) {
    char buffer[1 << 16];
    for (;;) {
        const int n = ::_read(from, buffer, sizeof buffer);
        if (n < 0) {
            // _read reports through errno, while prepare asks GetLastError.
            SetLastError(ERROR_READ_FAULT);
            return false;
        }
        if (n == 0) return true;
        if (!writeAll(to, std::string_view(buffer, static_cast<size_t>(n)))) return false;
    }
}

// For the target logs\a.txt, process 4120 and counter 7 this gives logs\.a.txt.tmp4120.7. The same
// folder keeps the later rename on one volume. ownerOfTemporary parses this form, so the two must
// change together.
fs::path temporaryName(const fs::path& target) {
    static std::atomic<unsigned> counter{0};  // names of this process's temporaries; any thread
    const std::string name = "." + target.filename().string() + ".tmp" +
                             std::to_string(GetCurrentProcessId()) + "." +
                             std::to_string(counter++);
    return target.parent_path() / name;
}

// The process that made a temporary of that name; 0 when the name is not one.
unsigned long ownerOfTemporary(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (name.size() < 2 || name[0] != '.' || dot == std::string::npos || dot + 1 == name.size() ||
        name.find_first_not_of("0123456789", dot + 1) != std::string::npos)
        return 0;
    // In .a.txt.tmp4120.7 the last dot stands before the 7; the walk back from it covers 4120, and
    // the four characters before that must be .tmp. At least one character has to precede .tmp.
    size_t digits = dot;
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    if (digits == dot || digits < 5 || name.compare(digits - 4, 4, ".tmp") != 0) return 0;
    const std::string pid = name.substr(digits, dot - digits);
    // Nine digits stay within a 32-bit unsigned long, so stoul cannot throw.
    if (pid.size() > 9) return 0;
    return std::stoul(pid);
}

bool processRuns(unsigned long pid) {
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!p) return GetLastError() == ERROR_ACCESS_DENIED;  // it runs, as another user
    DWORD code = 0;
    // A process that has ended can still be opened while somebody holds a handle to it, so its
    // exit code decides.
    const bool runs = GetExitCodeProcess(p, &code) && code == STILL_ACTIVE;
    CloseHandle(p);
    return runs;
}

// Sweeps the whole folder, including temporaries of other targets. Those of this process are left
// alone, as another thread may be writing one. Errors are ignored: the sweep never stops the write
// that follows.
void removeStaleTemporaries(const fs::path& target) {
    // A bare file name has an empty parent path, which a directory iterator cannot open.
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const unsigned long owner = ownerOfTemporary(it->path().filename().string());
        if (owner == 0 || owner == GetCurrentProcessId() || processRuns(owner)) continue;
        std::error_code ignored;
        if (it->is_regular_file(ignored)) fs::remove(it->path(), ignored);
    }
}

// CREATE_NEW refuses a name already taken, perhaps left by an earlier process with the same id;
// the next attempt gets a new counter value. Any other error ends the loop at once.
HANDLE createTemporary(const fs::path& target, fs::path* tmp) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *tmp = temporaryName(target);
        HANDLE h = CreateFileW(tmp->wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

struct Prepared {
    fs::path target;
    fs::path tmp;
    bool targetExists = false;
};

// On success the temporary is complete, flushed and closed; on failure it has been deleted. With
// keepOld the old contents go in ahead of the new bytes.
bool prepare(const std::string& path, std::string_view bytes, bool keepOld, const Failure& error,
             Prepared* out) {
    out->target = fs::path(win::widen(path));
    std::string problem;
    const int old = openRegularFile(path, &problem);
    // Only a missing file counts as new; a folder, a device or a refused open ends here.
    if (old < 0 && errno != ENOENT) {
        // Kept first, since building the message may change errno.
        const int e = errno;
        if (error.error) *error.error = path + ": " + problem;
        if (error.errorCode) *error.errorCode = e;
        return false;
    }
    out->targetExists = old >= 0;
    // A read-only file stays as it is, as an open for writing would have refused it.
    if (old >= 0 &&
        (GetFileAttributesW(out->target.wstring().c_str()) & FILE_ATTRIBUTE_READONLY) != 0) {
        ::_close(old);
        return fail(error, path, EACCES);
    }
    removeStaleTemporaries(out->target);
    HANDLE h = createTemporary(out->target, &out->tmp);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (old >= 0) ::_close(old);
        return fail(error, path, win::errnoFromWindows(e));
    }
    bool ok = true;
    if (old >= 0) {
        if (keepOld) ok = copyAll(old, h);
        ::_close(old);
    }
    ok = ok && writeAll(h, bytes) && FlushFileBuffers(h);
    // Read before CloseHandle and DeleteFileW, which may overwrite it; it means something only
    // when ok is false.
    const DWORD e = GetLastError();
    CloseHandle(h);
    if (!ok) {
        DeleteFileW(out->tmp.wstring().c_str());
        return fail(error, path, win::errnoFromWindows(e));
    }
    return true;
}

// Puts the temporary in its target's place.
bool putInPlace(const fs::path& tmp, const fs::path& target, bool targetExists) {
    // The move is also tried when ReplaceFileW fails. The file then has the temporary's
    // attributes, and the error a caller reads is the move's.
    if (targetExists && ReplaceFileW(target.wstring().c_str(), tmp.wstring().c_str(), nullptr,
                                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        return true;
    return MoveFileExW(tmp.wstring().c_str(), target.wstring().c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Without MOVEFILE_REPLACE_EXISTING the move fails if the destination exists, so nothing is
// overwritten.
bool moveAside(const fs::path& from, const fs::path& to) {
    return MoveFileExW(from.wstring().c_str(), to.wstring().c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

void removeFile(const fs::path& p) {
    DeleteFileW(p.wstring().c_str());
}

bool replace(const std::string& path, std::string_view bytes, bool keepOld, const Failure& error) {
    Prepared file;
    if (!prepare(path, bytes, keepOld, error, &file)) return false;
    if (!putInPlace(file.tmp, file.target, file.targetExists)) {
        const DWORD e = GetLastError();
        removeFile(file.tmp);
        return fail(error, path, win::errnoFromWindows(e));
    }
    return true;
}

}  // namespace

// Both temporaries are complete before either target is touched, so a full disk or a refused open
// shows while the old pair is still whole.
bool writeFilePairAtomically(const std::string& header, std::string_view headerBytes,
                             const std::string& data, std::string_view dataBytes,
                             std::string* error, int* errorCode) {
    const Failure out{error, errorCode};
    Prepared dat, cfg;
    if (!prepare(data, dataBytes, false, out, &dat)) return false;
    if (!prepare(header, headerBytes, false, out, &cfg)) {
        removeFile(dat.tmp);
        return false;
    }
    // The error comes in as an argument, read before these deletions can change it. A temporary
    // already moved into place is no longer under its name, and that failed deletion is ignored.
    auto giveUp = [&](const std::string& path, DWORD e) {
        removeFile(dat.tmp);
        removeFile(cfg.tmp);
        return fail(out, path, win::errnoFromWindows(e));
    };
    // The old header steps aside first, so that none ever describes the wrong data.
    fs::path aside;
    if (cfg.targetExists) {
        aside = temporaryName(cfg.target);
        if (!moveAside(cfg.target, aside)) return giveUp(header, GetLastError());
    }
    auto putBack = [&] {
        if (!aside.empty()) moveAside(aside, cfg.target);
    };
    if (!putInPlace(dat.tmp, dat.target, dat.targetExists)) {
        const DWORD e = GetLastError();
        putBack();
        return giveUp(data, e);
    }
    // The old header has been moved away, so there is nothing for ReplaceFileW to replace.
    if (!putInPlace(cfg.tmp, cfg.target, false)) {
        const DWORD e = GetLastError();
        // The old data has been replaced by now. The new data goes before the old header returns,
        // or that header would describe data that is not its own.
        removeFile(dat.target);
        putBack();
        return giveUp(header, e);
    }
    // Until both files are in place the old header is needed by putBack.
    if (!aside.empty()) removeFile(aside);
    return true;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error,
                         int* errorCode) {
    return replace(path, bytes, false, {error, errorCode});
}

bool appendFileAtomically(const std::string& path, std::string_view bytes, std::string* error,
                          int* errorCode) {
    return replace(path, bytes, true, {error, errorCode});
}

}  // namespace wirak
