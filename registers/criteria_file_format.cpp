#include "registers/criteria_file_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/cp1250.h"
#include "platform/i18n.h"

namespace wirak {

namespace {

constexpr size_t kTraceSamples = static_cast<size_t>(kRecordSamples);

template <class T>
void putTrace(CriteriaFileImage& image, int group, const std::array<T, kRecordStorage>& trace) {
    for (int n = 0; n < kFileElements; ++n)
        image.at(group, n) = static_cast<float>(trace[size_t(n)]);
}

void takeTrace(const CriteriaFileImage& image, int group,
               std::array<float, kRecordStorage>& trace) {
    for (size_t n = 0; n < kTraceSamples; ++n) trace[n] = image.at(group, int(n));
}

// A whole number from a file value: the fraction dropped, kept to [low, high].
long long wholeNumber(float v, long long low, long long high) {
    if (!(v >= static_cast<float>(low))) return low;
    if (!(v <= static_cast<float>(high))) return high;
    return static_cast<long long>(v);
}

void takeBinary(const CriteriaFileImage& image, int group,
                std::array<int16_t, kRecordStorage>& trace) {
    for (size_t n = 0; n < kTraceSamples; ++n)
        trace[n] = static_cast<int16_t>(wholeNumber(image.at(group, int(n)), -32768, 32767));
}

void takeFlags(const CriteriaFileImage& image, int group,
               std::array<uint8_t, kRecordStorage>& flags) {
    for (size_t n = 0; n < kTraceSamples; ++n)
        flags[n] = static_cast<uint8_t>(wholeNumber(image.at(group, int(n)), 0, 255));
}

// The title's bytes up to the first 0: each element a signed 8-bit character code.
std::string takeTitle(const CriteriaFileImage& image, int length) {
    std::string bytes;
    for (int i = 0; i < length; ++i) {
        const long long c = wholeNumber(image.at(kGroupHeader, kHeaderTitle + i), -128, 255);
        if (c == 0) break;
        bytes.push_back(static_cast<char>(static_cast<uint8_t>(c & 0xFF)));
    }
    return cp1250ToUtf8(bytes);
}

void appendField(std::string& line, float v) {
    char text[32];
    int n = std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    if (n >= kFileFieldWidth) n = std::snprintf(text, sizeof text, "%.8g", static_cast<double>(v));
    line.append(static_cast<size_t>(std::max(0, kFileFieldWidth - n)), ' ');
    line.append(text, static_cast<size_t>(n));
}

bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\r';
}

bool isBlank(std::string_view line) {
    for (char c : line)
        if (!isSeparator(c)) return false;
    return true;
}

// The numbers of one line; false with the reason when a field is not a finite
// decimal number or the count is not `groups`.
bool parseLine(std::string_view line, int lineNumber, int groups, CriteriaFileImage& image,
               std::string* problem) {
    int field = 0;
    size_t i = 0;
    while (i < line.size()) {
        if (isSeparator(line[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < line.size() && !isSeparator(line[end])) ++end;
        std::string_view token = line.substr(i, end - i);
        i = end;
        std::string_view digits = token.front() == '+' ? token.substr(1) : token;
        float v = 0;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        if (ec != std::errc() || ptr != digits.data() + digits.size() || !std::isfinite(v)) {
            *problem = format(tr("Wiersz %1: \"%2\" nie jest liczbą"), lineNumber, token);
            return false;
        }
        if (field < groups) image.at(field, lineNumber - 1) = v;
        ++field;
    }
    if (field != groups) {
        *problem =
            format(tr("Wiersz %1 ma %2 wartości zamiast %3"), lineNumber, field, groups);
        return false;
    }
    return true;
}

}  // namespace

CriteriaFileImage fillCriteriaFileImage(const CriteriaRecord& r, std::string_view titleBytes,
                                        int variant) {
    CriteriaFileImage image;
    putTrace(image, kGroupIo, r.Io);
    putTrace(image, kGroupImax, r.Imax);
    for (int t = 0; t < 7; ++t) putTrace(image, kGroupBinary1 + t, r.Binary[size_t(t)]);
    putTrace(image, kGroupCurrent1, r.Current1);
    putTrace(image, kGroupCurrent2, r.Current2);
    putTrace(image, kGroupCurrent3, r.Current3);
    putTrace(image, kGroupBinary8, r.Binary[7]);
    putTrace(image, kGroupPlaneX, r.PlaneX);
    putTrace(image, kGroupPlaneY, r.PlaneY);
    putTrace(image, kGroupFlag0, r.Flag0);
    putTrace(image, kGroupFlag1, r.Flag1);
    putTrace(image, kGroupFlag7, r.Flag7);
    putTrace(image, kGroupBinary9, r.Binary[8]);

    image.at(kGroupHeader, kHeaderLevelA) = r.LevelA;
    image.at(kGroupHeader, kHeaderLevelB) = r.LevelB;
    image.at(kGroupHeader, kHeaderLevelIo) = r.LevelIo;
    const size_t length = std::min(titleBytes.size(), static_cast<size_t>(kFileTitleLength));
    for (size_t i = 0; i < length; ++i)
        image.at(kGroupHeader, kHeaderTitle + int(i)) = static_cast<int8_t>(titleBytes[i]);
    image.at(kGroupHeader, kHeaderVariant) = static_cast<float>(variant);
    image.at(kGroupHeader, kHeaderLevelX) = r.LevelX;
    return image;
}

std::string formatCriteriaFile(const CriteriaFileImage& image) {
    std::string text;
    text.reserve(size_t(kFileElements) * (kFileGroups * kFileFieldWidth + 2));
    for (int n = 0; n < kFileElements; ++n) {
        for (int g = 0; g < kFileGroups; ++g) appendField(text, image.at(g, n));
        text += "\r\n";
    }
    return text;
}

bool parseCriteriaFile(std::string_view text, int groups, CriteriaFileImage* image,
                       std::string* problem) {
    CriteriaFileImage read;
    int lines = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (lines == kFileElements) {
            if (isBlank(line)) continue;
            *problem = format(tr("Plik ma więcej niż %1 wierszy"), kFileElements);
            return false;
        }
        ++lines;
        if (!parseLine(line, lines, groups, read, problem)) return false;
    }
    if (lines < kFileElements) {
        *problem = format(tr("Plik jest za krótki: ma %1 wierszy zamiast %2"), lines, kFileElements);
        return false;
    }
    *image = read;
    return true;
}

CriteriaFileData readCriteriaFileImage(const CriteriaFileImage& image) {
    CriteriaFileData d;
    CriteriaRecord& r = d.record;
    takeTrace(image, kGroupIo, r.Io);
    takeTrace(image, kGroupImax, r.Imax);
    for (int t = 0; t < 7; ++t) takeBinary(image, kGroupBinary1 + t, r.Binary[size_t(t)]);
    r.LevelA = image.at(kGroupHeader, kHeaderLevelA);
    r.LevelB = image.at(kGroupHeader, kHeaderLevelB);
    r.LevelIo = image.at(kGroupHeader, kHeaderLevelIo);

    const auto variant = static_cast<uint8_t>(
        wholeNumber(image.at(kGroupHeader, kHeaderVariant), -(1LL << 40), 1LL << 40) & 0xFF);
    if (variant < 3) {
        d.title = takeTitle(image, kOlderFileTitleLength);
        d.FileVariant = 2;
    } else {
        d.title = takeTitle(image, kFileTitleLength);
        d.FileVariant = variant;
        r.LevelX = image.at(kGroupHeader, kHeaderLevelX);
    }
    // The file keeps the entry's date only in its title's text.
    r.DateKnown = entryDateFromText(d.title, &r.Date);
    takeTrace(image, kGroupCurrent1, r.Current1);
    takeTrace(image, kGroupCurrent2, r.Current2);
    takeTrace(image, kGroupCurrent3, r.Current3);
    takeBinary(image, kGroupBinary8, r.Binary[7]);
    if (d.FileVariant > 2) {
        takeTrace(image, kGroupPlaneX, r.PlaneX);
        takeTrace(image, kGroupPlaneY, r.PlaneY);
        takeFlags(image, kGroupFlag0, r.Flag0);
        takeFlags(image, kGroupFlag1, r.Flag1);
        takeFlags(image, kGroupFlag7, r.Flag7);
        takeBinary(image, kGroupBinary9, r.Binary[8]);
    }
    return d;
}

std::string criteriaFileName(const std::string& unitName, const std::tm& date, int counter) {
    char tail[48];
    std::snprintf(tail, sizeof tail, "_%02d%02d%02d_%02d.rkt", date.tm_mday, date.tm_mon + 1,
                  date.tm_year % 100, counter);
    return unitName + tail;
}

}  // namespace wirak
