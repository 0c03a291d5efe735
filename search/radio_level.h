#pragma once
// The radio search's judgement of one probe. The search does not look at any
// answer to its probe, only at how many bytes the port heard in the reply window:
// an empty number hears the line's background (an open squelch hisses), a unit
// that answers captures the channel and is heard with far fewer bytes, a switched
// off radio hears nothing, and a computer that falls behind the line hears far
// more. The background level is learned as the search goes.

#include <cstdint>

namespace wirak {

// What the search has learned of the line and counted so far.
struct RadioLevel {
    int32_t ReferenceLevel = 0;           // the learned bytes-heard level of the line
    int32_t LevelSamples[3] = {0, 0, 0};  // the last three samples less 40, oldest first
    int32_t OverloadCount = 0;            // probes heard far above the level
    int32_t SilenceCount = 0;             // probes that heard nothing at all
    int32_t UnsteadyCount = 0;            // probes in the unsteady band that led to a new level
};

enum class ProbeVerdict {
    Overload,   // far above the level: probe the number again
    Silence,    // nothing heard: probe the number again
    Unsteady,   // the level was learned anew: probe the number again
    NoUnit,     // the line's background: nobody at this number
    MayBeUnit,  // fewer bytes than the background: ask for the identification
};

struct ProbeJudgement {
    ProbeVerdict verdict = ProbeVerdict::NoUnit;
    // The overload or the silence has lasted too long: the search must stop.
    bool abort = false;
};

// Judges `bytesHeard` of the probe at `number` against the level and updates the
// counts (a possible unit starts them afresh for the identification that follows).
ProbeJudgement judgeProbe(RadioLevel& level, uint32_t bytesHeard, uint8_t number);

// Moves the reference level toward the average of the last three samples when
// they agree: at once while nothing is known (or when it is near), by half of
// the difference at number 0, and later by an eighth downward or a sixteenth
// upward.
void learnLevel(RadioLevel& level, uint32_t bytesHeard, uint8_t number);

}  // namespace wirak
