// The Windows side of the platform: named mutexes of the system, files replaced
// in one step, the port directory of ports.ini, the code page of the system.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/cp1250.h"
#include "platform/named_mutex.h"
#include "platform/pollable_event.h"
#include "platform/port_directory.h"
#include "platform/process.h"
#include "platform/regular_file.h"

using namespace wirak;
namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder of its own and helpers to name, read and count the files in it.
// The aliases further down reuse it under other suite names, and test bodies also reach dir_
// directly.
class TempFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps runs at the same time apart, the test name the tests of one run.
        // Windows gives ids out again, so the folder may still hold files of an ended run and is
        // cleared before it is made.
        dir_ = fs::temp_directory_path() /
               ("wirak-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        // A read-only attribute can stop Windows from deleting a file, and one test sets it on
        // purpose, so it is cleared first. The error code keeps a missing folder from throwing
        // here.
        for (const auto& e : fs::recursive_directory_iterator(dir_, ec))
            SetFileAttributesW(e.path().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Binary mode keeps line ends and bytes such as 0x1A as they are, so comparisons are exact. A
    // file that cannot be opened reads as an empty string.
    static std::string contents(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Counts what lies directly in the folder, dot-named temporaries included, so a leftover of a
    // save shows up as one entry too many.
    size_t entries() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
    }
    fs::path dir_;
};

using AtomicFileWin = TempFolder;

TEST_F(AtomicFileWin, WritesAppendsAndPairsLeaveOnlyTheirFiles) {
    const std::string f = path("zdarzenia.zdn");
    ASSERT_TRUE(writeFileAtomically(f, "abc"));
    // The length is given because the data begins with a zero byte, which would otherwise end the
    // literal at once. Three bytes and two more make the five expected below.
    ASSERT_TRUE(appendFileAtomically(f, std::string("\0\xff", 2)));
    EXPECT_EQ(contents(f), std::string("abc\0\xff", 5));
    ASSERT_TRUE(writeFileAtomically(f, "new"));
    EXPECT_EQ(contents(f), "new");

    const std::string cfg = path("rec.cfg"), dat = path("rec.dat");
    // The first call creates both files, the second has to replace both, so the two always come
    // from the same save.
    ASSERT_TRUE(writeFilePairAtomically(cfg, "header 1", dat, "data 1"));
    ASSERT_TRUE(writeFilePairAtomically(cfg, "header 2", dat, "data 2"));
    EXPECT_EQ(contents(cfg), "header 2");
    EXPECT_EQ(contents(dat), "data 2");
    EXPECT_EQ(entries(), 3u);  // no temporary stays behind
}

TEST_F(AtomicFileWin, AReadOnlyFileAndAFolderAreRefusedAndLeftAsTheyWere) {
    const std::string f = path("nastawy.nst");
    ASSERT_TRUE(writeFileAtomically(f, "old"));
    ASSERT_TRUE(SetFileAttributesW(fs::path(f).wstring().c_str(), FILE_ATTRIBUTE_READONLY));
    std::string error;
    int code = 0;
    // A refusal is told three ways: the result, an errno value in code and a message that names
    // the file.
    EXPECT_FALSE(writeFileAtomically(f, "new", &error, &code));
    EXPECT_EQ(code, EACCES);
    EXPECT_NE(error.find("nastawy.nst"), std::string::npos) << error;
    EXPECT_EQ(contents(f), "old");

    fs::create_directory(path("folder.nst"));
    EXPECT_FALSE(writeFileAtomically(path("folder.nst"), "x", &error, &code));
    EXPECT_EQ(code, EISDIR);
    // The old file and the folder are the two entries, so neither refused save left a temporary
    // behind.
    EXPECT_EQ(entries(), 2u);
}

TEST_F(AtomicFileWin, ATemporaryOfAnEndedSaveIsRemovedAndOneOfARunningCopyKept) {
    // The id of a process that has ended: one the system is unlikely to give out.
    const std::string stale = path(".zdarzenia.zdn.tmp999999.0");
    // Temporaries are named by a dot, the target's name, ".tmp", the id of the process that writes
    // and a further number. The id lets a later save tell a leftover from a file still in use.
    const std::string running =
        path(".zdarzenia.zdn.tmp" + std::to_string(GetCurrentProcessId() + 0) + ".77");
    // The unnamed stream closes at the end of the statement, so no open handle stands in the way
    // when the save deletes the file.
    std::ofstream(stale) << "half";
    ASSERT_TRUE(writeFileAtomically(path("zdarzenia.zdn"), "whole"));
    EXPECT_FALSE(fs::exists(stale));
    // This very process runs: its own temporary name is not touched by the sweep.
    std::ofstream(running) << "mine";
    ASSERT_TRUE(writeFileAtomically(path("zdarzenia.zdn"), "again"));
    EXPECT_TRUE(fs::exists(running));
}

using RegularFileWin = TempFolder;

TEST_F(RegularFileWin, AFileIsReadAndAFolderADeviceAndAMissingPathAreNot) {
    std::ofstream(path("plik.hex")) << "0123456789";
    std::string bytes, problem;
    EXPECT_EQ(readRegularFile(path("plik.hex"), 100, &bytes, &problem), FileRead::Read);
    EXPECT_EQ(bytes, "0123456789");
    // Ten bytes against a limit of four: the result says too large, and the first four bytes are
    // still handed over.
    EXPECT_EQ(readRegularFile(path("plik.hex"), 4, &bytes, &problem), FileRead::TooLarge);
    EXPECT_EQ(bytes, "0123");

    struct Case {
        std::string path;
        // The errno value openRegularFile must leave. NUL is a device name Windows knows in any
        // folder, so it gives EINVAL rather than ENOENT.
        int error;
    } cases[] = {{dir_.string(), EISDIR}, {"NUL", EINVAL}, {path("brak.hex"), ENOENT}};
    for (const Case& c : cases) {
        // Cleared so that a value left by the case before cannot pass for this one's.
        errno = 0;
        EXPECT_EQ(openRegularFile(c.path, &problem), -1) << c.path;
        EXPECT_EQ(errno, c.error) << c.path << ": " << problem;
        EXPECT_FALSE(problem.empty());
    }
}

TEST(NamedMutexWin, ANameIsHeldOnceAndItsOwnerMayTakeItAgain) {
    // Other processes see the same named mutexes, so the process id keeps two test runs from
    // meeting on one name.
    const std::string name = "wirak-test-" + std::to_string(GetCurrentProcessId());
    NamedMutex first, second;
    // Starts as the opposite of what is expected, so the check proves that create wrote it.
    bool existed = true;
    ASSERT_TRUE(first.create(name, existed));
    EXPECT_FALSE(existed);
    // For a name already in use the call itself succeeds and reports existed, but second is left
    // without a mutex.
    ASSERT_TRUE(second.create(name, existed));
    EXPECT_TRUE(existed);
    EXPECT_FALSE(second.isCreated());

    EXPECT_EQ(first.wait(0), MutexWait::Acquired);
    EXPECT_EQ(first.wait(0), MutexWait::Acquired);  // the owner again
    // Ownership belongs to a thread, not to the object: the main thread would simply acquire the
    // mutex once more, so only another thread can see the timeout and the refused release.
    std::thread([&] {
        EXPECT_EQ(first.wait(50), MutexWait::Timeout);
        EXPECT_FALSE(first.release());  // not the owner
    }).join();
    // Each successful wait needs its own release. Two were made above, so the third call fails.
    EXPECT_TRUE(first.release());
    EXPECT_TRUE(first.release());
    EXPECT_FALSE(first.release());  // nothing held any more
    // Shows that the mutex is really free after the two releases. The thread releases it before it
    // ends, since Windows treats a mutex whose owner has ended as abandoned.
    std::thread([&] {
        EXPECT_EQ(first.wait(1000), MutexWait::Acquired);
        EXPECT_TRUE(first.release());
    }).join();

    ASSERT_TRUE(first.close());
    // Windows drops the name with its last handle, so existed being false also shows that second
    // kept no handle from its refused create.
    ASSERT_TRUE(second.create(name, existed));  // given up: free again
    EXPECT_FALSE(existed);
    EXPECT_EQ(NamedMutex().wait(0), MutexWait::Failed);
}

TEST(PollableEventWin, ItsSystemEventFollowsTheEvent) {
    PollableEvent e;
    ASSERT_TRUE(e.open());
    HANDLE h = static_cast<HANDLE>(e.handle());
    // A timeout of zero only asks for the state and does not block.
    EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    e.set();
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);  // manual reset: stays set
    EXPECT_TRUE(e.isSet());
    e.reset();
    EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(e.isSet());
}

