// The COMTRADE pair of a known record, read back by a small reader of this test
// written from the standard's line layout (not from the exporter's code): every
// line of the .cfg, every sample of the .dat in ASCII and BINARY, the counts as
// the unit sent them; and the counts of a record known only by its scaled values.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "registers/comtrade.h"
#include "registers/comtrade_export.h"
#include "registers/criteria_register.h"

using namespace wirak;

namespace {

// ---- A reader of the standard's layout ----

std::vector<std::string> split(const std::string& line, char by) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, by)) out.push_back(field);
    if (!line.empty() && line.back() == by) out.push_back("");
    return out;
}

// Lines ended by CR LF; false when a line ends otherwise.
bool crlfLines(const std::string& text, std::vector<std::string>* lines) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) return false;
        const std::string line = text.substr(at, end - at);
        if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos)
            return false;
        lines->push_back(line);
        at = end + 2;
    }
    return true;
}

struct Analog {
    int index;
    std::string id, ph, ccbm, uu;
    double a, b, skew;
    long min, max;
    double primary, secondary;
    std::string ps;
};
struct Status {
    int index;
    std::string id, ph, ccbm;
    int y;
};
struct Config {
    std::string station, device;
    int revision = 0;
    int total = 0;
    std::vector<Analog> analog;
    std::vector<Status> status;
    double lineFrequency = 0;
    int rates = 0;
    double rate = 0;
    long lastSample = 0;
    std::string firstTime, triggerTime, format;
    double timeMultiplier = 0;
    std::string timeCode, localCode, tmq, leap;
    size_t lineCount = 0;
};

// Reads a .cfg line by line as the standard lays it out.
Config readConfig(const std::string& text) {
    std::vector<std::string> lines;
    EXPECT_TRUE(crlfLines(text, &lines)) << "every line ends with CR LF";
    Config c;
    c.lineCount = lines.size();
    size_t n = 0;
    auto next = [&]() {
        return n < lines.size() ? split(lines[n++], ',') : std::vector<std::string>{};
    };
    auto f = next();
    EXPECT_EQ(f.size(), 3u);
    c.station = f.at(0), c.device = f.at(1), c.revision = std::stoi(f.at(2));
    f = next();
    EXPECT_EQ(f.size(), 3u);
    c.total = std::stoi(f.at(0));
    EXPECT_EQ(f.at(1).back(), 'A');
    EXPECT_EQ(f.at(2).back(), 'D');
    const int analog = std::stoi(f.at(1)), status = std::stoi(f.at(2));
    for (int i = 0; i < analog; ++i) {
        f = next();
        EXPECT_EQ(f.size(), 13u) << "analog line " << i;
        c.analog.push_back({std::stoi(f.at(0)), f.at(1), f.at(2), f.at(3), f.at(4),
                            std::stod(f.at(5)), std::stod(f.at(6)), std::stod(f.at(7)),
                            std::stol(f.at(8)), std::stol(f.at(9)), std::stod(f.at(10)),
                            std::stod(f.at(11)), f.at(12)});
    }
    for (int i = 0; i < status; ++i) {
        f = next();
        EXPECT_EQ(f.size(), 5u) << "status line " << i;
        c.status.push_back({std::stoi(f.at(0)), f.at(1), f.at(2), f.at(3), std::stoi(f.at(4))});
    }
    c.lineFrequency = std::stod(next().at(0));
    c.rates = std::stoi(next().at(0));
    f = next();
    c.rate = std::stod(f.at(0)), c.lastSample = std::stol(f.at(1));
    c.firstTime = lines.at(n++);
    c.triggerTime = lines.at(n++);
    c.format = lines.at(n++);
    c.timeMultiplier = std::stod(lines.at(n++));
    if (c.revision == 2013) {
        f = next();
        c.timeCode = f.at(0), c.localCode = f.at(1);
        f = next();
        c.tmq = f.at(0), c.leap = f.at(1);
    }
    EXPECT_EQ(n, lines.size()) << "no lines after the last field";
    return c;
}

struct DataRow {
    long number = 0, time = 0;
    std::vector<long> analog;
    std::vector<int> status;
};

