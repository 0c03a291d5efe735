// The shell's pause of every reader: what a task that needs the line alone
// (a device search) takes from the features and gives back.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>

#include "contract/feature.h"

using namespace wirak;

namespace {

// Three readers, one running, one off, one that stays off after a pause, and
// a feature without a reader.
struct Readers {
    std::atomic<uint32_t> running{0}, off{1}, staysOff{0};
    int resumed[3] = {0, 0, 0};
    FeatureModule a, b, c, none;
    Readers() {
        a.pollingStopped = &running;
        a.resume = [this] { ++resumed[0]; };
        b.pollingStopped = &off;
        b.resume = [this] { ++resumed[1]; };
        c.pollingStopped = &staysOff;
        c.resume = [this] { ++resumed[2]; };
        c.staysStoppedAfterPause = true;
    }
};

class FakeShell final : public ShellContext {
  public:
    explicit FakeShell(Readers& r) : list_{&r.a, &r.none, &r.b, &r.c} {}
    bool pollTimer = true;
    int mainPanel() const override { return -1; }
    void setPollTimer(bool enabled) override { pollTimer = enabled; }
    void setPollInterval(double) override {}
    void selectUnit(int) override {}
    std::span<const FeatureModule* const> features() const override { return list_; }

  private:
    std::array<const FeatureModule*, 4> list_;
};

}  // namespace

TEST(ReaderPause, StopsEveryReaderAndThePollThenGivesBackWhatRanAndResumesIt) {
    Readers r;
    FakeShell s(r);
    const PausedReaders paused = s.pauseReaders();
    EXPECT_FALSE(s.pollTimer);
    EXPECT_EQ(r.running.load(), 1u);
    EXPECT_EQ(r.off.load(), 1u);
    EXPECT_EQ(r.staysOff.load(), 1u);
    EXPECT_EQ(r.resumed[0] + r.resumed[1] + r.resumed[2], 0);

    // A flag changed while the line was taken is put back as the pause found it.
    r.off = 0;
    s.restoreReaders(paused);
    EXPECT_EQ(r.running.load(), 0u);
    EXPECT_EQ(r.resumed[0], 1) << "a reader that runs again is told so";
    EXPECT_EQ(r.off.load(), 1u);
    EXPECT_EQ(r.resumed[1], 0);
    EXPECT_EQ(r.staysOff.load(), 1u) << "it stays stopped although it ran";
    EXPECT_EQ(r.resumed[2], 0);
    EXPECT_FALSE(s.pollTimer) << "the owner turns the poll on again";
}
