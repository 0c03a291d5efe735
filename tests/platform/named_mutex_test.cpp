#include "platform/named_mutex.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace wirak;
namespace fs = std::filesystem;

namespace {

// Every case keeps its lock files in a folder of its own.
class NamedMutexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/wirak-mutex-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root = tmpl;
        ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path lockFile(const std::string& name) { return root / "wirak" / (name + ".lock"); }
    fs::path root;
};

// Another user: nobody, when root can play it.
constexpr uid_t kNobody = 65534;

// The folder the names go to when the runtime folder cannot hold them.
std::string tmpLockDirectory(uid_t uid) {
    return "/tmp/wirak-" + std::to_string(uid);
}

// Reads one byte from a pipe (a child's "ready").
char await(int fd) {
    char c = 0;
    return ::read(fd, &c, 1) == 1 ? c : 0;
}

}  // namespace

TEST_F(NamedMutexTest, ASecondCreateSeesTheNameTakenUntilTheHolderCloses) {
    NamedMutex first, second;
    bool existed = true;
    ASSERT_TRUE(first.create("HalfDuplexRS", existed));
    EXPECT_FALSE(existed);
    EXPECT_TRUE(first.isCreated());
    EXPECT_TRUE(fs::exists(lockFile("HalfDuplexRS")));
    EXPECT_EQ(NamedMutex::lockDirectory(), (root / "wirak").string());

    ASSERT_TRUE(second.create("HalfDuplexRS", existed));
    EXPECT_TRUE(existed);
    EXPECT_FALSE(second.isCreated());
    EXPECT_TRUE(second.close());  // holds nothing, closing is still fine

    EXPECT_TRUE(first.close());
    EXPECT_FALSE(fs::exists(lockFile("HalfDuplexRS")));
    ASSERT_TRUE(second.create("HalfDuplexRS", existed));
    EXPECT_FALSE(existed);
}

TEST_F(NamedMutexTest, AnotherProcessHoldsTheNameAndItsCrashFreesIt) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NamedMutex held;
        bool existed = false;
        const bool ok = held.create("WskaznikMiejscaiSendQue", existed) && !existed;
        const char c = ok ? 'y' : 'n';
        if (::write(ready[1], &c, 1) != 1) ::_exit(2);
        ::pause();  // until killed: a copy that never closes its mutex
        ::_exit(0);
    }
    ASSERT_EQ(await(ready[0]), 'y');

    NamedMutex mine;
    bool existed = false;
    ASSERT_TRUE(mine.create("WskaznikMiejscaiSendQue", existed));
    EXPECT_TRUE(existed);

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(mine.create("WskaznikMiejscaiSendQue", existed));
    EXPECT_FALSE(existed);  // the crashed copy left its file, but not its lock
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(NamedMutexTest, ProcessesRacingForOneNameNeverHoldItTwice) {
    // Three processes take and give up the name as fast as they can; a holder
    // that removes the file at close must never leave a second holder behind
    // (one that locked the removed file while another made a new one).
    struct Shared {
        std::atomic<int> holders;
        std::atomic<int> overlaps;
        std::atomic<int> takes;
    };
    void* mem =
        ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mem, MAP_FAILED);
    auto* shared = new (mem) Shared{};

    auto race = [shared] {
        for (int i = 0; i < 20000; ++i) {
            NamedMutex m;
            bool existed = false;
            if (!m.create("race", existed) || existed) continue;
            if (shared->holders.fetch_add(1) != 0) shared->overlaps.fetch_add(1);
            shared->takes.fetch_add(1);
            std::this_thread::yield();  // hold it a moment, so a second holder would be seen
            shared->holders.fetch_sub(1);
            m.close();
        }
    };
    pid_t children[2];
    for (pid_t& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            race();
            ::_exit(0);
        }
    }
    race();
    for (pid_t child : children) ::waitpid(child, nullptr, 0);
    EXPECT_EQ(shared->overlaps.load(), 0);
    EXPECT_GT(shared->takes.load(), 0);
    ::munmap(mem, sizeof(Shared));
}