std::vector<DataRow> readData(const Config& c, const std::string& dat) {
    std::vector<DataRow> rows;
    const size_t a = c.analog.size(), d = c.status.size();
    if (c.format == "ASCII") {
        std::vector<std::string> lines;
        EXPECT_TRUE(crlfLines(dat, &lines));
        for (const std::string& line : lines) {
            const auto f = split(line, ',');
            EXPECT_EQ(f.size(), 2 + a + d) << line;
            DataRow r{std::stol(f.at(0)), std::stol(f.at(1)), {}, {}};
            for (size_t i = 0; i < a; ++i) r.analog.push_back(std::stol(f.at(2 + i)));
            for (size_t i = 0; i < d; ++i) r.status.push_back(std::stoi(f.at(2 + a + i)));
            rows.push_back(r);
        }
        return rows;
    }
    EXPECT_EQ(c.format, "BINARY");
    // Sample number and time stamp, 4 bytes each; 2 bytes per analog value
    // (two's complement); the status channels 16 to a 2-byte word. Little-endian.
    const size_t words = (d + 15) / 16, size = 8 + 2 * a + 2 * words;
    EXPECT_EQ(dat.size() % size, 0u);
    auto le = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint32_t(uint8_t(dat[at + size_t(i)])) << (8 * i);
        return v;
    };
    for (size_t at = 0; at + size <= dat.size(); at += size) {
        DataRow r{long(le(at, 4)), long(le(at + 4, 4)), {}, {}};
        for (size_t i = 0; i < a; ++i) r.analog.push_back(int16_t(le(at + 8 + 2 * i, 2)));
        for (size_t i = 0; i < d; ++i)
            r.status.push_back(int(le(at + 8 + 2 * a + 2 * (i / 16), 2) >> (i % 16) & 1));
        rows.push_back(r);
    }
    return rows;
}

// ---- A known record ----

// Words that tell every sample and channel apart and reach the ends of their
// ranges: a phase count of 65534 (the largest BINARY holds), an earth count past
// the unit's cap, plane counts of both signs, every bit of w3 on and off.
uint16_t word(int n, int k) {
    switch (k) {
        case 0:
            return n == 7 ? 0xFFFF : uint16_t(150 * n);
        case 1:
            return n == 9 ? 65534 : uint16_t(2000 + 613 * n);
        case 2:
            return uint16_t((n * 37) & 0x04FF);
        case 3:
            return uint16_t(n == 0 ? 0 : 100 + 97 * n);
        case 4:
            return uint16_t(200 + 31 * n);
        case 5:
            return uint16_t(300 + 2 * n);
        case 6:
            return uint16_t(int16_t(n == 3 ? -32767 : 321 * n - 16000));
        default:
            return uint16_t(int16_t(n == 4 ? 32767 : 300 - 5 * n));
    }
}

constexpr float kRatio = 40.0f;

CriteriaRecord knownRecord(int variant) {
    CriteriaRecord r;
    for (int n = 0; n < kRecordSamples; ++n) {
        uint16_t w[8];
        for (int k = 0; k < 8; ++k) w[k] = word(n, k);
        storeRecordSample(r, n, w, variant, kRatio);
    }
    return r;
}

ComtradeRecord comtradeOf(const CriteriaRecord& r, int variant) {
    ComtradeRecord c;
    c.stationName = "Słup 7, Łąka";
    c.deviceId = "Wirak nr 5";
    c.variant = variant;
    c.ctRatio = kRatio;
    CriteriaRecord dated;
    dated.Date = {0x05, 0x11, 0x12, 0x14, 0x30, 0x07};
    dated.DateKnown = true;
    EXPECT_TRUE(comtradeDateFromRecord(dated, &c));
    c.utcOffsetMinutes = 60;
    c.samples = samplesFromWords(r);
    return c;
}

// The scaled value the program shows for analog channel `ch` of sample n.
float shown(const CriteriaRecord& r, size_t ch, int n) {
    const size_t i = size_t(n);
    const float* traces[] = {&r.Io[i],       &r.Imax[i],   &r.Current1[i], &r.Current2[i],
                             &r.Current3[i], &r.PlaneX[i], &r.PlaneY[i]};
    return *traces[ch];
}

// The unit's count of analog channel `ch` of sample n, as the program scales it.
long count(size_t ch, int n) {
    const int k[] = {0, 1, 3, 4, 5, 6, 7};
    const uint16_t w = word(n, k[ch]);
    if (ch == 0) return std::min<uint16_t>(w, kEarthRawLimit);
    return ch >= 5 ? long(int16_t(w)) : long(w);
}

}  // namespace

