// Files replaced in one step: the new content or, when the write fails, the old
// one, and never a temporary left behind.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"

using namespace wirak;

namespace {

class AtomicFile : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/wirak-atomic-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    size_t entries() {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_)) ++n;
        return n;
    }

    std::string dir_;
};

}  // namespace

TEST_F(AtomicFile, WritesANewFileAndReplacesAnOldOneWhole) {
    const std::string path = dir_ + "/zapis.rkt";
    ASSERT_TRUE(writeFileAtomically(path, std::string(5000, 'a')));
    EXPECT_EQ(read(path), std::string(5000, 'a'));
    ASSERT_TRUE(writeFileAtomically(path, "krótszy\r\n"));
    EXPECT_EQ(read(path), "krótszy\r\n");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFile, AFailedWriteLeavesTheOldContentAndSaysWhy) {
    // The target is a folder with something in it: the rename over it fails.
    const std::string target = dir_ + "/folder";
    std::filesystem::create_directory(target);
    std::ofstream(target + "/inside") << "stare";
    std::string error;
    int code = 0;
    EXPECT_FALSE(writeFileAtomically(target, "nowe", &error, &code));
    EXPECT_NE(code, 0);
    EXPECT_NE(error.find(target), std::string::npos);
    EXPECT_EQ(read(target + "/inside"), "stare");
    EXPECT_EQ(entries(), 1u);  // no temporary left

    // A folder that does not exist: nothing can be created there.
    const std::string nowhere = dir_ + "/brak/zapis.rkt";
    EXPECT_FALSE(writeFileAtomically(nowhere, "nowe", &error, &code));
    EXPECT_EQ(code, ENOENT);
}
