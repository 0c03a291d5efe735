// The Intel HEX reader on small files written here: the accepted subset, and the
// damaged files it refuses before anything could be sent to a unit.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/operator.h"
#include "firmware/FlashReProg.h"
#include "tests/engine/recording_operator.h"
#include "tests/support/intel_hex.h"

using namespace wirak;
using namespace wirak::test;

namespace {

// The text as a file in a folder of its own, read as the program reads it. Not
// tmpfile(): the Windows run-time makes that file in the root of the drive, and
// under Wine, with test programs running side by side, it once gave no file at all.
HexImageResult parse(const std::string& text) {
    char folder[] = "/tmp/wirak-hexparse-XXXXXX";
    if (!::mkdtemp(folder)) {
        ADD_FAILURE() << "no folder for the HEX text";
        return HexImageResult::NoData;
    }
    const std::string path = std::string(folder) + "/plik.hex";
    std::FILE* file = std::fopen(path.c_str(), "w+b");
    if (!file) {
        ADD_FAILURE() << "cannot make " << path;
        ::rmdir(folder);
        return HexImageResult::NoData;
    }
    std::fwrite(text.data(), 1, text.size(), file);
    std::rewind(file);
    const HexImageResult result = parseHexImage(file);
    std::fclose(file);
    std::remove(path.c_str());
    ::rmdir(folder);
    return result;
}

std::vector<uint8_t> imageRead() {
    return {FlashImage, FlashImage + (ImageEnd - ImageStart)};
}

std::vector<uint8_t> bytes(size_t n, uint8_t first) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
    return b;
}

std::string data(uint16_t address, const std::vector<uint8_t>& d, bool lower = false) {
    return hexRecordLine(0, address, d, lower);
}

}  // namespace

TEST(HexReader, AFileFromC1StartsTheImageAtC10000) {
    ASSERT_EQ(parse(extendedLinearAddress(0x00C1) + data(0, bytes(16, 1)) +
                    data(16, bytes(16, 17)) + endRecord()),
              HexImageResult::Valid);
    EXPECT_EQ(ImageStart, 0xC10000u);
    EXPECT_EQ(ImageEnd, 0xC10020u);
    EXPECT_EQ(imageRead(), bytes(32, 1));
}

TEST(HexReader, ARunAcrossC10000IsOneImageWithItsAddressRecordBetween) {
    const std::vector<uint8_t> image = testImage(0x10040);
    const std::string text = hexFileOf(0xC00000, image);
    const std::string c1 = extendedLinearAddress(0x00C1);
    ASSERT_NE(text.find(c1), std::string::npos);
    ASSERT_EQ(parse(text), HexImageResult::Valid);
    EXPECT_EQ(ImageStart, 0xC00000u);
    EXPECT_EQ(ImageEnd, 0xC10040u);
    EXPECT_EQ(imageRead(), image);

    // Without the address record the data at 0x0000 lies below the image.
    std::string without = text;
    without.erase(without.find(c1), c1.size());
    EXPECT_EQ(parse(without), HexImageResult::SyntaxError);
}

TEST(HexReader, TheBlockUnderE0IsPassedOverWhateverItHolds) {
    const std::string e0 = extendedLinearAddress(0x00E0) + data(0x1234, bytes(16, 0xE0)) +
                           hexRecordLine(5, 0, {0, 0, 0, 0}) + data(0, bytes(8, 0xEE));
    ASSERT_EQ(parse(extendedLinearAddress(0x00C0) + data(0, bytes(16, 1)) + e0 +
                    extendedLinearAddress(0x00C0) + data(16, bytes(16, 17)) + endRecord()),
              HexImageResult::Valid);
    EXPECT_EQ(imageRead(), bytes(32, 1)) << "neither a gap nor part of the image";
    // Back in the image the data must go on where it stopped.
    EXPECT_EQ(parse(extendedLinearAddress(0x00C0) + data(0, bytes(16, 1)) + e0 +
                    extendedLinearAddress(0x00C0) + data(32, bytes(16, 17)) + endRecord()),
              HexImageResult::SyntaxError);
}

