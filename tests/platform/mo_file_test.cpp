// The program's own reader of message catalogues (the Windows build's, which has
// no libintl) against GNU gettext on the program's English catalogue: every
// text, contexts included, the same; and files that are not whole catalogues
// refused.

#include "platform/mo_file.h"
#include "platform/i18n.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace wirak {
namespace {

namespace fs = std::filesystem;

const std::string kEnglish = WIRAK_TEST_LOCALEDIR "/en/LC_MESSAGES/wirak.mo";

std::vector<char> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path writeFile(const std::string& name, const std::vector<char>& bytes) {
    const fs::path path = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST(MoFile, ReadsEveryTextOfTheCatalogueAsGettextDoes) {
    MoFile mo;
    ASSERT_TRUE(mo.load(kEnglish));
    ASSERT_GT(mo.size(), 100u);
    setLanguage(Language::English);
    size_t contexts = 0;
    for (const auto& [key, translation] : mo.texts()) {
        const size_t separator = key.find('\004');
        if (separator == std::string::npos) {
            EXPECT_EQ(tr(key), translation) << key;
        } else {
            ++contexts;
            const std::string context = key.substr(0, separator);
            const std::string polish = key.substr(separator + 1);
            EXPECT_STREQ(trc(context.c_str(), polish.c_str()), translation.c_str()) << key;
        }
    }
    EXPECT_GT(contexts, 0u);
    setLanguage(Language::Polish);
    EXPECT_STREQ(mo.find("Odczyt banku 1"), "Read bank 1");
    EXPECT_EQ(mo.find("a text no catalogue holds"), nullptr);
    EXPECT_EQ(mo.find(""), nullptr);  // the header is no text
}

TEST(MoFile, RefusesWhatIsNotAWholeCatalogue) {
    const std::vector<char> whole = bytesOf(kEnglish);
    ASSERT_GT(whole.size(), 64u);
    std::vector<char> wrongMagic = whole;
    wrongMagic[0] ^= 0x55;
    std::vector<char> cutInTheTexts(whole.begin(), whole.end() - 16);
    std::vector<char> cutInTheHeader(whole.begin(), whole.begin() + 10);
    std::vector<char> tableOutside = whole;
    tableOutside[12] = tableOutside[13] = tableOutside[14] = tableOutside[15] = '\x7f';
    struct Case {
        const char* name;
        const std::vector<char>& bytes;
    };
    for (const Case& c :
         {Case{"wrong-magic", wrongMagic}, Case{"cut-in-the-texts", cutInTheTexts},
          Case{"cut-in-the-header", cutInTheHeader}, Case{"table-outside", tableOutside}}) {
        const fs::path path = writeFile(c.name, c.bytes);
        MoFile mo;
        EXPECT_FALSE(mo.load(path.string())) << c.name;
        EXPECT_EQ(mo.size(), 0u) << c.name;
        fs::remove(path);
    }
    MoFile missing;
    EXPECT_FALSE(missing.load("/nonexistent/wirak.mo"));
}

}  // namespace
}  // namespace wirak
