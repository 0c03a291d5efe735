#include "search/radio_level.h"

#include <cstdlib>

namespace wirak {

namespace {

constexpr uint32_t kOverloadAbove = 350;   // bytes above the level
constexpr int32_t kOverloadsAllowed = 7;   // the eighth ends the search
constexpr int32_t kSilencesAllowed = 9;    // the ninth ends the search
constexpr uint32_t kBackgroundAbove = 20;  // more than this above the level: background
constexpr uint32_t kUnsteadyBelow = 310;   // the band in which the level is learned
constexpr int32_t kUnsteadyLearned = 5;    // probes that may learn before an identification
constexpr int32_t kSampleOffset = 40;      // a sample is the bytes heard less this
constexpr int32_t kAgreement = 21;         // samples this close agree
constexpr int32_t kLevelLimit = 290;       // a higher average is no background
constexpr int32_t kNear = 5;               // a level this close is taken at once

}  // namespace

void learnLevel(RadioLevel& level, uint32_t bytesHeard, uint8_t number) {
    int32_t* s = level.LevelSamples;
    if (bytesHeard > static_cast<uint32_t>(kSampleOffset)) {
        s[0] = s[1];
        s[1] = s[2];
        s[2] = static_cast<int32_t>(bytesHeard) - kSampleOffset;
    }
    const int32_t d1 = std::abs(s[0] - s[1]);
    const int32_t d2 = std::abs(s[1] - s[2]);
    int32_t d = d1;
    if (d1 > d2 && d1 - d2 < kAgreement) d = d1 - d2;
    if (d1 <= d2 && d2 - d1 < kAgreement) d = d2 - d1;

    const int32_t average = (s[0] + s[1] + s[2]) / 3;
    if (d >= kAgreement || average >= kLevelLimit) return;
    int32_t& r = level.ReferenceLevel;
    if (std::abs(r - average) < kNear || r == 0)
        r = average;
    else if (average < r)
        r -= (r - average) / (number == 0 ? 2 : 8);
    else
        r += (average - r) / (number == 0 ? 2 : 16);
}

ProbeJudgement judgeProbe(RadioLevel& level, uint32_t bytesHeard, uint8_t number) {
    const uint32_t r = static_cast<uint32_t>(level.ReferenceLevel);
    const uint32_t b = bytesHeard;
    if (b > r + kOverloadAbove) {
        ++level.OverloadCount;
        return {ProbeVerdict::Overload, level.OverloadCount > kOverloadsAllowed};
    }
    if (b == 0) {
        if (++level.SilenceCount < kSilencesAllowed) return {ProbeVerdict::Silence, false};
        level.SilenceCount = 0;
        return {ProbeVerdict::Silence, true};
    }
    if (b > r + kBackgroundAbove && b < r + kUnsteadyBelow &&
        ++level.UnsteadyCount < kUnsteadyLearned) {
        learnLevel(level, b, number);
        return {ProbeVerdict::Unsteady, false};
    }
    if (b > r + kBackgroundAbove) return {ProbeVerdict::NoUnit, false};
    level.UnsteadyCount = 0;
    level.SilenceCount = 0;
    level.OverloadCount = 0;
    return {ProbeVerdict::MayBeUnit, false};
}

}  // namespace wirak
