// Arbitrary bytes as a criteria file: the reader refuses what is not a table and
// takes what is, in either layout, without reading or writing outside its image.
//
// The first byte chooses the layout; the rest is the file.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "registers/criteria_file_format.h"

using namespace wirak;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int groups = (data[0] & 1) != 0 ? kOlderFileGroups : kFileGroups;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    CriteriaFileImage image;
    std::string problem;
    if (!parseCriteriaFile(text, groups, &image, &problem)) return 0;
    // A table that was taken is shown: its quantities, title and variant.
    const CriteriaFileData d = readCriteriaFileImage(image);
    (void)formatCriteriaFile(fillCriteriaFileImage(d.record, d.title, d.FileVariant));
    return 0;
}
