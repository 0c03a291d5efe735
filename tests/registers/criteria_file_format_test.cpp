// The criteria file: a record written and read back, a file laid out by hand
// from the table, the older 14-column layout, and files that are refused.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "platform/cp1250.h"
#include "registers/criteria_file_format.h"

using namespace wirak;

namespace {

// A record with every quantity different from its neighbours.
CriteriaRecord variedRecord() {
    CriteriaRecord r;
    r.LevelA = 123.456f;
    r.LevelB = 987.654f;
    r.LevelIo = 2.5f;
    r.LevelX = -37.5f;
    for (size_t n = 0; n < kRecordSamples; ++n) {
        const float f = static_cast<float>(n);
        r.Io[n] = 0.35f + f * 0.0137f;
        r.Imax[n] = 52.1f + f * 3.3f;
        r.Current1[n] = 1.0f / (f + 3.0f);
        r.Current2[n] = 49.7f * f;
        r.Current3[n] = -0.00001234f * f;  // tiny negatives need eight digits
        r.PlaneX[n] = 64.0f - f * 0.7f;
        r.PlaneY[n] = -18.0125f + f * 0.35f;
        for (size_t t = 0; t < kBinaryTraces; ++t)
            r.Binary[t][n] = (n + t) % 3 == 0 ? kBinaryLevels[t].high : kBinaryLevels[t].low;
        r.Flag0[n] = n % 2;
        r.Flag1[n] = n % 3 == 0 ? 2 : 0;
        r.Flag7[n] = n > 50 ? 0x80 : 0;
    }
    return r;
}

// A title in the operator texts' code page, with "ł" (0xB3).
const std::string kTitle = " Wirak nr : [Słup 7]. Zdarzenie nr  3. ->  05-11-12 14:30:00 ";

CriteriaFileImage parse(const std::string& text, int groups) {
    CriteriaFileImage image;
    std::string problem;
    EXPECT_TRUE(parseCriteriaFile(text, groups, &image, &problem)) << problem;
    return image;
}

// A file laid out by hand from the table: fixed notation, `groups` columns,
// value(group, element) in each field of 15 characters.
std::string handMadeFile(int groups, const std::function<double(int, int)>& value) {
    std::string text;
    for (int n = 0; n < 101; ++n) {
        for (int g = 0; g < groups; ++g) {
            char field[32];
            std::snprintf(field, sizeof field, "%15.6f", value(g, n));
            text += field;
        }
        text += "\r\n";
    }
    return text;
}

// Header elements 3 onward: the title's bytes as signed numbers.
double titleElement(const std::string& bytes, int element) {
    const int i = element - 3;
    if (i < 0 || i >= static_cast<int>(bytes.size())) return 0;
    return static_cast<int8_t>(bytes[size_t(i)]);
}

}  // namespace

TEST(CriteriaFile, ARecordWrittenAndReadBackIsTheSameRecord) {
    const CriteriaRecord record = variedRecord();
    const std::string text =
        formatCriteriaFile(fillCriteriaFileImage(record, utf8ToCp1250(kTitle), 4));

    CriteriaFileData read = readCriteriaFileImage(parse(text, kFileGroups));
    EXPECT_EQ(read.FileVariant, 4);
    EXPECT_EQ(read.title, kTitle);
    const CriteriaRecord& r = read.record;
    EXPECT_EQ(r.LevelA, record.LevelA);
    EXPECT_EQ(r.LevelB, record.LevelB);
    EXPECT_EQ(r.LevelIo, record.LevelIo);
    EXPECT_EQ(r.LevelX, record.LevelX);
    for (size_t n = 0; n < kRecordSamples; ++n) {
        EXPECT_EQ(r.Io[n], record.Io[n]) << n;
        EXPECT_EQ(r.Imax[n], record.Imax[n]) << n;
        EXPECT_EQ(r.Current1[n], record.Current1[n]) << n;
        EXPECT_EQ(r.Current2[n], record.Current2[n]) << n;
        EXPECT_FLOAT_EQ(r.Current3[n], record.Current3[n]) << n;
        EXPECT_EQ(r.PlaneX[n], record.PlaneX[n]) << n;
        EXPECT_EQ(r.PlaneY[n], record.PlaneY[n]) << n;
        for (size_t t = 0; t < kBinaryTraces; ++t) EXPECT_EQ(r.Binary[t][n], record.Binary[t][n]);
        EXPECT_EQ(r.Flag0[n], record.Flag0[n]);
        EXPECT_EQ(r.Flag1[n], record.Flag1[n]);
        EXPECT_EQ(r.Flag7[n], record.Flag7[n]);
    }
}

