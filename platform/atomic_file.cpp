#include "platform/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace wirak {

namespace {

// Numbers the temporary files of this process; any thread may write a file.
std::atomic<unsigned> temporaryCounter{0};

bool fail(const std::string& what, const std::string& path, std::string* error, int* errorCode) {
    const int code = errno;
    if (errorCode != nullptr) *errorCode = code;
    if (error != nullptr) *error = what + " " + path + ": " + std::strerror(code);
    return false;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The folder entry of the rename reaches the disk too; a folder that cannot be
// opened for that (some file systems) does not make the write fail.
void syncFolder(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error,
                         int* errorCode) {
    // A name of our own beside the target, created fresh, so the rename stays on
    // one file system and the new file gets the ordinary permissions (umask).
    const std::string temporary =
        path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(temporaryCounter++);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return fail("cannot create", temporary, error, errorCode);
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        fail("cannot write", temporary, error, errorCode);
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::close(fd) != 0) {
        fail("cannot write", temporary, error, errorCode);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        fail("cannot replace", path, error, errorCode);
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolder(path);
    return true;
}

}  // namespace wirak