TEST(HexReader, WhatTheSubsetRefuses) {
    const std::string start = extendedLinearAddress(0x00C0) + data(0, bytes(16, 1));
    const struct {
        const char* what;
        std::string text;
        HexImageResult expected;
    } cases[] = {
        {"a type 5 record in the image", start + hexRecordLine(5, 0, {0, 0xC0, 0, 0}) + endRecord(),
         HexImageResult::SyntaxError},
        {"no end record", start, HexImageResult::SyntaxError},
        {"a gap", start + data(32, bytes(16, 0)) + endRecord(), HexImageResult::SyntaxError},
        {"an overlap", start + data(8, bytes(16, 0)) + endRecord(), HexImageResult::SyntaxError},
        {"a data record without data", start + data(16, {}) + endRecord(),
         HexImageResult::SyntaxError},
        {"upper address 0x00C2 first",
         extendedLinearAddress(0x00C2) + data(0, bytes(16, 1)) + endRecord(),
         HexImageResult::WrongStart},
        {"data first", data(0, bytes(16, 1)) + endRecord(), HexImageResult::WrongStart},
        {"a run that starts inside the block",
         extendedLinearAddress(0x00C0) + data(0xFFF0, bytes(16, 1)) + endRecord(),
         HexImageResult::SyntaxError},
        {"an empty file", "", HexImageResult::WrongStart},
        {"the end record first", endRecord(), HexImageResult::WrongStart},
        {"text around the records", "firmware 2.1\r\n" + start + "\r\n; end\r\n" + endRecord(),
         HexImageResult::Valid},
        {"only the address and the end record", extendedLinearAddress(0x00C0) + endRecord(),
         HexImageResult::NoData},
        {"data only under 0x00E0",
         extendedLinearAddress(0x00C1) + extendedLinearAddress(0x00E0) + data(0, bytes(16, 1)) +
             endRecord(),
         HexImageResult::NoData},
        {"69 632 bytes from 0xC10000", hexFileOf(0xC10000, testImage(69632)),
         HexImageResult::PastFlashEnd},
        {"the last byte at 0xC20000", hexFileOf(0xC10000, testImage(0x10001)),
         HexImageResult::PastFlashEnd},
        {"the last byte at 0xC1FFFF", hexFileOf(0xC10000, testImage(0x10000)),
         HexImageResult::Valid},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.text), c.expected) << c.what;
}

TEST(HexReader, LowerCaseDigitsGiveTheSameImageAsUpperCase) {
    const std::vector<uint8_t> image = testImage(300);
    ASSERT_EQ(parse(hexFileOf(0xC00000, image, 32, true)), HexImageResult::Valid);
    EXPECT_EQ(imageRead(), image);
}

TEST(HexReader, ADamagedRecordIsASyntaxError) {
    const std::string start = extendedLinearAddress(0x00C0) + data(0, bytes(16, 1));
    std::string garbled = data(16, bytes(16, 0xA0));
    garbled[12] = 'G';
    std::string blank = data(16, bytes(16, 0xA0));
    blank[20] = ' ';
    std::string endWithoutChecksum = endRecord();
    endWithoutChecksum.erase(endWithoutChecksum.size() - 4, 2);
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a bad data checksum",
         start + hexRecordLine(0, 16, bytes(16, 0xA0), false, 1) + endRecord()},
        {"a bad end checksum", start + hexRecordLine(1, 0, {}, false, 1)},
        {"an end record without its checksum", start + endWithoutChecksum},
        {"a bad first checksum",
         hexRecordLine(4, 0, {0x00, 0xC0}, false, 1) + data(0, bytes(16, 1)) + endRecord()},
        {"a letter that is no digit", start + garbled + endRecord()},
        {"a blank inside a record", start + blank + endRecord()},
        {"129 data bytes", start + data(16, testImage(129)) + endRecord()},
        {"a record cut off by the end of the file",
         start + data(16, bytes(16, 0xA0)).substr(0, 20)},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.text), HexImageResult::SyntaxError) << c.what;
}

TEST(HexReader, AnImageFillsAtMost128KiB) {
    const std::vector<uint8_t> full = testImage(kFlashImageSize);
    ASSERT_EQ(parse(hexFileOf(0xC00000, full, 128)), HexImageResult::Valid);
    EXPECT_EQ(ImageEnd - ImageStart, kFlashImageSize);
    EXPECT_EQ(imageRead(), full);

    std::string over = hexFileOf(0xC00000, full, 128);
    over.insert(over.size() - endRecord().size(),
                extendedLinearAddress(0x00C2) + data(0, bytes(1, 0)));
    EXPECT_EQ(parse(over), HexImageResult::PastFlashEnd);
}