TEST(CriteriaFile, TheTextIs101LinesOf20FieldsOf15CharactersWithCrLf) {
    const std::string text =
        formatCriteriaFile(fillCriteriaFileImage(variedRecord(), utf8ToCp1250(kTitle), 4));
    size_t start = 0, lines = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(start, end - start);
        ASSERT_EQ(line.size(), 20u * 15u) << "line " << lines;
        for (size_t f = 0; f < 20; ++f) EXPECT_EQ(line[f * 15], ' ') << "fields stay apart";
        start = end + 2;
        ++lines;
    }
    EXPECT_EQ(lines, 101u);
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);  // no bare line feeds

    // Element 100 of every trace is 0, the title's "ł" is -77 and the variant 4.
    const CriteriaFileImage image = parse(text, kFileGroups);
    for (int g = 0; g < kFileGroups; ++g) {
        if (g == kGroupHeader) continue;
        EXPECT_EQ(image.at(g, 100), 0.0f) << "group " << g;
    }
    const size_t l = utf8ToCp1250(kTitle).find('\xB3');
    ASSERT_NE(l, std::string::npos);
    EXPECT_EQ(image.at(kGroupHeader, kHeaderTitle + int(l)), -77.0f);
    EXPECT_EQ(image.at(kGroupHeader, kHeaderTitle + int(kTitle.size())), 0.0f);
    EXPECT_EQ(image.at(kGroupHeader, kHeaderVariant), 4.0f);
}

TEST(CriteriaFile, AFileLaidOutFromTheTableReadsCorrectly) {
    const std::string title = utf8ToCp1250(" Wirak nr : [Łąka]. Zdarzenie nr  1. ");
    const std::string text = handMadeFile(20, [&](int g, int n) -> double {
        if (n == 100 && g != kGroupHeader) return 0;
        switch (g) {
            case kGroupIo:
                return 0.5 + n;
            case kGroupImax:
                return 100 + n;
            case kGroupHeader:
                if (n == 0) return 120;
                if (n == 1) return 400;
                if (n == 2) return 4;
                if (n == 84) return 3;
                if (n == 85) return 30;
                return titleElement(title, n);
            case kGroupCurrent1:
                return 1000 + n;
            case kGroupPlaneX:
                return -n;
            case kGroupPlaneY:
                return 2 * n;
            case kGroupFlag0:
                return n % 2;
            case kGroupFlag1:
                return n % 2 ? 0 : 2;
            case kGroupFlag7:
                return n >= 50 ? 128 : 0;
            case kGroupBinary9:
                return n >= 50 ? -10 : -20;
            default:
                return g >= kGroupBinary1 && g < kGroupBinary1 + 7 ? 140 - 20 * (g - 2) : 0;
        }
    });
    CriteriaFileData d = readCriteriaFileImage(parse(text, kFileGroups));
    EXPECT_EQ(d.FileVariant, 3);
    EXPECT_EQ(d.title, " Wirak nr : [Łąka]. Zdarzenie nr  1. ");
    const CriteriaRecord& r = d.record;
    EXPECT_EQ(r.LevelA, 120.0f);
    EXPECT_EQ(r.LevelB, 400.0f);
    EXPECT_EQ(r.LevelIo, 4.0f);
    EXPECT_EQ(r.LevelX, 30.0f);
    EXPECT_EQ(r.Io[7], 7.5f);
    EXPECT_EQ(r.Imax[99], 199.0f);
    EXPECT_EQ(r.Current1[42], 1042.0f);
    EXPECT_EQ(r.PlaneX[37], -37.0f);
    EXPECT_EQ(r.PlaneY[37], 74.0f);
    EXPECT_EQ(r.Flag0[37], 1);
    EXPECT_EQ(r.Flag1[36], 2);
    EXPECT_EQ(r.Flag7[60], 128);
    EXPECT_EQ(r.Binary[0][3], 140);
    EXPECT_EQ(r.Binary[6][3], 20);
    EXPECT_EQ(r.Binary[8][49], -20);
    EXPECT_EQ(r.Binary[8][50], -10);
}