TEST(Comtrade, AVariant4RecordReadsBackFieldByFieldInAsciiAndBinaryOfBothRevisions) {
    const CriteriaRecord r = knownRecord(4);
    const ComtradeRecord c = comtradeOf(r, 4);
    const char* ids[] = {"Io", "IMAX", "I1", "I2", "I3", "X", "Y"};
    const char* phases[] = {"N", "M", "1", "2", "3", "X", "Y"};
    std::vector<std::vector<DataRow>> decoded;
    for (int revision : {1999, 2013}) {
        for (ComtradeFormat format : {ComtradeFormat::Ascii, ComtradeFormat::Binary}) {
            const bool ascii = format == ComtradeFormat::Ascii;
            SCOPED_TRACE(std::to_string(revision) + (ascii ? " ASCII" : " BINARY"));
            const ComtradeFiles files = writeComtrade(c, {format, revision});
            const Config cfg = readConfig(files.cfg);
            // The station's name in plain ASCII, the comma made harmless.
            EXPECT_EQ(cfg.station, "Slup 7_ Laka");
            EXPECT_EQ(cfg.device, "Wirak nr 5");
            EXPECT_EQ(cfg.revision, revision);
            EXPECT_EQ(cfg.total, 16);
            ASSERT_EQ(cfg.analog.size(), 7u);
            ASSERT_EQ(cfg.status.size(), 9u);
            for (size_t i = 0; i < 7; ++i) {
                const Analog& a = cfg.analog[i];
                SCOPED_TRACE(ids[i]);
                const bool current = i < 5;
                EXPECT_EQ(a.index, int(i) + 1);
                EXPECT_EQ(a.id, ids[i]);
                EXPECT_EQ(a.ph, phases[i]);
                EXPECT_EQ(a.ccbm, "Linia SN");
                EXPECT_EQ(a.uu, current ? "A" : "-");
                const double per = current ? double(i == 0 ? EarthScale : PhaseScale) * kRatio
                                           : double(PlaneScale);
                EXPECT_NEAR(a.a, per, per * 1e-9);
                const double offset = ascii || !current ? 0 : 32767 * a.a;
                EXPECT_NEAR(a.b, offset, 1e-9 * (offset + 1));
                EXPECT_EQ(a.skew, 0);
                const long top = i == 0 ? 20872 : current ? 65535 : 32767;
                EXPECT_EQ(a.min, current ? (ascii ? 0 : -32767) : (ascii ? -32768 : -32767));
                EXPECT_EQ(a.max, ascii || !current ? top : std::min(top - 32767, 32767L));
                EXPECT_EQ(a.primary, current ? 40.0 : 1.0);
                EXPECT_EQ(a.secondary, 1.0);
                EXPECT_EQ(a.ps, "P");
            }
            const char* bits[] = {"b0", "b1", "b2", "b3", "b4", "b5", "bA", "b6", "b7"};
            for (size_t i = 0; i < 9; ++i) {
                const Status& s = cfg.status[i];
                EXPECT_EQ(s.index, int(i) + 8);
                EXPECT_EQ(s.id, "Binary" + std::to_string(i + 1));
                EXPECT_EQ(s.ph, bits[i]);
                EXPECT_EQ(s.ccbm, "Linia SN");
                EXPECT_EQ(s.y, 0);
            }
            EXPECT_EQ(cfg.lineFrequency, 50);
            EXPECT_EQ(cfg.rates, 1);
            EXPECT_EQ(cfg.rate, 50);
            EXPECT_EQ(cfg.lastSample, 100);
            EXPECT_EQ(cfg.firstTime, "05/11/2012,14:30:07.000000");
            EXPECT_EQ(cfg.triggerTime, "05/11/2012,14:30:07.000000");
            EXPECT_EQ(cfg.format, ascii ? "ASCII" : "BINARY");
            EXPECT_EQ(cfg.timeMultiplier, 1);
            if (revision == 2013) {
                EXPECT_EQ(cfg.timeCode, "+1");
                EXPECT_EQ(cfg.localCode, "+1");
                EXPECT_EQ(cfg.tmq, "F");
                EXPECT_EQ(cfg.leap, "3");
                EXPECT_EQ(cfg.lineCount, 16u + 2u + 9u);
            } else {
                EXPECT_EQ(cfg.lineCount, 16u + 2u + 7u);
            }

            const std::vector<DataRow> rows = readData(cfg, files.dat);
            ASSERT_EQ(rows.size(), 100u);
            for (int n = 0; n < 100; ++n) {
                const DataRow& row = rows[size_t(n)];
                EXPECT_EQ(row.number, n + 1);
                EXPECT_EQ(row.time, 20000L * n);  // microseconds, multiplier 1
                for (size_t ch = 0; ch < 7; ++ch) {
                    // The counts as the unit sent them: as they stand in ASCII,
                    // less 32767 for the currents in BINARY.
                    const long raw = count(ch, n);
                    EXPECT_EQ(row.analog[ch], ascii || ch >= 5 ? raw : raw - 32767)
                        << "sample " << n << " channel " << ch;
                    // And a·x + b gives the value the program shows.
                    const Analog& a = cfg.analog[ch];
                    const double value = a.a * double(row.analog[ch]) + a.b;
                    const double expected = shown(r, ch, n);
                    EXPECT_NEAR(value, expected, std::abs(expected) * 2.5e-7 + 1e-9)
                        << "sample " << n << " channel " << ch;
                }
                for (size_t s = 0; s < 9; ++s) {
                    const int level = r.Binary[s][size_t(n)];
                    EXPECT_EQ(row.status[s], level == kBinaryLevels[s].high ? 1 : 0)
                        << "sample " << n << " signal " << s;
                }
            }
            EXPECT_EQ(files.clampedSamples, 0);
            decoded.push_back(rows);
        }
    }
    // BINARY gives the values ASCII gives: the same status, the same a·x + b.
    for (int n = 0; n < 100; ++n)
        for (size_t ch = 0; ch < 5; ++ch)
            EXPECT_EQ(decoded[0][size_t(n)].analog[ch], decoded[1][size_t(n)].analog[ch] + 32767);
    EXPECT_EQ(decoded[0][5].status, decoded[1][5].status);
}

