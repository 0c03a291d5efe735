#include "platform/regular_file.h"

#include "platform/i18n.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/support_log.h"

namespace wirak {

namespace {

// What a path is, for a path that is no regular file.
const char* kindText(mode_t mode) {
    if (S_ISDIR(mode)) return N_("To folder, a nie zwykły plik");
    if (S_ISFIFO(mode)) return N_("To kolejka FIFO, a nie zwykły plik");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return N_("To urządzenie, a nie zwykły plik");
    if (S_ISSOCK(mode)) return N_("To gniazdo, a nie zwykły plik");
    return N_("To nie jest zwykły plik");
}

void tell(std::string* problem, const std::string& text) {
    if (problem) *problem = text;
}

}  // namespace

int openRegularFile(const std::string& path, std::string* problem) {
    // O_NONBLOCK: a FIFO without a writer opens at once instead of waiting for
    // one; O_NOCTTY: a terminal picked by mistake never becomes ours.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        tell(problem, systemErrorText(e));
        errno = e;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        tell(problem, systemErrorText(e));
        errno = e;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        tell(problem, kindText(st.st_mode));
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int e = errno;
        ::close(fd);
        tell(problem, systemErrorText(e));
        errno = e;
        return -1;
    }
    supportNote("file loaded: " + path);
    return fd;
}

FileRead readRegularFile(const std::string& path, size_t limit, std::string* bytes,
                         std::string* problem) {
    bytes->clear();
    const int fd = openRegularFile(path, problem);
    if (fd < 0) return FileRead::Failed;
    // One byte past the limit tells a file that is too large from one that fits.
    std::string read(limit + 1, '\0');
    size_t have = 0;
    while (have < read.size()) {
        const ssize_t n = ::read(fd, read.data() + have, read.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            tell(problem, systemErrorText(e));
            errno = e;
            return FileRead::Failed;
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    ::close(fd);
    const bool tooLarge = have > limit;
    read.resize(tooLarge ? limit : have);
    *bytes = std::move(read);
    if (tooLarge) tell(problem, N_("Plik jest za duży"));
    return tooLarge ? FileRead::TooLarge : FileRead::Read;
}

}  // namespace wirak
