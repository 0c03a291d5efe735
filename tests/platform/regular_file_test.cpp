// Paths that are no regular file, picked where a file is read or written: a FIFO,
// a device that never ends, a folder. Each is refused at once with a text that
// says what it is, and is left as it was; a regular file is read only up to the
// limit given.

#include "platform/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/atomic_file.h"

using namespace wirak;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Runs `action` on a thread of its own; false when it has not returned within
// the time. A call stuck in open() cannot be ended: its thread is left behind,
// and the test fails instead of hanging.
bool returnsWithin(std::chrono::seconds limit, std::function<void()> action) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([action = std::move(action), done] {
        action();
        done->set_value();
    }).detach();
    return finished.wait_for(limit) == std::future_status::ready;
}

class SpecialFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/wirak-special-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_EQ(::mkfifo(path("kolejka").c_str(), 0644), 0);
        fs::create_directory(path("folder"));
        // A device like /dev/zero of the test's own, so that a save that wrongly
        // replaced it could not harm the system's; without the right to make one,
        // the system's own (which a user without that right cannot replace).
        zero_ = path("zero");
        if (::mknod(zero_.c_str(), S_IFCHR | 0666, ::makedev(1, 5)) != 0) zero_ = "/dev/zero";
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (fs::path(dir_) / name).string(); }

    struct Special {
        std::string path;
        const char* text;
        fs::file_type type;
    };
    std::vector<Special> specials() const {
        return {{path("kolejka"), "To kolejka FIFO, a nie zwykły plik", fs::file_type::fifo},
                {zero_, "To urządzenie, a nie zwykły plik", fs::file_type::character},
                {path("folder"), "To folder, a nie zwykły plik", fs::file_type::directory}};
    }

    std::string dir_;
    std::string zero_;
};

}  // namespace

TEST_F(SpecialFiles, EachIsRefusedAtOnceForReadingAndForEveryKindOfSave) {
    using Save = std::function<bool(const std::string&, std::string*)>;
    const struct {
        const char* what;
        Save save;
    } saves[] = {
        {"write",
         [](const std::string& p, std::string* e) { return writeFileAtomically(p, "x", e); }},
        {"append",
         [](const std::string& p, std::string* e) { return appendFileAtomically(p, "x", e); }},
        {"pair header",
         [this](const std::string& p, std::string* e) {
             return writeFilePairAtomically(p, "cfg", path("para.dat"), "dat", e);
         }},
        {"pair data",
         [this](const std::string& p, std::string* e) {
             return writeFilePairAtomically(path("para.cfg"), "cfg", p, "dat", e);
         }},
    };
    for (const Special& s : specials()) {
        SCOPED_TRACE(s.path);
        FileRead read = FileRead::Read;
        std::string bytes, problem;
        ASSERT_TRUE(returnsWithin(10s, [&] {
            read = readRegularFile(s.path, 1 << 20, &bytes, &problem);
        })) << "the read hangs";
        EXPECT_EQ(read, FileRead::Failed);
        EXPECT_EQ(problem, s.text);
        EXPECT_TRUE(bytes.empty());

        for (const auto& save : saves) {
            SCOPED_TRACE(save.what);
            bool saved = true;
            std::string error;
            ASSERT_TRUE(returnsWithin(10s, [&] { saved = save.save(s.path, &error); }))
                << "the save hangs";
            EXPECT_FALSE(saved);
            EXPECT_EQ(error, s.path + ": " + s.text);
            EXPECT_EQ(fs::status(s.path).type(), s.type) << "the path is left as it was";
            EXPECT_FALSE(fs::exists(path("para.cfg")) || fs::exists(path("para.dat")))
                << "no part of a pair is written";
        }
    }
    EXPECT_TRUE(fs::is_empty(path("folder")));
    // Nothing else is left in the folder: no temporary of a refused save.
    const auto entries = std::distance(fs::directory_iterator(dir_), fs::directory_iterator());
    EXPECT_EQ(entries, zero_ == path("zero") ? 3 : 2);
}

TEST_F(SpecialFiles, ARegularFileIsReadUpToTheLimitAndAMissingOneGivesItsReason) {
    std::ofstream(path("plik"), std::ios::binary) << std::string(1000, 'a');
    struct Case {
        size_t limit;
        FileRead read;
        size_t size;
    } cases[] = {
        {1000, FileRead::Read, 1000}, {2000, FileRead::Read, 1000}, {999, FileRead::TooLarge, 999}};
    for (const Case& c : cases) {
        std::string bytes, problem;
        EXPECT_EQ(readRegularFile(path("plik"), c.limit, &bytes, &problem), c.read) << c.limit;
        EXPECT_EQ(bytes, std::string(c.size, 'a')) << c.limit;
    }
    std::string bytes, problem;
    EXPECT_EQ(readRegularFile(path("brak"), 10, &bytes, &problem), FileRead::Failed);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(problem, "No such file or directory");
    // The descriptor of a regular file blocks again, as an ordinary open's would.
    const int fd = openRegularFile(path("plik"), nullptr);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    ::close(fd);
}
