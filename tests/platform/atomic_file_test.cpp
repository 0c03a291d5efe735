// Files replaced and appended in one step: the contents after a write and after
// appends, what is kept of the old file, and what a failure leaves behind.

#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace wirak;
namespace fs = std::filesystem;

namespace {

class AtomicFile : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/wirak-atomic-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (fs::path(dir_) / name).string(); }
    static std::string contents(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Every entry of the folder, so that a temporary file left behind shows.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir_;
};

}  // namespace

TEST_F(AtomicFile, AppendsGoToTheEndAndAWriteReplacesTheWhole) {
    const std::string f = path("061112.zdn");
    std::string error;
    ASSERT_TRUE(appendFileAtomically(f, "block 1\r\n", &error)) << error;  // a new file
    ASSERT_TRUE(appendFileAtomically(f, "block 2\r\n", &error)) << error;
    EXPECT_EQ(contents(f), "block 1\r\nblock 2\r\n");

    ASSERT_TRUE(writeFileAtomically(f, std::string("\0\xff", 2), &error)) << error;
    EXPECT_EQ(contents(f), std::string("\0\xff", 2));
    EXPECT_EQ(entries(), std::vector<std::string>{"061112.zdn"});
}

TEST_F(AtomicFile, AnExistingFileKeepsItsPermissionsAndALinkStaysALink) {
    const std::string f = path("zdarzenia.zdn");
    const std::string link = path("ostatni.zdn");
    ASSERT_TRUE(writeFileAtomically(f, "old\n", nullptr));
    ASSERT_EQ(::chmod(f.c_str(), 0640), 0);
    fs::create_symlink(f, link);

    ASSERT_TRUE(appendFileAtomically(link, "new\n", nullptr));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(contents(f), "old\nnew\n");
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(AtomicFile, AnAppendCutShortLeavesTheFileAsItWasAndNothingBeside) {
    const std::string f = path("zdarzenia.zdn");
    const std::string old(1000, 'x');
    ASSERT_TRUE(writeFileAtomically(f, old, nullptr));

    // The disk takes no more than 1500 bytes per file: the new block is cut
    // short halfway, as on a full disk.
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 1500;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool appended = appendFileAtomically(f, std::string(100000, 'y'), &error);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);

    EXPECT_FALSE(appended);
    EXPECT_NE(error.find("zdarzenia.zdn"), std::string::npos) << error;
    EXPECT_EQ(contents(f), old);
    EXPECT_EQ(entries(), std::vector<std::string>{"zdarzenia.zdn"});
}

TEST_F(AtomicFile, APathThatCannotBeWrittenIsRefusedWithItsReason) {
    fs::create_directory(path("folder.zdn"));
    struct Case {
        std::string path;
        int code;
    } cases[] = {{path("missing/061112.zdn"), ENOENT}, {path("folder.zdn"), EISDIR}};
    for (const Case& c : cases) {
        for (const bool append : {true, false}) {
            std::string error;
            int code = 0;
            EXPECT_FALSE(append ? appendFileAtomically(c.path, "block\n", &error, &code)
                                : writeFileAtomically(c.path, "block\n", &error, &code))
                << c.path;
            EXPECT_NE(error.find(c.path), std::string::npos) << error;
            EXPECT_EQ(code, c.code) << c.path;
        }
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"folder.zdn"});
    EXPECT_TRUE(fs::is_empty(path("folder.zdn")));
}

TEST_F(AtomicFile, AFolderThatCannotBeWrittenIsReportedAndLeavesNoFile) {
    ASSERT_TRUE(writeFileAtomically(path("plik"), "not a folder", nullptr));
    const std::string readOnly = path("tylko-odczyt");
    fs::create_directory(readOnly);
    ::chmod(readOnly.c_str(), 0555);
    // Root writes into any folder whose mode forbids it; sysfs refuses even root.
    const std::string unwritable = ::geteuid() == 0 ? "/sys" : readOnly;
    for (const std::string& target :
         {path("brak/Slup12.nst"), path("plik/Slup12.nst"), unwritable + "/Slup12.nst"}) {
        std::string error;
        EXPECT_FALSE(writeFileAtomically(target, "new settings", &error)) << target;
        EXPECT_FALSE(error.empty()) << target;
        EXPECT_FALSE(fs::exists(target)) << target;
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"plik", "tylko-odczyt"}));
    EXPECT_TRUE(fs::is_empty(readOnly));
    ::chmod(readOnly.c_str(), 0755);
}

// A save killed at any moment leaves the old content or the new one, whole. The
// contents are large so that most kills land inside a save.
TEST_F(AtomicFile, ASaveKilledAtAnyMomentLeavesTheOldOrTheNewContentWhole) {
    const std::string file = path("Slup12.nst");
    const std::string a(2 << 20, 'A'), b(2 << 20, 'B');
    ASSERT_TRUE(writeFileAtomically(file, a, nullptr));

    std::mt19937 random(12);
    int interrupted = 0;  // kills that left a temporary: they landed inside a save
    for (int round = 0; round < 500 && interrupted < 5; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) writeFileAtomically(file, i % 2 ? a : b, nullptr);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        const std::string now = contents(file);
        ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
        for (const std::string& name : entries()) {
            if (name == "Slup12.nst") continue;
            ++interrupted;
            fs::remove(path(name));
        }
    }
    EXPECT_GE(interrupted, 1);
}
