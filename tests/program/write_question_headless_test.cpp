// The write question in `wirak --headless` against a simulated unit answering
// 150 ms late: a `popup confirm` with the question's text that `autoanswer on`
// leaves waiting, "answer no" sends nothing, "answer yes" writes; and
// --no-write-question lets the write go without it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "sim/simulator.h"

namespace fs = std::filesystem;
using namespace wirak;

namespace {

// Each case gets a simulated unit of its own and a temporary directory holding the port link, the
// program's folders, the script and its output. run() hands a script to the real program, and
// writes() then asks the simulator what reached it.
class HeadlessWrites : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/wirak-wqh-XXXXXX";
        // mkdtemp writes the final name into its argument, so the pattern is a writable array and
        // is copied to dir_ only afterwards.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all);
        fs::create_directories(dir_ / "config" / "wirak");
        sim::Options options;
        options.units = {{.number = 5, .variant = 4, .name = "SLUP-7"}};
        options.turnaround = std::chrono::milliseconds(150);
        sim_ = std::make_unique<sim::Simulator>(std::move(options));
        std::string error;
        ASSERT_TRUE(sim_->start(&error)) << error;
        // The link must lie in the directory that run() passes as WIRAK_PORT_DIR, and its number
        // must match --port there.
        ASSERT_TRUE(sim_->linkPort(5, dir_.string(), &error)) << error;
    }
    // The simulator stops before the directory holding its port link is removed. With an
    // error_code, remove_all reports a failure there instead of throwing.
    void TearDown() override {
        sim_->stop();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Runs the headless program on the script; what it printed.
    std::string run(const std::string& script, const std::string& options = {}) {
        // The unnamed stream is destroyed at the end of this statement, so the script is flushed
        // and closed before the shell opens it.
        std::ofstream(dir_ / "script") << script;
        // The assignments stand before the command, so they hold for the child alone. The paths go
        // in unquoted, which works as long as they contain no spaces.
        const std::string command =
            "WIRAK_PORT_DIR=" + dir_.string() + " XDG_RUNTIME_DIR=" + (dir_ / "run").string() +
            " XDG_CONFIG_HOME=" + (dir_ / "config").string() +
            " XDG_STATE_HOME=" + (dir_ / "state").string() +
            " " WIRAK_EXECUTABLE " --headless --port 5 --unit 5 " + options + " < " +
            (dir_ / "script").string() + " > " + (dir_ / "out").string() + " 2>&1";
        // system() returns after the program has ended, so a later writes() sees the complete run.
        // A failed check still lets the output be returned for the message.
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(dir_ / "out");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Counts over the simulator's whole life, so several runs in one case add up.
    size_t writes() const {
        size_t n = 0;
        for (const auto& f : sim_->receivedFrames())
            n += f.outcome == sim::ReceiveOutcome::frame && f.code == 2;
        return n;
    }

    fs::path dir_;
    std::unique_ptr<sim::Simulator> sim_;
};

// The doubled backslashes match a literal backslash and n: the popup's line breaks are printed
// escaped.
constexpr const char* kQuestion =
    "popup confirm \"Zapis do Wiraka\" \"Zapisać do jednostki 5 (SLUP-7)?\\nPrąd I> : 120.0 A → "
    "250.0 A\\nStan rozłącznika ts : 0.06 s → 0.1 s (zapis z rozdzielczością 0.1 s)\"";

}  // namespace

TEST_F(HeadlessWrites, TheQuestionIsAConfirmThatOnlyTheScriptAnswers) {
    // Left unanswered, the question waits until the input ends, which cancels it.
    const std::string unanswered =
        run("wait Wrakl_v01.comm 1 30000\n"
            "autoanswer on\n"
            "set Wrakl_v01.overcurrent 250\n"
            "press Wrakl_v01.writeBank1\n"
            "wait 1500\n");
    EXPECT_NE(unanswered.find(kQuestion), std::string::npos) << unanswered;
    EXPECT_EQ(writes(), 0u) << unanswered;

    // The second press follows no new set, so a second identical question also shows that "answer
    // no" left the entered 250 in place.
    const std::string script =
        "wait Wrakl_v01.comm 1 30000\n"
        "autoanswer on\n"
        "set Wrakl_v01.overcurrent 250\n"
        "press Wrakl_v01.writeBank1\n"
        "answer no\n"
        "wait 1500\n"
        "read Wrakl_v01.overcurrent\n"
        "press Wrakl_v01.writeBank1\n"
        "answer yes\n"
        "wait Wrakl_v01.overcurrent 250.0 30000\n"
        "wait 1500\n";
    const std::string out = run(script);
    size_t first = out.find(kQuestion);
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find(kQuestion, first + 1), std::string::npos) << out;
    EXPECT_NE(out.find("value Wrakl_v01.overcurrent 250.0"), std::string::npos) << out;
    EXPECT_EQ(writes(), 1u) << out;  // the one answered yes
}

TEST_F(HeadlessWrites, WithoutTheQuestionTheWriteGoesAtOnce) {
    const std::string out =
        run("wait Wrakl_v01.comm 1 30000\n"
            "set Wrakl_v01.overcurrent 250\n"
            "press Wrakl_v01.writeBank1\n"
            "wait 1500\n",
            "--no-write-question");
    // Looks for any confirm, not just kQuestion; the script has no answer line that could release
    // one.
    EXPECT_EQ(out.find("popup confirm"), std::string::npos) << out;
    EXPECT_EQ(writes(), 1u) << out;
}