TEST(Comtrade, AVariant2RecordHasNoPlaneChannelsAndEightSignals) {
    const CriteriaRecord r = knownRecord(2);
    ComtradeRecord c = comtradeOf(r, 2);
    for (ComtradeFormat format : {ComtradeFormat::Ascii, ComtradeFormat::Binary}) {
        const ComtradeFiles files = writeComtrade(c, {format, 1999});
        const Config cfg = readConfig(files.cfg);
        EXPECT_EQ(cfg.total, 13);
        ASSERT_EQ(cfg.analog.size(), 5u);
        EXPECT_EQ(cfg.analog.back().id, "I3");
        EXPECT_EQ(cfg.status.size(), 8u);
        const std::vector<DataRow> rows = readData(cfg, files.dat);
        ASSERT_EQ(rows.size(), 100u);
        EXPECT_EQ(rows[42].analog.size(), 5u);
        EXPECT_EQ(rows[42].analog[1],
                  format == ComtradeFormat::Ascii ? count(1, 42) : count(1, 42) - 32767);
    }
}

TEST(Comtrade, BinaryMovesOnlyTheCountsItCannotHoldAndSaysSo) {
    CriteriaRecord r = knownRecord(4);
    r.Words[10][1] = 65535;                      // a saturated phase current
    r.Words[11][6] = uint16_t(int16_t(-32768));  // the plane's lowest count
    const ComtradeRecord c = comtradeOf(r, 4);
    const ComtradeFiles binary = writeComtrade(c, {ComtradeFormat::Binary, 1999});
    EXPECT_EQ(binary.clampedSamples, 2);
    const std::vector<DataRow> rows = readData(readConfig(binary.cfg), binary.dat);
    EXPECT_EQ(rows[10].analog[1], 32767);
    EXPECT_EQ(rows[11].analog[5], -32767);
    const ComtradeFiles ascii = writeComtrade(c, {ComtradeFormat::Ascii, 1999});
    EXPECT_EQ(ascii.clampedSamples, 0);
    const std::vector<DataRow> exact = readData(readConfig(ascii.cfg), ascii.dat);
    EXPECT_EQ(exact[10].analog[1], 65535);
    EXPECT_EQ(exact[11].analog[5], -32768);
}