TEST_F(NamedMutexTest, WaitIsATimedLockTheOwnerMayRetake) {
    NamedMutex m;
    EXPECT_EQ(m.wait(0), MutexWait::Failed);  // not created yet
    bool existed = false;
    ASSERT_TRUE(m.create("HalfDuplexRS1", existed));

    ASSERT_EQ(m.wait(NamedMutex::kInfinite), MutexWait::Acquired);
    EXPECT_EQ(m.wait(0), MutexWait::Acquired);  // the owner again
    std::thread other([&] {
        EXPECT_EQ(m.wait(20), MutexWait::Timeout);
        EXPECT_FALSE(m.release());  // not the owner: nothing changes
    });
    other.join();
    EXPECT_TRUE(m.release());
    std::thread stillHeld([&] { EXPECT_EQ(m.wait(0), MutexWait::Timeout); });
    stillHeld.join();
    EXPECT_TRUE(m.release());
    EXPECT_FALSE(m.release());

    std::thread takes([&] {
        EXPECT_EQ(m.wait(5000), MutexWait::Acquired);
        EXPECT_TRUE(m.release());
    });
    takes.join();
    m.close();
    EXPECT_EQ(m.wait(0), MutexWait::Failed);
}

TEST_F(NamedMutexTest, AnUnusableRuntimeFolderSendsTheNamesUnderTmpAsWhenItIsNotSet) {
    const bool asRoot = ::geteuid() == 0;
    std::ofstream(root / "file") << "not a folder";
    fs::create_directories(root / "theirs");
    fs::create_directories(root / "ours" / "wirak");
    struct Case {
        const char* what;
        std::string runtime;
    };
    std::vector<Case> cases = {{"missing", (root / "gone").string()},
                               {"a file", (root / "file").string()}};
    if (asRoot) {
        ASSERT_EQ(::chown((root / "theirs").c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown((root / "ours" / "wirak").c_str(), kNobody, kNobody), 0);
        cases.push_back({"another user's", (root / "theirs").string()});
        cases.push_back({"its wirak folder another user's", (root / "ours").string()});
    } else {
        cases.push_back({"another user's", "/"});  // root's
    }

    // A name no other copy of the program on this machine uses.
    const std::string name = "fallback-test-" + std::to_string(::getpid());
    const std::string fallback = tmpLockDirectory(::getuid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
        EXPECT_EQ(NamedMutex::lockDirectory(), fallback);
        NamedMutex m;
        bool existed = true;
        ASSERT_TRUE(m.create(name, existed)) << std::strerror(errno);
        EXPECT_FALSE(existed);
        EXPECT_TRUE(fs::exists(fallback + "/" + name + ".lock"));
        EXPECT_TRUE(m.close());
    }
    EXPECT_FALSE(fs::exists(root / "gone"));  // the runtime folder is the system's to make
    EXPECT_FALSE(fs::exists(root / "theirs" / "wirak"));
}

TEST_F(NamedMutexTest, AFolderUnderTmpThatIsNotTheUsersIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to play a second user";
    // A user of its own, so that no one else's folder under /tmp is touched.
    const uid_t user = 3000000000u + static_cast<uid_t>(::getpid());
    const fs::path folder = tmpLockDirectory(user);
    ASSERT_FALSE(fs::exists(fs::symlink_status(folder))) << folder;
    fs::create_directories(root / "users");
    ASSERT_EQ(::chown((root / "users").c_str(), user, user), 0);

    struct Case {
        const char* what;
        bool link;  // else a folder of root's
    } cases[] = {{"another user's folder", false}, {"a link to the user's own folder", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.link)
            fs::create_directory_symlink(root / "users", folder);
        else
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(3);
            ::unsetenv("XDG_RUNTIME_DIR");
            NamedMutex m;
            bool existed = false;
            if (m.create("WskaznikMiejscaiSendQue", existed)) ::_exit(1);
            ::_exit(errno == EACCES ? 0 : 2);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        fs::remove(folder);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: taken, 2: another failure, 3: no second user";
        EXPECT_TRUE(fs::is_empty(root / "users"));
    }
}
