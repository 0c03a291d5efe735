// The radio search's judgement of a probe by the bytes heard, and the learning
// of the line's level, on scripted series of bytes-heard values.

#include <gtest/gtest.h>

#include "search/radio_level.h"

using namespace wirak;

namespace {

struct Probe {
    int number;
    uint32_t heard;
    ProbeVerdict verdict;
    int32_t level;  // ReferenceLevel after it
};

void run(RadioLevel& level, const std::vector<Probe>& probes) {
    for (size_t i = 0; i < probes.size(); ++i) {
        const Probe& p = probes[i];
        const ProbeJudgement j = judgeProbe(level, p.heard, static_cast<uint8_t>(p.number));
        EXPECT_EQ(j.verdict, p.verdict) << "probe " << i;
        EXPECT_FALSE(j.abort) << "probe " << i;
        EXPECT_EQ(level.ReferenceLevel, p.level) << "probe " << i;
    }
}

}  // namespace

TEST(RadioLevel, TheLevelIsLearnedFromAgreeingSamplesFastAtNumberZeroAndSlowlyLater) {
    using V = ProbeVerdict;
    RadioLevel level;
    run(level, {
                   // A sample of 40 or less in the band does not shift the samples but counts.
                   {0, 30, V::Unsteady, 0},
                   // Nothing known yet: the average is taken at once.
                   {0, 140, V::Unsteady, 33},
                   // 0, 100, 100 do not agree: the level stays.
                   {0, 140, V::Unsteady, 33},
                   // 100, 100, 106 agree: half-way to their average 102 at number 0.
                   {0, 146, V::Unsteady, 67},
                   // The fifth unsteady probe learns nothing: background, nobody here.
                   {0, 140, V::NoUnit, 67},
                   {1, 140, V::NoUnit, 67},
                   // Far fewer bytes than the background: a unit may be there.
                   {1, 17, V::MayBeUnit, 67},
                   // The identification started the counts afresh; later numbers
                   // move the level a sixteenth of the way up ...
                   {2, 150, V::Unsteady, 69},
                   {2, 100, V::Unsteady, 70},
                   {2, 92, V::Unsteady, 70},  // 110, 60, 52 disagree
                                              // ... and an eighth of the way down.
                   {3, 95, V::Unsteady, 69},
                   {3, 95, V::NoUnit, 69},
               });
    EXPECT_EQ(level.LevelSamples[0], 60);
    EXPECT_EQ(level.LevelSamples[1], 52);
    EXPECT_EQ(level.LevelSamples[2], 55);
    EXPECT_EQ(level.UnsteadyCount, 5);
}

TEST(RadioLevel, ANearLevelIsTakenAtOnceAndAHighAverageIsNoBackground) {
    RadioLevel near{.ReferenceLevel = 100, .LevelSamples = {98, 98, 98}};
    learnLevel(near, 141, 10);  // 98, 98, 101: average 99, within 5
    EXPECT_EQ(near.ReferenceLevel, 99);

    RadioLevel high{.ReferenceLevel = 50, .LevelSamples = {300, 300, 300}};
    learnLevel(high, 340, 10);
    EXPECT_EQ(high.ReferenceLevel, 50);

    // Learning is all that decides the level: every case of the differences.
    struct Case {
        int32_t s[3];
        uint32_t heard;
        int32_t level;
    } cases[] = {
        // 0, 0, 60: differences 0 and 60 disagree, D = 0; average 20, an eighth down
        {{0, 0, 0}, 100, 90},
        {{10, 50, 55}, 95, 95},    // 50, 55, 55: 5 and 0, D = 5; average 53
        {{10, 90, 60}, 140, 98},   // 90, 60, 100: 30 and 40, D = 10; average 83
        {{0, 200, 100}, 80, 100},  // 200, 100, 40: 100 and 60 disagree, D = 100
    };
    for (const Case& c : cases) {
        RadioLevel l{.ReferenceLevel = 100};
        for (int i = 0; i < 3; ++i) l.LevelSamples[i] = c.s[i];
        learnLevel(l, c.heard, 20);
        EXPECT_EQ(l.ReferenceLevel, c.level) << c.heard;
    }
}

TEST(RadioLevel, OverloadAndSilenceEndTheSearchWhenTheyLast) {
    RadioLevel level{.ReferenceLevel = 100};
    for (int i = 1; i <= 8; ++i) {
        const ProbeJudgement j = judgeProbe(level, 451, 7);
        EXPECT_EQ(j.verdict, ProbeVerdict::Overload);
        EXPECT_EQ(j.abort, i == 8) << i;
    }
    EXPECT_EQ(judgeProbe(level, 450, 7).verdict, ProbeVerdict::NoUnit)
        << "350 above is still background";

    // Silence counts across numbers until an identification, and the ninth ends it.
    for (int i = 1; i <= 9; ++i) {
        const ProbeJudgement j = judgeProbe(level, 0, static_cast<uint8_t>(7 + i / 3));
        EXPECT_EQ(j.verdict, ProbeVerdict::Silence);
        EXPECT_EQ(j.abort, i == 9) << i;
    }
    EXPECT_EQ(level.SilenceCount, 0);
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(judgeProbe(level, 0, 9).abort);
    EXPECT_EQ(judgeProbe(level, 20, 9).verdict, ProbeVerdict::MayBeUnit);
    EXPECT_EQ(level.SilenceCount, 0);
    EXPECT_EQ(level.OverloadCount, 0);
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(judgeProbe(level, 0, 9).abort);
}
