#include "platform/named_mutex.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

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
