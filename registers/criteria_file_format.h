#pragma once
// The criteria file (".rkt"): one criteria record as a text table of numbers,
// 101 lines (one per element index, CR LF), each with 20 fields of 15 characters
// in group order: Io, Imax, Binary1-Binary7, a header, Current1-Current3,
// Binary8, PlaneX, PlaneY, Flag0, Flag1, Flag7, Binary9. Elements 0-99 of a trace
// are its samples; element 100 is 0. The header holds the three levels, the title
// (one Windows-1250 byte per element, as a signed number), the unit's variant and
// LevelX. An older layout has only the first 14 groups.
//
// Pure functions; the panel that reads and writes files is registers/criteria_file.h.

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "registers/criteria_register.h"

namespace wirak {

inline constexpr int kFileGroups = 20;
inline constexpr int kOlderFileGroups = 14;
inline constexpr int kFileElements = kRecordStorage;  // 101 lines
inline constexpr int kFileFieldWidth = 15;

enum CriteriaFileGroup {
    kGroupIo = 0,
    kGroupImax = 1,
    kGroupBinary1 = 2,  // to kGroupBinary1 + 6: Binary1 to Binary7
    kGroupHeader = 9,
    kGroupCurrent1 = 10,
    kGroupCurrent2 = 11,
    kGroupCurrent3 = 12,
    kGroupBinary8 = 13,
    kGroupPlaneX = 14,
    kGroupPlaneY = 15,
    kGroupFlag0 = 16,
    kGroupFlag1 = 17,
    kGroupFlag7 = 18,
    kGroupBinary9 = 19,
};

// Elements of the header group.
enum CriteriaFileHeader {
    kHeaderLevelA = 0,
    kHeaderLevelB = 1,
    kHeaderLevelIo = 2,
    kHeaderTitle = 3,  // the title's characters from here, 0 after its end
    kHeaderVariant = 84,
    kHeaderLevelX = 85,
};
inline constexpr int kFileTitleLength = 80;       // elements 3-82
inline constexpr int kOlderFileTitleLength = 60;  // elements 3-62, as older programs read it

// CriteriaFileImage: 20 groups of 101 single-precision values, group after group.
struct CriteriaFileImage {
    std::array<float, kFileGroups * kFileElements> values{};
    float& at(int group, int element) { return values[size_t(group * kFileElements + element)]; }
    float at(int group, int element) const {
        return values[size_t(group * kFileElements + element)];
    }
};

// What a criteria file holds, as the file panel shows it.
struct CriteriaFileData {
    CriteriaRecord record;    // samples 0-99 and the levels; what the file does not hold is 0
    std::string title;        // UTF-8
    uint8_t FileVariant = 2;  // 2, or the file's variant when that is 3 or more
};

// The image of a record: the traces, the levels, the title (Windows-1250 bytes;
// the first 80 are kept) and the unit's variant.
CriteriaFileImage fillCriteriaFileImage(const CriteriaRecord& record, std::string_view titleBytes,
                                        int variant);

// The file's text: 101 lines of 20 fields, CR LF. A value is written with nine
// significant digits, which give every single-precision value back exactly (eight
// when nine would fill the whole field, so fields stay apart by a space).
std::string formatCriteriaFile(const CriteriaFileImage& image);

// Reads a file's text of `groups` columns (20 or 14) into a fresh image. Fields
// are decimal numbers separated by spaces, tabs or commas; each line must hold
// exactly `groups` of them and there must be 101 lines (blank lines after them are
// allowed). On failure returns false with the reason in *problem (Polish, for the
// operator) and leaves *image alone.
bool parseCriteriaFile(std::string_view text, int groups, CriteriaFileImage* image,
                       std::string* problem);

// The quantities of an image as the file panel takes them: the title from elements
// 3-62 and FileVariant 2 when the file's variant is below 3, else the title from
// elements 3-82 with LevelX, the plane, the flags and Binary9.
CriteriaFileData readCriteriaFileImage(const CriteriaFileImage& image);

// The proposed name: "%s_%02d%02d%02d_%02d.rkt" from the unit name, the day,
// month and two-digit year, and the save counter.
std::string criteriaFileName(const std::string& unitName, const std::tm& date, int counter);

}  // namespace wirak
