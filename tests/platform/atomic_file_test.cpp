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
            // Saves until the kill: whether one of them failed does not matter here.
            for (int i = 0;; ++i) (void)writeFileAtomically(file, i % 2 ? a : b, nullptr);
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

// The pair of a header and its data (a COMTRADE .cfg and .dat) replaced again and
// again, as ASCII and as BINARY, by a process killed at random moments: whatever
// header stands, it stands beside the data it was written with.
TEST_F(AtomicFile, APairKilledAtAnyMomentNeverLeavesAHeaderBesideForeignData) {
    const std::string cfg = path("zapis.cfg"), dat = path("zapis.dat");
    // Large data, so that most kills land inside a save; the header names its data.
    const std::string ascii(1 << 20, 'A'), binary(1 << 20, 'B');
    const auto headerOf = [](const std::string& data) {
        return "ASCII or BINARY: " + data.substr(0, 1);
    };
    ASSERT_TRUE(writeFilePairAtomically(cfg, headerOf(ascii), dat, ascii));

    std::mt19937 random(26);
    int withoutHeader = 0;  // kills between the data's rename and the header's
    for (int round = 0; round < 150; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) {
                const std::string& data = i % 2 ? ascii : binary;
                (void)writeFilePairAtomically(cfg, headerOf(data), dat,
                                              data);  // saves until the kill
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        const std::string data = contents(dat);
        ASSERT_TRUE(data == ascii || data == binary) << "round " << round;
        if (!fs::exists(cfg)) {
            ++withoutHeader;
            continue;  // the next save writes the pair whole again
        }
        ASSERT_EQ(contents(cfg), headerOf(data)) << "round " << round;
    }
    std::printf("pair kills: 150, left without a header: %d\n", withoutHeader);
    // The killed saves' temporaries are gone once a save has run in the folder.
    ASSERT_TRUE(writeFilePairAtomically(cfg, headerOf(ascii), dat, ascii));
    EXPECT_EQ(entries(), (std::vector<std::string>{"zapis.cfg", "zapis.dat"}));
}

// A header that cannot be written, whether refused at once or cut short by a full
// disk, leaves the old pair as it was and no new data behind.
TEST_F(AtomicFile, AHeaderThatCannotBeWrittenLeavesTheOldPairAndNoNewData) {
    const std::string cfg = path("zapis.cfg"), dat = path("zapis.dat");
    ASSERT_TRUE(writeFilePairAtomically(cfg, "old header", dat, "old data"));
    // The disk takes no more than 1000 bytes per file: the data fit, the header not.
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool written =
        writeFilePairAtomically(cfg, std::string(5000, 'h'), dat, "new data", &error);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_FALSE(written);
    EXPECT_NE(error.find(cfg), std::string::npos) << error;
    EXPECT_EQ(contents(cfg), "old header");
    EXPECT_EQ(contents(dat), "old data");
    EXPECT_EQ(entries(), (std::vector<std::string>{"zapis.cfg", "zapis.dat"}));

    // A header whose name is a folder: refused, and the data are not touched either.
    const std::string folder = path("folder.cfg");
    fs::create_directory(folder);
    int code = 0;
    EXPECT_FALSE(
        writeFilePairAtomically(folder, "header", path("folder.dat"), "data", &error, &code));
    EXPECT_EQ(code, EISDIR);
    EXPECT_NE(error.find(folder), std::string::npos) << error;
    EXPECT_EQ(entries(), (std::vector<std::string>{"folder.cfg", "zapis.cfg", "zapis.dat"}));
}

// Temporaries that killed saves left are removed by the next save into the folder,
// but only those of a process that has ended: another copy's save in progress keeps its own.
TEST_F(AtomicFile, TheNextSaveRemovesOnlyTheTemporariesOfEndedProcesses) {
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const pid_t running = ::fork();  // a second copy in the middle of its save
    ASSERT_GE(running, 0);
    if (running == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string dead = ".Slup12.nst.tmp" + std::to_string(ended) + ".3";
    const std::string alive = ".Slup12.nst.tmp" + std::to_string(running) + ".0";
    const std::string deadOther = ".061112.zdn.tmp" + std::to_string(ended) + ".7";
    // Names that only look like temporaries, and the operator's own files.
    const std::vector<std::string> kept{".tmp" + std::to_string(ended) + ".1", "notatki.tmp12.1",
                                        "Slup12.nst.tmp" + std::to_string(ended) + ".1"};
    for (const std::string& name : {dead, alive, deadOther}) std::ofstream(path(name)) << "part";
    for (const std::string& name : kept) std::ofstream(path(name)) << "mine";

    ASSERT_TRUE(writeFileAtomically(path("zapis.csv"), "new", nullptr));
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);

    std::vector<std::string> expected = kept;
    expected.push_back(alive);
    expected.push_back("zapis.csv");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(), expected);
}