TEST(Comtrade, EveryCountComesBackFromItsScaledValueWithTheRatioItWasScaledWith) {
    // Every count of each scale, for ratios a unit may have.
    for (float ratio : {1.0f, 40.0f, 0.1f, 100.5f, 12.34f, 600.0f}) {
        for (int base = 0; base < 65536; base += kRecordSamples) {
            CriteriaRecord r;
            for (int n = 0; n < kRecordSamples; ++n) {
                const int raw = std::min(base + n, 65535);
                uint16_t w[8] = {uint16_t(std::min(raw, int(kEarthRawLimit))),
                                 uint16_t(raw),
                                 uint16_t(raw & 0x04FF),
                                 uint16_t(raw),
                                 uint16_t(65535 - raw),
                                 uint16_t(raw / 2),
                                 uint16_t(raw),
                                 uint16_t(65535 - raw)};
                storeRecordSample(r, n, w, 4, ratio);
            }
            std::array<ComtradeSample, kRecordSamples> back{};
            ASSERT_EQ(samplesFromValues(r, 4, ratio, &back), 0) << ratio << " " << base;
            const auto words = samplesFromWords(r);
            for (int n = 0; n < kRecordSamples; ++n) {
                const ComtradeSample& a = back[size_t(n)];
                const ComtradeSample& b = words[size_t(n)];
                ASSERT_TRUE(a.io == b.io && a.imax == b.imax && a.bits == b.bits &&
                            a.current1 == b.current1 && a.current2 == b.current2 &&
                            a.current3 == b.current3 && a.planeX == b.planeX &&
                            a.planeY == b.planeY)
                    << "ratio " << ratio << " count " << base + n;
            }
        }
    }
    // Another ratio does not give the values back, and says how many it misses.
    CriteriaRecord r = knownRecord(4);
    std::array<ComtradeSample, kRecordSamples> back{};
    EXPECT_GT(samplesFromValues(r, 4, 41.0f, &back), 300);
    EXPECT_EQ(samplesFromValues(r, 4, 40.0f, &back), 0);
}

TEST(Comtrade, NamesAndDatesAsTheFormatAllowsThem) {
    EXPECT_EQ(comtradeText("Żółć,ęą", "x"), "Zolc_ea");
    EXPECT_EQ(comtradeText("  ", "Wirak"), "Wirak");
    EXPECT_EQ(comtradeText(std::string(80, 'a'), "x").size(), 64u);
    EXPECT_EQ(comtradeDataPath("/tmp/a.b/zapis.cfg"), "/tmp/a.b/zapis.dat");
    EXPECT_EQ(comtradeDataPath("ZAPIS.CFG"), "ZAPIS.DAT");
    EXPECT_EQ(comtradeDataPath("/tmp/a.b/zapis"), "/tmp/a.b/zapis.dat");

    ComtradeRecord c;
    c.stationName = "Słup/7";
    // A date the record does not keep, or keeps with a byte that is no date.
    CriteriaRecord undatedRecord;
    undatedRecord.Date = {0x31, 0x12, 0x99, 0x23, 0x59, 0x58};
    EXPECT_FALSE(comtradeDateFromRecord(undatedRecord, &c));
    const EntryDate refused[] = {
        {0xff, 0x02, 0x03, 0x04, 0x05, 0x06}, {0x1a, 0x02, 0x03, 0x04, 0x05, 0x06},
        {0x32, 0x02, 0x03, 0x04, 0x05, 0x06}, {0x01, 0x13, 0x03, 0x04, 0x05, 0x06},
        {0x01, 0x02, 0x03, 0x24, 0x05, 0x06}, {0x00, 0x02, 0x03, 0x04, 0x05, 0x06},
    };
    for (const EntryDate& d : refused) {
        CriteriaRecord r;
        r.Date = d;
        r.DateKnown = true;
        EXPECT_FALSE(comtradeDateFromRecord(r, &c)) << formatEntryDate(d);
    }
    EXPECT_EQ(comtradeFileName(c), "Slup_7.cfg");
    CriteriaRecord dated;
    dated.DateKnown = true;
    dated.Date = {0x31, 0x12, 0x99, 0x23, 0x59, 0x58};
    ASSERT_TRUE(comtradeDateFromRecord(dated, &c));
    EXPECT_EQ(comtradeFileName(c), "Slup_7_311299_235958.cfg");
    // Without a date the record still has the one a reader needs.
    ComtradeRecord undated;
    const Config cfg = readConfig(writeComtrade(undated, {}).cfg);
    EXPECT_EQ(cfg.firstTime, "01/01/2000,00:00:00.000000");
    EXPECT_EQ(cfg.station, "Wirak");
}
