#include "registers/comtrade.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace wirak {

namespace {

// One analog channel: its line in the .cfg and how its counts are taken.
struct AnalogChannel {
    const char* id;
    const char* phase;
    const char* unit;
    double a;            // value per count
    bool unsignedCount;  // 0-65535 (currents); else a signed 16-bit count (plane)
    int maxCount;        // the largest count the unit sends
    int32_t count(const ComtradeSample& s) const;
    int which;  // which word of the sample
};

enum Word { kIo, kImax, kCurrent1, kCurrent2, kCurrent3, kPlaneX, kPlaneY };

int32_t AnalogChannel::count(const ComtradeSample& s) const {
    switch (which) {
        case kIo:
            return s.io;
        case kImax:
            return s.imax;
        case kCurrent1:
            return s.current1;
        case kCurrent2:
            return s.current2;
        case kCurrent3:
            return s.current3;
        case kPlaneX:
            return s.planeX;
        default:
            return s.planeY;
    }
}

// The binary signals in the order of the criteria panel: the bit of w3 each one is,
// and the two characters of its "phase" field that name that bit.
struct StatusChannel {
    const char* id;
    uint16_t bit;
    const char* phase;
};
constexpr StatusChannel kStatusChannels[kBinaryTraces] = {
    {"Binary1", 0x0001, "b0"}, {"Binary2", 0x0002, "b1"}, {"Binary3", 0x0004, "b2"},
    {"Binary4", 0x0008, "b3"}, {"Binary5", 0x0010, "b4"}, {"Binary6", 0x0020, "b5"},
    {"Binary7", 0x0400, "bA"}, {"Binary8", 0x0040, "b6"}, {"Binary9", 0x0080, "b7"},
};

constexpr const char* kCircuit = "Linia SN";  // what the unit guards: the medium-voltage line
constexpr int kSamplePeriodUs = 20000;

std::vector<AnalogChannel> analogChannels(const ComtradeRecord& r) {
    const double phase = double(PhaseScale) * double(r.ctRatio);
    const double earth = double(EarthScale) * double(r.ctRatio);
    std::vector<AnalogChannel> out = {
        {"Io", "N", "A", earth, true, kEarthRawLimit, kIo},
        {"IMAX", "M", "A", phase, true, 65535, kImax},
        {"I1", "1", "A", phase, true, 65535, kCurrent1},
        {"I2", "2", "A", phase, true, 65535, kCurrent2},
        {"I3", "3", "A", phase, true, 65535, kCurrent3},
    };
    if (r.variant == 4) {
        // The plane has no unit of its own in the program; "-" says so without
        // leaving the field empty.
        out.push_back({"X", "X", "-", double(PlaneScale), false, 32767, kPlaneX});
        out.push_back({"Y", "Y", "-", double(PlaneScale), false, 32767, kPlaneY});
    }
    return out;
}

int statusCount(const ComtradeRecord& r) {
    return r.variant >= 3 ? kBinaryTraces : kBinaryTraces - 1;  // Binary9 from variant 3
}

std::string format(const char* pattern, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

std::string number(double v) {
    // Seventeen digits write the double exactly: a reader of BINARY subtracts two
    // large products, and their last digits would show as a current at zero.
    return format("%.17g", v);
}

// A single-precision value in the fewest digits that give it back ("40", "0.1").
std::string shortest(float v) {
    for (int digits = 6; digits < 9; ++digits) {
        const std::string text = format("%.*g", digits, double(v));
        if (std::strtof(text.c_str(), nullptr) == v) return text;
    }
    return format("%.9g", double(v));
}

// The count as the .dat holds it, and whether it had to be moved off the value
// that 16-bit BINARY keeps for a missing sample.
int32_t dataValue(const AnalogChannel& c, int32_t count, ComtradeFormat f, bool* clamped) {
    if (f == ComtradeFormat::Ascii) return count;
    int32_t v = c.unsignedCount ? count - kComtradeBinaryOffset : count;
    if (v > 32767 || v < -32767) {
        *clamped = true;
        v = std::clamp(v, -32767, 32767);
    }
    return v;
}

std::string dateLine(const ComtradeRecord& r) {
    if (!r.dateKnown) return "01/01/2000,00:00:00.000000";
    return format("%02d/%02d/%04d,%02d:%02d:%02d.000000", r.day, r.month, r.year, r.hour, r.minute,
                  r.second);
}

// A time-zone field of the 2013 revision: "+1", "-5h30", "0".
std::string zoneCode(int minutes) {
    if (minutes == 0) return "0";
    const char sign = minutes < 0 ? '-' : '+';
    const int m = std::abs(minutes);
    return m % 60 == 0 ? format("%c%d", sign, m / 60) : format("%c%dh%02d", sign, m / 60, m % 60);
}

std::string configuration(const ComtradeRecord& r, const ComtradeOptions& o,
                          const std::vector<AnalogChannel>& analog) {
    const int status = statusCount(r);
    std::string cfg;
    auto line = [&cfg](const std::string& text) { cfg += text + "\r\n"; };
    line(comtradeText(r.stationName, "Wirak") + "," + comtradeText(r.deviceId, "Wirak") + "," +
         std::to_string(o.revision));
    line(format("%d,%dA,%dD", int(analog.size()) + status, int(analog.size()), status));
    int n = 1;
    for (const AnalogChannel& c : analog) {
        const bool ascii = o.format == ComtradeFormat::Ascii;
        const double b = ascii || !c.unsignedCount ? 0.0 : kComtradeBinaryOffset * c.a;
        bool ignored = false;
        const int32_t low = dataValue(c, c.unsignedCount ? 0 : -32768, o.format, &ignored);
        const int32_t high = dataValue(c, c.maxCount, o.format, &ignored);
        // Currents are primary values: the ratio they were scaled with, to 1.
        const std::string primary = c.unit[0] == 'A' ? shortest(r.ctRatio) : "1";
        line(format("%d,%s,%s,%s,%s,", n++, c.id, c.phase, kCircuit, c.unit) + number(c.a) + "," +
             number(b) + ",0," + std::to_string(low) + "," + std::to_string(high) + "," + primary +
             ",1,P");
    }
    for (int s = 0; s < status; ++s) {
        const StatusChannel& c = kStatusChannels[s];
        // The trace's low level (the bit clear) is the signal's rest.
        line(format("%d,%s,%s,%s,0", n++, c.id, c.phase, kCircuit));
    }
    line(std::to_string(kComtradeLineFrequency));
    line("1");
    line(format("%d,%d", kComtradeSampleRate, kRecordSamples));
    line(dateLine(r));
    line(dateLine(r));
    line(o.format == ComtradeFormat::Ascii ? "ASCII" : "BINARY");
    line("1");
    if (o.revision >= 2013) {
        const std::string zone = zoneCode(r.utcOffsetMinutes);
        line(zone + "," + zone);
        // The unit's clock is set by hand from a PC and has no time source: its
        // time quality is "not reliable" (F), and it knows no leap seconds (3).
        line("F,3");
    }
    return cfg;
}

void putLe(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

ComtradeFiles writeComtrade(const ComtradeRecord& r, const ComtradeOptions& o) {
    const std::vector<AnalogChannel> analog = analogChannels(r);
    const int status = statusCount(r);
    ComtradeFiles files;
    files.cfg = configuration(r, o, analog);
    for (int n = 0; n < kRecordSamples; ++n) {
        const ComtradeSample& s = r.samples[size_t(n)];
        std::vector<int32_t> values;
        for (const AnalogChannel& c : analog) {
            bool clamped = false;
            values.push_back(dataValue(c, c.count(s), o.format, &clamped));
            files.clampedSamples += clamped;
        }
        const uint32_t number = uint32_t(n + 1), time = uint32_t(n * kSamplePeriodUs);
        if (o.format == ComtradeFormat::Ascii) {
            std::string line = std::to_string(number) + "," + std::to_string(time);
            for (int32_t v : values) line += "," + std::to_string(v);
            for (int k = 0; k < status; ++k)
                line += (s.bits & kStatusChannels[k].bit) != 0 ? ",1" : ",0";
            files.dat += line + "\r\n";
        } else {
            putLe(files.dat, number, 4);
            putLe(files.dat, time, 4);
            for (int32_t v : values) putLe(files.dat, uint32_t(uint16_t(int16_t(v))), 2);
            // Sixteen signals to a word, the first in its lowest bit.
            uint32_t word = 0;
            for (int k = 0; k < status; ++k)
                if ((s.bits & kStatusChannels[k].bit) != 0) word |= 1u << k;
            putLe(files.dat, word, 2);
        }
    }
    return files;
}

std::array<ComtradeSample, kRecordSamples> samplesFromWords(const CriteriaRecord& r) {
    std::array<ComtradeSample, kRecordSamples> out{};
    for (size_t n = 0; n < out.size(); ++n) {
        const auto& w = r.Words[n];
        out[n] = {std::min(w[0], kEarthRawLimit),
                  w[1],
                  w[2],
                  w[3],
                  w[4],
                  w[5],
                  static_cast<int16_t>(w[6]),
                  static_cast<int16_t>(w[7])};
    }
    return out;
}

namespace {

// The count whose scaled value is `value` exactly; false (with the nearest count)
// when there is none.
bool currentCount(float value, float scale, float ctRatio, uint32_t limit, uint16_t* count) {
    const double per = double(scale) * double(ctRatio);
    const double guess = per > 0 ? std::nearbyint(double(value) / per) : 0;
    const uint32_t nearest = uint32_t(std::clamp(guess, 0.0, double(limit)));
    *count = uint16_t(nearest);
    // The division may land a count off after the two roundings of the product.
    for (uint32_t c : {nearest, nearest - 1, nearest + 1}) {
        if (c > limit) continue;
        if (scaledCurrent(c, scale, ctRatio) == value) {
            *count = uint16_t(c);
            return true;
        }
    }
    return false;
}

bool planeCount(float value, int16_t* count) {
    const double guess = std::nearbyint(double(value) / double(PlaneScale));
    *count = int16_t(std::clamp(guess, -32768.0, 32767.0));
    return static_cast<float>(*count) * PlaneScale == value;
}

}  // namespace

int samplesFromValues(const CriteriaRecord& r, int variant, float ctRatio,
                      std::array<ComtradeSample, kRecordSamples>* samples) {
    int inexact = 0;
    for (size_t n = 0; n < samples->size(); ++n) {
        ComtradeSample& s = (*samples)[n];
        s = {};
        inexact += !currentCount(r.Io[n], EarthScale, ctRatio, kEarthRawLimit, &s.io);
        inexact += !currentCount(r.Imax[n], PhaseScale, ctRatio, 65535, &s.imax);
        inexact += !currentCount(r.Current1[n], PhaseScale, ctRatio, 65535, &s.current1);
        inexact += !currentCount(r.Current2[n], PhaseScale, ctRatio, 65535, &s.current2);
        inexact += !currentCount(r.Current3[n], PhaseScale, ctRatio, 65535, &s.current3);
        if (variant == 4) {
            inexact += !planeCount(r.PlaneX[n], &s.planeX);
            inexact += !planeCount(r.PlaneY[n], &s.planeY);
        }
        const int traces = variant >= 3 ? kBinaryTraces : kBinaryTraces - 1;
        for (int t = 0; t < traces; ++t) {
            const BinaryLevel& level = kBinaryLevels[t];
            const int16_t v = r.Binary[size_t(t)][n];
            if (v == level.high) s.bits |= level.bit;
            inexact += v != level.high && v != level.low;
        }
    }
    return inexact;
}

std::string comtradeText(const std::string& utf8, const std::string& fallback) {
    // Polish letters, upper and lower case, as UTF-8 pairs and their plain letters.
    static const std::pair<const char*, char> kPolish[] = {
        {"ą", 'a'}, {"ć", 'c'}, {"ę", 'e'}, {"ł", 'l'}, {"ń", 'n'}, {"ó", 'o'},
        {"ś", 's'}, {"ź", 'z'}, {"ż", 'z'}, {"Ą", 'A'}, {"Ć", 'C'}, {"Ę", 'E'},
        {"Ł", 'L'}, {"Ń", 'N'}, {"Ó", 'O'}, {"Ś", 'S'}, {"Ź", 'Z'}, {"Ż", 'Z'},
    };
    std::string out;
    for (size_t i = 0; i < utf8.size() && out.size() < 64;) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += c == ',' || c < 0x20 || c == 0x7F ? '_' : char(c);
            ++i;
            continue;
        }
        char plain = '_';
        for (const auto& [letter, ascii] : kPolish)
            if (utf8.compare(i, 2, letter) == 0) plain = ascii;
        out += plain;
        // Skip the whole UTF-8 sequence.
        ++i;
        while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
    }
    const bool blank = out.find_first_not_of(' ') == std::string::npos;
    return blank ? fallback : out;
}

std::string comtradeDataPath(const std::string& cfg) {
    const size_t dot = cfg.rfind('.');
    const size_t slash = cfg.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return cfg + ".dat";
    const std::string ext = cfg.substr(dot + 1);
    if (ext == "cfg") return cfg.substr(0, dot) + ".dat";
    if (ext == "CFG") return cfg.substr(0, dot) + ".DAT";
    return cfg + ".dat";
}

}  // namespace wirak