TEST(CriteriaFile, BelowVariant3TheTitleIs60CharactersAndThereIsNoPlane) {
    // Eighty characters, of which an older file's reader takes sixty.
    const std::string title(80, 'T');
    for (int groups : {kOlderFileGroups, kFileGroups}) {
        const std::string text = handMadeFile(groups, [&](int g, int n) -> double {
            if (g == kGroupHeader) return n == 84 ? 2 : n == 85 ? 30 : titleElement(title, n);
            return g == kGroupPlaneX ? 5 : g == kGroupBinary9 ? -10 : 1;
        });
        CriteriaFileData d = readCriteriaFileImage(parse(text, groups));
        EXPECT_EQ(d.FileVariant, 2) << groups;
        EXPECT_EQ(d.title, std::string(60, 'T')) << groups;
        EXPECT_EQ(d.record.LevelX, 0.0f) << groups;
        EXPECT_EQ(d.record.PlaneX[10], 0.0f) << groups;
        EXPECT_EQ(d.record.Binary[8][10], 0) << groups;
        EXPECT_EQ(d.record.Binary[7][10], 1) << "Binary8 is there: " << groups;
    }
}

TEST(CriteriaFile, AFileThatIsNotAWholeTableOfItsLayoutIsRefused) {
    const std::string good =
        formatCriteriaFile(fillCriteriaFileImage(variedRecord(), utf8ToCp1250(kTitle), 4));
    const std::string firstLine = good.substr(0, good.find("\r\n") + 2);
    std::string notANumber = good;
    notANumber.replace(notANumber.find("\r\n") + 2 + 20, 5, "abcde");
    std::string nan = good;
    nan.replace(3, 3, "nan");
    struct Case {
        const char* what;
        std::string text;
        int groups;
    } cases[] = {
        {"empty", "", kFileGroups},
        {"short", good.substr(0, good.size() - firstLine.size()), kFileGroups},
        {"a line too many", good + firstLine, kFileGroups},
        {"a field missing", good.substr(0, good.size() - 17) + "\r\n", kFileGroups},
        {"not a number", notANumber, kFileGroups},
        {"not finite", nan, kFileGroups},
        {"the newer layout read as the older", good, kOlderFileGroups},
        {"binary", std::string(5000, '\0'), kFileGroups},
    };
    for (const Case& c : cases) {
        CriteriaFileImage image;
        image.at(3, 3) = 42;
        std::string problem;
        EXPECT_FALSE(parseCriteriaFile(c.text, c.groups, &image, &problem)) << c.what;
        EXPECT_FALSE(problem.empty()) << c.what;
        EXPECT_EQ(image.at(3, 3), 42.0f) << c.what << ": the image is left alone";
    }
    // Blank lines after the table and a file without the last line break are fine.
    std::string problem;
    CriteriaFileImage image;
    EXPECT_TRUE(parseCriteriaFile(good + "\r\n\r\n", kFileGroups, &image, &problem)) << problem;
    EXPECT_TRUE(parseCriteriaFile(good.substr(0, good.size() - 2), kFileGroups, &image, &problem))
        << problem;
}

TEST(CriteriaFile, TheProposedNameCarriesUnitDateAndCounter) {
    std::tm date{};
    date.tm_mday = 5;
    date.tm_mon = 10;
    date.tm_year = 112;
    EXPECT_EQ(criteriaFileName("ABC", date, 1), "ABC_051112_01.rkt");
    EXPECT_EQ(criteriaFileName("ABC", date, 2), "ABC_051112_02.rkt");
    EXPECT_EQ(criteriaFileName("Słup", date, 123), "Słup_051112_123.rkt");
}
