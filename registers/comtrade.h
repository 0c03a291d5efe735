#pragma once
// A criteria record as a COMTRADE pair (IEEE C37.111-1999, or its 2013 revision
// with the time-zone and time-quality lines): the configuration file ".cfg" and
// the data file ".dat", both with CR LF line ends where they hold text.
//
// The .dat holds the unit's own counts, so nothing is lost on the way: each
// analog channel's factors a and b turn a count back into the value the program
// shows (value = a·count + b). In ASCII the counts stand as the unit sent them
// (b = 0); the 16-bit signed fields of BINARY take the currents' counts less
// 32767 (b = 32767·a), as a count of 0-65535 does not fit. The one value each
// 16-bit field reserves for a missing sample (-32768) is never written: a
// current count of 65535 or a plane count of -32768 is written one count in,
// and counted in ComtradeFiles::clampedSamples.
//
// Pure functions; the panels that offer the export are registers/comtrade_export.h.

#include <array>
#include <cstdint>
#include <string>

#include "registers/criteria_register.h"

namespace wirak {

enum class ComtradeFormat { Ascii, Binary };

// One sample of a record in the unit's words: the earth current (already held to
// kEarthRawLimit, as the program scales it), IMAX, the binary word w3, the three
// further currents and the plane point.
struct ComtradeSample {
    uint16_t io = 0, imax = 0, bits = 0, current1 = 0, current2 = 0, current3 = 0;
    int16_t planeX = 0, planeY = 0;
};

// A record as it goes out.
struct ComtradeRecord {
    std::string stationName;  // the unit's name, UTF-8 (made plain ASCII on the way)
    std::string deviceId;     // "Wirak nr 5"
    int variant = 2;          // 4: with the two plane channels; 3 and 4: the ninth signal
    float ctRatio = 0;        // the ratio the currents were scaled with
    // The entry's date and time (first sample and trigger); dateKnown false writes
    // 01/01/2000 00:00:00, as a reader needs a date.
    int day = 1, month = 1, year = 2000, hour = 0, minute = 0, second = 0;
    bool dateKnown = false;
    int utcOffsetMinutes = 0;  // the unit's clock against UTC (2013 revision)
    std::array<ComtradeSample, kRecordSamples> samples{};
};

struct ComtradeOptions {
    ComtradeFormat format = ComtradeFormat::Ascii;
    int revision = 1999;  // 1999 or 2013
};

struct ComtradeFiles {
    std::string cfg;
    std::string dat;
    int clampedSamples = 0;  // values BINARY could not hold exactly (see above)
};

inline constexpr int kComtradeLineFrequency = 50;    // Hz
inline constexpr int kComtradeSampleRate = 50;       // samples per second (0.02 s apart)
inline constexpr int kComtradeBinaryOffset = 32767;  // currents' counts less this in BINARY

ComtradeFiles writeComtrade(const ComtradeRecord& record, const ComtradeOptions& options);

// The samples of a record transferred from the unit: its words as they came.
std::array<ComtradeSample, kRecordSamples> samplesFromWords(const CriteriaRecord& record);

// The samples of a record known only by its scaled values (read from a criteria
// file): each count is the one that, scaled with `ctRatio` exactly as the program
// scales it, gives the stored value back bit for bit. Returns how many values no
// count gives back (a ratio other than the record's, or a file edited by hand);
// those get the nearest count.
int samplesFromValues(const CriteriaRecord& record, int variant, float ctRatio,
                      std::array<ComtradeSample, kRecordSamples>* samples);

// A text as a COMTRADE field: Polish letters without their marks, anything else
// outside printable ASCII and the field separator ',' as '_', at most 64
// characters; `fallback` when nothing is left.
std::string comtradeText(const std::string& utf8, const std::string& fallback);

// The .dat beside a .cfg: the same path with the extension's case kept
// ("a.cfg" -> "a.dat", "A.CFG" -> "A.DAT"); without a .cfg extension ".dat" is added.
std::string comtradeDataPath(const std::string& cfgPath);

}  // namespace wirak
