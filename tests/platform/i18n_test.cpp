// The operator's language: which one the environment asks for, the English
// catalogue without any English locale installed, whole sentences with their
// placeholders, and the system's texts that never follow the language.
#include "platform/i18n.h"

#include <gtest/gtest.h>

#include <libintl.h>
#include <locale.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace wirak {
namespace {

class LanguageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // No English locale on the machine, and none asked for: C.
        ::unsetenv("LANGUAGE");
        ::setenv("LC_ALL", "C", 1);
        ::setlocale(LC_ALL, "C");
    }
    void TearDown() override { setLanguage(Language::Polish); }
};

TEST_F(LanguageTest, TheEnvironmentChoosesByTheFirstVariableSet) {
    struct Case {
        std::map<std::string, std::string> env;
        Language expected;
    };
    const Case cases[] = {
        {{}, Language::Polish},
        {{{"LANG", "en_GB.UTF-8"}}, Language::English},
        {{{"LANG", "en_US"}}, Language::English},
        {{{"LANG", "pl_PL.UTF-8"}}, Language::Polish},
        {{{"LANG", "C"}}, Language::Polish},
        {{{"LANG", "C.UTF-8"}}, Language::Polish},
        {{{"LANG", "POSIX"}}, Language::Polish},
        {{{"LANG", "de_DE.UTF-8"}}, Language::Polish},  // no German catalogue
        {{{"LC_MESSAGES", "en_IE.UTF-8"}, {"LANG", "pl_PL.UTF-8"}}, Language::English},
        {{{"LC_ALL", "pl_PL.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}}, Language::Polish},
        {{{"LC_ALL", "C"}, {"LANG", "en_GB.UTF-8"}}, Language::Polish},
        {{{"LANGUAGE", "en"}, {"LC_ALL", "pl_PL.UTF-8"}}, Language::English},
        {{{"LANGUAGE", "de:en_GB:pl"}, {"LANG", "pl_PL.UTF-8"}}, Language::English},
        {{{"LANGUAGE", ""}, {"LANG", "en_GB.UTF-8"}}, Language::English},  // empty: not set
        {{{"LANGUAGE", "de:fr"}, {"LANG", "en_GB.UTF-8"}}, Language::Polish},
    };
    for (const Case& c : cases) {
        auto getenv = [&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        std::string shown;
        for (const auto& [k, v] : c.env) shown += k + "=" + v + " ";
        EXPECT_EQ(languageFromEnvironment(getenv), c.expected) << shown;
    }
    EXPECT_EQ(languageNamed("en"), Language::English);
    EXPECT_EQ(languageNamed("pl"), Language::Polish);
    EXPECT_FALSE(languageNamed("de").has_value());
}

TEST_F(LanguageTest, EnglishComesFromTheCatalogueWithoutAnEnglishLocale) {
    const char* polish = "Odczyt banku 1";
    EXPECT_EQ(tr(polish), polish);  // Polish: the text itself, no catalogue
    setLanguage(Language::English);
    EXPECT_STREQ(tr(polish), "Read bank 1");
    EXPECT_EQ(tr(std::string(polish)), "Read bank 1");
    // A text the catalogue does not hold stays as it is.
    EXPECT_STREQ(tr("Wraklv1"), "Wraklv1");
    EXPECT_EQ(tr(std::string()), "");
    setLanguage(Language::Polish);
    EXPECT_EQ(tr(polish), polish);
}

TEST_F(LanguageTest, OneTextWithTwoMeaningsHasATranslationForEach) {
    setLanguage(Language::English);
    // "Zapis" is the record on the COMTRADE panel and the write button of another.
    EXPECT_STREQ(trc("rejestracja", "Zapis"), "Record");
    EXPECT_STREQ(trc("przycisk", "Zapis"), "Write");
    // A context the catalogue does not know leaves the Polish.
    EXPECT_STREQ(trc("nieznany", "Zapis"), "Zapis");
}

TEST_F(LanguageTest, SentencesAreTranslatedWholeWithTheirPlaceholders) {
    EXPECT_EQ(format("Kelm nr %1.", 5), "Kelm nr 5.");
    EXPECT_EQ(format("%2 z %1, 100%%", std::string("A"), "B"), "B z A, 100%");
    EXPECT_EQ(format("bez %3", 1), "bez ");  // a missing argument is left out
    setLanguage(Language::English);
    EXPECT_EQ(format(tr("Kelm nr %1."), 12), "Unit no. 12.");
}

TEST_F(LanguageTest, SystemTextsStayInTheCLocaleWhateverTheLanguage) {
    // The C library's own catalogue in Polish, as a Polish desktop has it.
    ::bindtextdomain("libc", WIRAK_TEST_LIBC_LOCALEDIR);
    ::setlocale(LC_MESSAGES, "C.UTF-8");
    ::setenv("LANGUAGE", "pl", 1);
    ::textdomain(::textdomain(nullptr));  // the C library drops what it cached
    ASSERT_STREQ(std::strerror(ENOENT), "Nie ma takiego pliku ani katalogu");
    EXPECT_EQ(systemErrorText(ENOENT), "No such file or directory");
    setLanguage(Language::English);
    EXPECT_EQ(systemErrorText(ENOENT), "No such file or directory");
}

}  // namespace
}  // namespace wirak
