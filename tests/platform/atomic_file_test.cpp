#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>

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
    void TearDown() override {
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    static std::string contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Every name in a folder, temporaries included.
    static std::set<std::string> names(const std::string& folder) {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename());
        return out;
    }
    static unsigned mode(const std::string& file) {
        struct stat st {};
        ::stat(file.c_str(), &st);
        return st.st_mode & 0777;
    }

    std::string dir_;
};

}  // namespace

TEST_F(AtomicFile, ANewFileAndAReplacedOneHoldExactlyTheBytesAndKeepTheirPermissions) {
    const mode_t previous = ::umask(022);
    const std::string file = path("Slup12.nst");
    const std::string first("\x00\x01\xff binary\n", 11);
    std::string error;
    ASSERT_TRUE(writeFileAtomically(file, first, &error)) << error;
    EXPECT_EQ(contents(file), first);
    EXPECT_EQ(mode(file), 0644u);

    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(writeFileAtomically(file, "second", &error)) << error;
    EXPECT_EQ(contents(file), "second");
    EXPECT_EQ(mode(file), 0640u);  // the operator's choice stays
    EXPECT_EQ(names(dir_), std::set<std::string>{"Slup12.nst"});
    ::umask(previous);
}

TEST_F(AtomicFile, AFolderThatCannotBeWrittenIsReportedAndLeavesNoFile) {
    ASSERT_TRUE(writeFileAtomically(path("plik"), "not a folder", nullptr));
    const std::string readOnly = path("tylko-odczyt");
    fs::create_directory(readOnly);
    ::chmod(readOnly.c_str(), 0555);
    // Root writes into any folder whose mode forbids it; sysfs refuses even root.
    const std::string unwritable = ::geteuid() == 0 ? "/sys" : readOnly;

    struct Case {
        const char* what;
        std::string target;
    } cases[] = {
        {"missing folder", path("brak/Slup12.nst")},
        {"a file where the folder should be", path("plik/Slup12.nst")},
        {"folder without write permission", unwritable + "/Slup12.nst"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(writeFileAtomically(c.target, "new settings", &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_FALSE(fs::exists(c.target)) << c.what;
    }
    EXPECT_EQ(names(dir_), (std::set<std::string>{"plik", "tylko-odczyt"}));
    EXPECT_TRUE(names(readOnly).empty());
}

TEST_F(AtomicFile, AFullDiskLeavesTheOldFileAndNoTemporary) {
    const std::string file = path("Slup12.nst");
    ASSERT_TRUE(writeFileAtomically(file, "old settings", nullptr));

    // A file-size limit makes the device "full" after 100 bytes for this process.
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    small.rlim_cur = 100;
    auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool saved500 = writeFileAtomically(file, std::string(500, 'N'), &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved500);
    EXPECT_EQ(error, std::strerror(EFBIG));
    EXPECT_EQ(contents(file), "old settings");
    EXPECT_EQ(names(dir_), std::set<std::string>{"Slup12.nst"});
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
        for (const std::string& name : names(dir_)) {
            if (name == "Slup12.nst") continue;
            ++interrupted;
            fs::remove(path(name));
        }
    }
    EXPECT_GE(interrupted, 1);
}
