#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace wirak {

namespace {

// A folder that belongs to this user. lstat, not stat: a link planted in a
// shared folder such as /tmp must not lead our names somewhere else.
bool isOurFolder(const std::string& dir) {
    struct stat st {};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// $XDG_RUNTIME_DIR/wirak when the runtime folder can hold our names: it is a
// folder of this user (a link to one is fine: the variable is the user's own),
// and its wirak folder is missing or ours too. Missing, a file, or another
// user's (a shell that switched users keeps the first user's variable) it
// cannot, and the names go under /tmp as when the variable is not set.
bool runtimeLockDirectory(std::string& dir) {
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    if (!run || !*run) return false;
    struct stat st {};
    if (::stat(run, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    dir = std::string(run) + "/wirak";
    return ::lstat(dir.c_str(), &st) != 0 || isOurFolder(dir);
}

// Makes the lock folder when it is missing. A folder that is not ours (someone
// else made /tmp/wirak-<uid> first, or put a link there) is refused, so no other
// user can take or free our names.
bool ensureLockDirectory(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (!isOurFolder(dir)) {
        errno = EACCES;
        return false;
    }
    return true;
}

// Whether fd is still the file at path: the copy that held the name before us
// may have removed the file between our open and our lock, and a lock on a
// removed file names nothing.
bool stillThePathsFile(int fd, const std::string& path) {
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) != 0) return false;
    if (::stat(path.c_str(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

NamedMutex::~NamedMutex() {
    close();
}

std::string NamedMutex::lockDirectory() {
    if (std::string dir; runtimeLockDirectory(dir)) return dir;
    return "/tmp/wirak-" + std::to_string(::getuid());
}

bool NamedMutex::create(const std::string& name, bool& alreadyExisted) {
    alreadyExisted = false;
    if (isCreated()) close();
    const std::string dir = lockDirectory();
    if (!ensureLockDirectory(dir)) return false;
    const std::string path = dir + "/" + name + ".lock";

    for (;;) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int e = errno;
            ::close(fd);
            if (e == EWOULDBLOCK) {
                alreadyExisted = true;  // another copy (or another create here) holds it
                name_ = name;
                return true;
            }
            errno = e;
            return false;
        }
        if (stillThePathsFile(fd, path)) {
            name_ = name;
            path_ = path;
            fd_ = fd;
            return true;
        }
        ::close(fd);  // we locked a file its last holder had removed: start again
    }
}

bool NamedMutex::close() {
    const int fd = fd_.exchange(-1);
    if (fd < 0) return true;
    // Remove the file while still holding it, so that whoever opens the name next
    // makes a fresh file rather than sharing ours.
    bool ok = ::unlink(path_.c_str()) == 0 || errno == ENOENT;
    const int unlinkErrno = errno;
    if (::close(fd) != 0)
        ok = false;
    else if (!ok)
        errno = unlinkErrno;
    path_.clear();
    return ok;
}

bool NamedMutex::isCreated() const {
    return fd_ >= 0;
}

MutexWait NamedMutex::wait(uint32_t timeoutMs) {
    if (!isCreated()) return MutexWait::Failed;
    const auto me = std::this_thread::get_id();
    std::unique_lock lock(mutex_);
    auto freeForMe = [&] { return depth_ == 0 || owner_ == me; };
    if (timeoutMs == kInfinite) {
        freed_.wait(lock, freeForMe);
    } else if (!freed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), freeForMe)) {
        return MutexWait::Timeout;
    }
    owner_ = me;
    ++depth_;
    return MutexWait::Acquired;
}

bool NamedMutex::release() {
    std::lock_guard lock(mutex_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return false;
    if (--depth_ == 0) {
        owner_ = std::thread::id();
        freed_.notify_one();
    }
    return true;
}

}  // namespace wirak
