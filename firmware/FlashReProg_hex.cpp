// The Intel HEX reader: one record at a time from the open file, and the whole
// image as the unit's flash programming expects it. The accepted files begin
// with an extended linear address record for 0x00C0 or 0x00C1 and then give the
// image as one gap-free ascending run of data records, closed by an end record;
// data under the upper address 0x00E0 is passed over.
//
// Every record's checksum is checked and every digit must be a hex digit (either
// case): a damaged file is refused before anything is sent to a unit, and so is
// a file with no byte for the flash or with bytes beyond its end.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/operator.h"
#include "firmware/FlashReProg.h"
#include "platform/i18n.h"
#include "platform/regular_file.h"

namespace wirak {

HexRecord hexRecord;
uint8_t FlashImage[kFlashImageSize];
uint32_t ImageStart = 0;
uint32_t ImageEnd = 0;
uint16_t UpperAddress = 0;

namespace {

constexpr uint8_t kDataRecord = 0;
constexpr uint8_t kEndRecord = 1;
constexpr uint8_t kExtendedLinearAddress = 4;
constexpr uint16_t kIgnoredUpperAddress = 0x00E0;
// The whole flash and the ignored block in records of one byte each (15
// characters a byte with the line end) stay under 4 MiB; a larger file is no
// image of this unit.
constexpr off_t kLargestHexFile = 8 << 20;

int hexDigit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A character of the record read, for the operator's message about a file that
// is no firmware; a record longer than any valid one is cut.
void keepInText(char c) {
    if (hexRecord.textLength >= kMaxHexRecordText) return;
    hexRecord.text[hexRecord.textLength++] = c;
    hexRecord.text[hexRecord.textLength] = '\0';
}

// The next character of a record, kept in the record's text.
int takeChar(std::FILE* file) {
    const int c = std::fgetc(file);
    if (c != EOF) keepInText(static_cast<char>(c));
    return c;
}

// Two digits, high digit first, into *out; the byte also goes into the record's
// running sum. False at the end of the file or on a character that is no digit.
bool takeByte(std::FILE* file, uint8_t* out, uint8_t& sum) {
    const int high = hexDigit(takeChar(file));
    if (high < 0) return false;
    const int low = hexDigit(takeChar(file));
    if (low < 0) return false;
    *out = static_cast<uint8_t>(high * 16 + low);
    sum = static_cast<uint8_t>(sum + *out);
    return true;
}

uint16_t upperAddressOfRecord() {
    return static_cast<uint16_t>(hexRecord.data[0] * 256 + hexRecord.data[1]);
}

}  // namespace

std::FILE* OpenHexFile(const std::string& path) {
    std::string problem;
    const int fd = openRegularFile(path, &problem);
    if (fd >= 0) {
        struct stat st {};
        std::FILE* file = nullptr;
        if (::fstat(fd, &st) != 0)
            problem = systemErrorText(errno);
        else if (st.st_size > kLargestHexFile)
            problem = N_("Plik jest za duży na plik IntelHEX");
        else if ((file = ::fdopen(fd, "rb")) != nullptr)
            return file;
        else
            problem = systemErrorText(errno);
        ::close(fd);
    }
    ShowMessage(N_("Błąd"),
                format(tr("Nie można odczytać pliku IntelHEX\n%1\n%2\n"), path, tr(problem)));
    return nullptr;
}

HexRecordRead ReadHexRecord(std::FILE* file) {
    hexRecord.textLength = 0;
    hexRecord.text[0] = '\0';
    for (;;) {
        const int c = std::fgetc(file);
        if (c == EOF) return HexRecordRead::None;
        if (c == ':') break;
    }
    keepInText(':');
    // Bytes a short record does not fill read as zero, never as the last record's.
    std::memset(hexRecord.data, 0, sizeof hexRecord.data);
    uint8_t sum = 0;
    uint8_t high = 0, low = 0, checksum = 0;
    if (!takeByte(file, &hexRecord.count, sum)) return HexRecordRead::Damaged;
    if (hexRecord.count > kMaxHexRecordData) return HexRecordRead::Damaged;
    if (!takeByte(file, &high, sum) || !takeByte(file, &low, sum)) return HexRecordRead::Damaged;
    hexRecord.address = static_cast<uint16_t>(high * 256 + low);
    if (!takeByte(file, &hexRecord.type, sum)) return HexRecordRead::Damaged;
    for (int i = 0; i < hexRecord.count; ++i)
        if (!takeByte(file, &hexRecord.data[i], sum)) return HexRecordRead::Damaged;
    // The checksum makes the sum of all the record's bytes zero.
    if (!takeByte(file, &checksum, sum) || sum != 0) return HexRecordRead::Damaged;
    return hexRecord.count == 0 ? HexRecordRead::Empty : HexRecordRead::Whole;
}

namespace {

std::string hexText(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

HexImageResult parseInto(std::FILE* file, HexImageProblem& problem) {
    const HexRecordRead first = ReadHexRecord(file);
    UpperAddress = upperAddressOfRecord();
    ImageStart = ImageEnd = static_cast<uint32_t>(UpperAddress) << 16;
    if (first == HexRecordRead::Damaged) return HexImageResult::SyntaxError;
    const bool startsRight = first == HexRecordRead::Whole && hexRecord.count == 2 &&
                             hexRecord.address == 0 && hexRecord.type == kExtendedLinearAddress &&
                             (UpperAddress == 0x00C0 || UpperAddress == 0x00C1);
    if (!startsRight) {
        problem.firstRecord = hexRecord.text;
        return HexImageResult::WrongStart;
    }

    for (;;) {
        const HexRecordRead read = ReadHexRecord(file);
        if (read == HexRecordRead::Damaged) return HexImageResult::SyntaxError;
        // A record without data ends the image as the end of the file does; the
        // type of the last record taken then decides.
        if (read != HexRecordRead::Whole || hexRecord.type == kEndRecord) break;
        if (hexRecord.type == kExtendedLinearAddress) {
            UpperAddress = upperAddressOfRecord();
            continue;
        }
        if (UpperAddress == kIgnoredUpperAddress) continue;
        const uint32_t linear = (static_cast<uint32_t>(UpperAddress) << 16) + hexRecord.address;
        if (hexRecord.type != kDataRecord || linear != ImageEnd) return HexImageResult::SyntaxError;
        // The whole image must lie in the flash: a unit refuses a page beyond its
        // end only after the pages before it were written.
        if (linear + hexRecord.count > kFlashEnd) {
            problem.recordStart = linear;
            problem.recordEnd = linear + hexRecord.count;
            return HexImageResult::PastFlashEnd;
        }
        std::memcpy(FlashImage + (ImageEnd - ImageStart), hexRecord.data, hexRecord.count);
        ImageEnd += hexRecord.count;
    }
    if (hexRecord.type != kEndRecord) return HexImageResult::SyntaxError;
    // An image without a byte would restart the unit into its loader and back
    // with nothing written.
    return ImageEnd == ImageStart ? HexImageResult::NoData : HexImageResult::Valid;
}

}  // namespace

HexImageResult parseHexImage(std::FILE* file, HexImageProblem* problem) {
    HexImageProblem found;
    const HexImageResult result = parseInto(file, found);
    if (problem) *problem = found;
    return result;
}

namespace {

// The first record's text as the operator reads it: at most one line's worth.
std::string shownRecord(const std::string& text) {
    constexpr size_t kShown = 60;
    if (text.empty()) return N_("(plik nie zawiera żadnego rekordu)");
    if (text.size() <= kShown) return text;
    return text.substr(0, kShown) + "...";
}

}  // namespace

int ReadHexImage(std::FILE* file) {
    HexImageProblem problem;
    std::string text;
    switch (parseHexImage(file, &problem)) {
        case HexImageResult::Valid:
            return 1;
        case HexImageResult::WrongStart:
            text =
                format(tr("Plik nie jest obrazem pamięci FLASH Wiraka:\npierwszy rekord nie jest "
                          "rekordem adresu 00C0 ani 00C1\n%1\n"),
                       tr(shownRecord(problem.firstRecord)));
            break;
        case HexImageResult::SyntaxError:
            text = N_("Błąd skladni pliku IntelHEX\n");
            break;
        case HexImageResult::NoData:
            text =
                N_("Plik IntelHEX nie zawiera danych dla pamięci FLASH Wiraka.\nNic nie "
                "zostało wysłane do Wiraka.\n");
            break;
        case HexImageResult::PastFlashEnd:
            text = format(tr("Dane pliku IntelHEX wychodzą poza koniec pamięci FLASH Wiraka "
                             "(c1ffff):\nrekord od adresu %1 sięga do %2.\nNic nie zostało "
                             "wysłane do Wiraka.\n"),
                          hexText(problem.recordStart), hexText(problem.recordEnd - 1));
            break;
    }
    ShowMessage(N_("Błąd"), text);
    return 0;
}

}  // namespace wirak
