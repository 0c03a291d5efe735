#include "platform/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/i18n.h"
#include "platform/regular_file.h"
#include "platform/support_log.h"

namespace wirak {

namespace {

namespace fs = std::filesystem;

// Where a failure is told: the text and the system's error number, each optional.
struct Failure {
    std::string* error;
    int* errorCode;
};

bool fail(const Failure& out, const std::string& what, int code) {
    if (out.error) *out.error = what + ": " + systemErrorText(code);
    if (out.errorCode) *out.errorCode = code;
    return false;
}

// The file that is really replaced: a symbolic link is followed, so the link
// stays a link and its target gets the new contents.
std::optional<fs::path> realTarget(const std::string& path, const Failure& error) {
    std::error_code ec;
    fs::path target = path;
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        target = fs::weakly_canonical(target, ec);
        if (ec) {
            fail(error, path, ec.value());
            return std::nullopt;
        }
    }
    return target;
}

// Writes every byte, however the kernel splits the write.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Copies what `from` holds to the end of `to`.
bool copyAll(int from, int to) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!writeAll(to, std::string_view(buffer, static_cast<size_t>(n)))) return false;
    }
}

// The name of a temporary beside the target: ".<name>.tmp<pid>.<counter>". The
// process id tells whether the save that made it may still be going on.
fs::path temporaryName(const fs::path& target) {
    static std::atomic<unsigned> counter{0};  // names of this process's temporaries; any thread
    const std::string name = "." + target.filename().string() + ".tmp" +
                             std::to_string(::getpid()) + "." + std::to_string(counter++);
    return target.parent_path() / name;
}

// The process that made a temporary of that name; 0 when the name is not one.
pid_t ownerOfTemporary(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (name.size() < 2 || name[0] != '.' || dot == std::string::npos || dot + 1 == name.size() ||
        name.find_first_not_of("0123456789", dot + 1) != std::string::npos)
        return 0;
    size_t digits = dot;
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    if (digits == dot || digits < 5 || name.compare(digits - 4, 4, ".tmp") != 0) return 0;
    const std::string pid = name.substr(digits, dot - digits);
    if (pid.size() > 9) return 0;
    return static_cast<pid_t>(std::stol(pid));
}

// A save killed before its rename leaves its temporary behind. The next save into
// the folder removes those whose process has ended; a temporary of a process that
// still runs (another copy of the program saving) is left alone.
void removeStaleTemporaries(const fs::path& target) {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const pid_t owner = ownerOfTemporary(it->path().filename().string());
        if (owner <= 0 || owner == ::getpid()) continue;
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;  // EPERM: it runs, as another user
        std::error_code ignored;
        if (it->is_regular_file(ignored)) fs::remove(it->path(), ignored);
    }
}

