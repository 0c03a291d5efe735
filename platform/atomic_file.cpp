#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

namespace wirak {

namespace {

namespace fs = std::filesystem;

// Where a failure is told: the text and the system's error number, each optional.
struct Failure {
    std::string* error;
    int* errorCode;
};

bool fail(const Failure& out, const std::string& what, int code) {
    if (out.error) *out.error = what + ": " + std::strerror(code);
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

// A fresh file beside the target that nobody else uses: its name carries the
// process id and a counter. Created with the usual permissions (umask applies).
int createTemporary(const fs::path& target, fs::path* tmp) {
    static std::atomic<unsigned> counter{0};  // names of this process's temporaries; any thread
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "." + target.filename().string() + ".tmp" +
                                 std::to_string(::getpid()) + "." + std::to_string(counter++);
        *tmp = target.parent_path() / name;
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

bool replace(const std::string& path, std::string_view bytes, bool keepOld, const Failure& error) {
    const std::optional<fs::path> target = realTarget(path, error);
    if (!target) return false;

    int old = ::open(target->c_str(), O_RDONLY | O_CLOEXEC);
    if (old < 0 && errno != ENOENT) return fail(error, path, errno);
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

    fs::path tmp;
    const int fd = createTemporary(*target, &tmp);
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
    if (ok && !(ok = ::rename(tmp.c_str(), target->c_str()) == 0)) e = errno;
    if (!ok) {
        ::unlink(tmp.c_str());
        return fail(error, path, e);
    }
    flushFolder(*target);
    return true;
}

}  // namespace

bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error,
                         int* errorCode) {
    return replace(path, bytes, false, {error, errorCode});
}

bool appendFileAtomically(const std::string& path, std::string_view bytes, std::string* error,
                          int* errorCode) {
    return replace(path, bytes, true, {error, errorCode});
}

}  // namespace wirak