// Every refused file is named to the operator with what is wrong with it; a valid
// one passes without a word.
TEST(HexReader, EveryRefusedFileIsShownToTheOperatorWithItsReason) {
    RecordingOperator boxes;
    setOperatorInterface(&boxes);
    auto read = [](const std::string& text) {
        std::FILE* file = std::tmpfile();
        std::fputs(text.c_str(), file);
        std::rewind(file);
        const int result = ReadHexImage(file);
        std::fclose(file);
        return result;
    };
    const std::string firstData = data(0, bytes(4, 1));
    const struct {
        const char* what;
        std::string text;
        std::string shown;
    } cases[] = {
        {"a syntax error", extendedLinearAddress(0x00C0) + data(0, bytes(4, 1)),
         "Błąd skladni pliku IntelHEX\n"},
        {"upper address 0x00C2 first", extendedLinearAddress(0x00C2) + endRecord(),
         "Plik nie jest obrazem pamięci FLASH Wiraka:\npierwszy rekord nie jest rekordem adresu "
         "00C0 ani 00C1\n:0200000400C238\n"},
        {"data first", firstData + endRecord(),
         "Plik nie jest obrazem pamięci FLASH Wiraka:\npierwszy rekord nie jest rekordem adresu "
         "00C0 ani 00C1\n" +
             firstData.substr(0, firstData.size() - 2) + "\n"},
        {"an empty file", "",
         "Plik nie jest obrazem pamięci FLASH Wiraka:\npierwszy rekord nie jest rekordem adresu "
         "00C0 ani 00C1\n(plik nie zawiera żadnego rekordu)\n"},
        {"no byte for the flash", extendedLinearAddress(0x00C0) + endRecord(),
         "Plik IntelHEX nie zawiera danych dla pamięci FLASH Wiraka.\nNic nie zostało wysłane "
         "do Wiraka.\n"},
        {"past the end of the flash", hexFileOf(0xC10000, testImage(0x10010)),
         "Dane pliku IntelHEX wychodzą poza koniec pamięci FLASH Wiraka (c1ffff):\nrekord od "
         "adresu c20000 sięga do c2000f.\nNic nie zostało wysłane do Wiraka.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = boxes.shown().size();
        EXPECT_EQ(read(c.text), 0);
        ASSERT_EQ(boxes.shown().size(), before + 1);
        EXPECT_EQ(boxes.shown().back().title, "Błąd");
        EXPECT_EQ(boxes.shown().back().text, c.shown);
    }
    const size_t before = boxes.shown().size();
    EXPECT_EQ(read(hexFileOf(0xC00000, bytes(4, 1))), 1);
    EXPECT_EQ(boxes.shown().size(), before);
    setOperatorInterface(nullptr);
}

// The file the operator chose is opened only when it is a regular file of a size
// a HEX file of this flash can have; a larger one is refused by name, unread.
TEST(HexReader, AFileLargerThanAnyImageOfTheFlashIsRefusedByName) {
    RecordingOperator boxes;
    setOperatorInterface(&boxes);
    char folder[] = "/tmp/wirak-hex-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string good = std::string(folder) + "/dobry.hex";
    const std::string large = std::string(folder) + "/duzy.hex";
    {
        std::FILE* f = std::fopen(good.c_str(), "wb");
        std::fputs(hexFileOf(0xC00000, bytes(4, 1)).c_str(), f);
        std::fclose(f);
        // A valid image, followed by more than any image of the flash takes.
        f = std::fopen(large.c_str(), "wb");
        std::fputs(hexFileOf(0xC00000, bytes(4, 1)).c_str(), f);
        const std::string filler(1 << 20, ' ');
        for (int i = 0; i < 9; ++i) std::fwrite(filler.data(), 1, filler.size(), f);
        std::fclose(f);
    }
    std::FILE* file = OpenHexFile(good);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadHexImage(file), 1);
    std::fclose(file);
    EXPECT_TRUE(boxes.shown().empty());

    EXPECT_EQ(OpenHexFile(large), nullptr);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].title, "Błąd");
    EXPECT_EQ(boxes.shown()[0].text, "Nie można odczytać pliku IntelHEX\n" + large +
                                         "\nPlik jest za duży na plik IntelHEX\n");
    setOperatorInterface(nullptr);
    std::remove(good.c_str());
    std::remove(large.c_str());
    ::rmdir(folder);
}