// A fresh file beside the target that nobody else uses. Created with the usual
// permissions (umask applies).
int createTemporary(const fs::path& target, fs::path* tmp) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *tmp = temporaryName(target);
        const int fd = ::open(tmp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// The rename is made durable by flushing the folder too; a folder that cannot
// be flushed does not undo a replacement that has already happened.
void flushFolder(const fs::path& target) {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A new content written and flushed into a temporary beside its target, ready
// to be renamed over it.
struct Prepared {
    fs::path target;
    fs::path tmp;
    bool targetExists = false;
};

bool prepare(const std::string& path, std::string_view bytes, bool keepOld, const Failure& error,
             Prepared* out) {
    const std::optional<fs::path> target = realTarget(path, error);
    if (!target) return false;
    out->target = *target;

    // The old file is opened so that a FIFO or a device cannot block the save,
    // and only a regular file is replaced.
    std::string problem;
    int old = openRegularFile(target->string(), &problem);
    if (old < 0 && errno != ENOENT) {
        const int e = errno;
        if (error.error) *error.error = path + ": " + problem;
        if (error.errorCode) *error.errorCode = e;
        return false;
    }
    out->targetExists = old >= 0;
    // A file the operator may not write stays as it is, as an open for writing
    // would have refused it; the rename alone would not ask.
    if (old >= 0 && ::access(target->c_str(), W_OK) != 0) {
        const int e = errno;
        ::close(old);
        return fail(error, path, e);
    }
    struct stat oldStat {};
    if (old >= 0 && ::fstat(old, &oldStat) != 0) {
        const int e = errno;
        ::close(old);
        return fail(error, path, e);
    }

    removeStaleTemporaries(*target);
    const int fd = createTemporary(*target, &out->tmp);
    if (fd < 0) {
        const int e = errno;
        if (old >= 0) ::close(old);
        return fail(error, path, e);  // the operator knows the file, not its temporary
    }
    bool ok = true;
    int e = 0;
    if (old >= 0) {
        ok = ::fchmod(fd, oldStat.st_mode & 07777) == 0;
        if (ok && keepOld) ok = copyAll(old, fd);
        if (!ok) e = errno;
        ::close(old);
    }
    if (ok && !(ok = writeAll(fd, bytes))) e = errno;
    if (ok && !(ok = ::fsync(fd) == 0)) e = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        ::unlink(out->tmp.c_str());
        return fail(error, path, e);
    }
    return true;
}

bool replace(const std::string& path, std::string_view bytes, bool keepOld, const Failure& error) {
    Prepared file;
    if (!prepare(path, bytes, keepOld, error, &file)) return false;
    if (::rename(file.tmp.c_str(), file.target.c_str()) != 0) {
        const int e = errno;
        ::unlink(file.tmp.c_str());
        return fail(error, path, e);
    }
    flushFolder(file.target);
    return true;
}

}  // namespace

// Every file saved, or not saved, in the support log.
static void noteSave(const std::string& path, bool saved, const std::string& why) {
    supportNote(saved ? "file saved: " + path : "file not saved: " + path + ": " + why);
}

bool writeFilePairAtomically(const std::string& header, std::string_view headerBytes,
                             const std::string& data, std::string_view dataBytes,
                             std::string* error, int* errorCode) {
    const Failure out{error, errorCode};
    // Both new contents are on the disk before any old file is touched: a header
    // that cannot be written leaves the old pair as it was.
    Prepared dat, cfg;
    if (!prepare(data, dataBytes, false, out, &dat)) return false;
    if (!prepare(header, headerBytes, false, out, &cfg)) {
        ::unlink(dat.tmp.c_str());
        return false;
    }
    auto giveUp = [&](const std::string& path, int e) {
        ::unlink(dat.tmp.c_str());
        ::unlink(cfg.tmp.c_str());
        return fail(out, path, e);
    };
    // The old header steps aside first: from here until the new header is in its
    // place there is no header at all, so none ever describes the wrong data.
    fs::path aside;
    if (cfg.targetExists) {
        aside = temporaryName(cfg.target);
        if (::rename(cfg.target.c_str(), aside.c_str()) != 0) return giveUp(header, errno);
    }
    auto putBack = [&] {
        if (!aside.empty()) ::rename(aside.c_str(), cfg.target.c_str());
    };
    if (::rename(dat.tmp.c_str(), dat.target.c_str()) != 0) {
        const int e = errno;
        putBack();
        return giveUp(data, e);
    }
    if (::rename(cfg.tmp.c_str(), cfg.target.c_str()) != 0) {
        // The new data have no header: they go, and the old header comes back
        // beside no data rather than beside data it does not describe.
        const int e = errno;
        ::unlink(dat.target.c_str());
        putBack();
        return giveUp(header, e);
    }
    if (!aside.empty()) ::unlink(aside.c_str());
    flushFolder(cfg.target);
    if (dat.target.parent_path() != cfg.target.parent_path()) flushFolder(dat.target);
    supportNote("file saved: " + header + " with " + data);
    return true;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error,
                         int* errorCode) {
    std::string why;
    const bool saved = replace(path, bytes, false, {&why, errorCode});
    noteSave(path, saved, why);
    if (!saved && error != nullptr) *error = why;
    return saved;
}

bool appendFileAtomically(const std::string& path, std::string_view bytes, std::string* error,
                          int* errorCode) {
    std::string why;
    const bool saved = replace(path, bytes, true, {&why, errorCode});
    noteSave(path, saved, why);
    if (!saved && error != nullptr) *error = why;
    return saved;
}

}  // namespace wirak