using DesktopOpenerWin = TempFolder;

// ShellExecuteW says at once that nothing opens a file: no thread reports later.
TEST_F(DesktopOpenerWin, AFileNothingOpensIsRefusedAtOnce) {
    const std::string file = path("zdarzenia \"Słup 12\".wirak-none");
    std::ofstream(fs::path(file)) << "x";
    bool told = false;
    // The refusal comes through the result alone; the callback must not run as well.
    EXPECT_FALSE(openWithDesktop(file, [&] { told = true; }));
    EXPECT_FALSE(told);
}

using PortDirectoryWin = TempFolder;

TEST_F(PortDirectoryWin, AComNumberIsItsDeviceAndPortsIniGivesNetworkPorts) {
    // Points the port directory at the test's folder, so that ports.ini is read from there and not
    // from the user's own.
    SetEnvironmentVariableW(L"WIRAK_PORT_DIR", dir_.wstring().c_str());
    std::ofstream(path("ports.ini")) << "; ports of the laptop\n"
                                        "com7=rfc2217://10.0.0.5:4001\r\n"
                                        "  COM100 = rfc2217://[::1]:2217  \n"
                                        "com8=/dev/ttyS0\n"
                                        "com0=rfc2217://x:1\n";
    EXPECT_EQ(portDevicePath(5), "\\\\.\\COM5");
    EXPECT_EQ(portDevicePath(12), "\\\\.\\COM12");
    EXPECT_EQ(portDevicePath(0), "");
    EXPECT_EQ(portNetworkAddress(7), "rfc2217://10.0.0.5:4001");
    EXPECT_EQ(portNetworkAddress(100), "rfc2217://[::1]:2217");
    // The com8 line names a local device, not an rfc2217 address, so it counts for no network
    // port, just like a number the file does not mention.
    EXPECT_EQ(portNetworkAddress(8), "");
    EXPECT_EQ(portNetworkAddress(5), "");
    // The command line's address takes the first number that ports.ini leaves free.
    EXPECT_EQ(assignNetworkPort("rfc2217://host:1"), 101);
    EXPECT_EQ(portNetworkAddress(101), "rfc2217://host:1");
    EXPECT_EQ(windowsDeviceName(5), "COM5");
    EXPECT_EQ(windowsDeviceName(12), "\\\\.\\COM12");
    // A null value deletes the variable, which belongs to the whole process and would otherwise
    // reach later tests. The checks above are all EXPECT, so a failed one still gets here.
    SetEnvironmentVariableW(L"WIRAK_PORT_DIR", nullptr);
}

TEST(Cp1250Win, PolishLettersGoBothWaysAndWhatTheCodePageLacksIsAQuestionMark) {
    const std::string polish = "Zażółć gęślą jaźń ŁÓDŹ";
    const std::string bytes = utf8ToCp1250(polish);
    // The text is 34 bytes in UTF-8, as twelve of its letters take two bytes each.
    EXPECT_EQ(bytes.size(), 22u);                            // one byte a character
    EXPECT_EQ(static_cast<unsigned char>(bytes[2]), 0xBFu);  // ż
    EXPECT_EQ(cp1250ToUtf8(bytes), polish);
    // The euro sign has a place in the code page, 0x80. The Chinese character takes three bytes in
    // UTF-8 but becomes a single question mark.
    EXPECT_EQ(utf8ToCp1250("€ and 中"), "\x80 and ?");
    // 0x81 and 0x98 stand for no character in this code page. The literal is split because b is a
    // hex digit and would be read as part of the escape.
    EXPECT_EQ(cp1250ToUtf8(std::string("a\x81"
                                       "b\x98",
                                       4)),
              "a?b?");
    EXPECT_EQ(utf8ToCp1250(""), "");
}

}  // namespace
