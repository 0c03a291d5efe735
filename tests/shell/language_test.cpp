// The operator's language over the program's panels: in Polish every text is
// the program's own, byte for byte as it was before the program had another
// language (panel_texts_pl.txt holds them, taken from that program); in English
// every text is translated, but for the few that are the same word in both; and
// the program chooses the language by --lang, else by the locale, its control
// names staying the same in every language.
#include "platform/i18n.h"
#include "runtime/headless_driver.h"
#include "runtime/text.h"
#include "shell/Wrakl_v01.h"
#include "tests/shell/panel_texts.h"
#include "ui/main_panel.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <sys/wait.h>

using namespace wirak;

namespace {

// Texts that are the same word in Polish and English (names, units, standards).
const std::set<std::string> kSameInBoth = {
    "Test",
    "Bank 1",
    "Bank 2",
    "ASCII",
    "BINARY",
    "IEEE C37.111-1999",
    "IEEE C37.111-2013",
    "Ro<",
    "Ro>",
    "X",
    "Y",
    "Bit 0",
    "Bit 1",
    "Bit 7",
    "I1 [A]",
    "I2 [A]",
    "I3 [A]",
    "IMAX [A]",
    "Io [A]",
    "t [s]",
    "IMAX, I>, I>> [A]",
    "Io, Io> [A]",
    "Wraklv1",       // the unit name a new settings sheet starts with: data, not a text
    "System Error",  // the unit's own words, English in Polish too
    "rfc2217://",    // the network port address's scheme, the start of what is typed
};

bool hasLetter(const std::string& text) {
    for (unsigned char c : text)
        if (std::isalpha(c) || c >= 0x80) return true;
    return false;
}

std::string fileText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(PanelLanguage, InPolishEveryTextIsTheProgramsOwnByteForByte) {
    setLanguage(Language::Polish);
    registerProgramPanels({});
    const std::string expected = fileText(WIRAK_TEST_PANEL_TEXTS_PL);
    ASSERT_FALSE(expected.empty());
    const std::string shown =
        test::panelTextListing([](const std::string& s) { return shownText(s); });
    EXPECT_EQ(shown, expected);
}

// Each text of the panels as the operator reads it in `language`, by where it is.
std::map<std::string, std::string> shownTexts(Language language) {
    setLanguage(language);
    registerProgramPanels({});
    std::map<std::string, std::string> out;
    for (const test::PanelText& t : test::programPanelTexts()) out[t.where] = shownText(t.text);
    return out;
}

TEST(PanelLanguage, InEnglishEveryTextIsTranslated) {
    const auto polish = shownTexts(Language::Polish);
    const auto english = shownTexts(Language::English);
    std::string untranslated;
    size_t texts = 0;
    for (const auto& [where, text] : polish) {
        if (!hasLetter(text)) continue;
        ++texts;
        auto it = english.find(where);
        ASSERT_NE(it, english.end()) << where << " has no English text";
        if (it->second == text && kSameInBoth.count(text) == 0)
            untranslated += where + " = \"" + text + "\"\n";
    }
    EXPECT_GT(texts, 300u);  // the walk reached the panels
    EXPECT_EQ(english.size(), polish.size());
    EXPECT_EQ(untranslated, "") << "texts shown in Polish in English:\n" << untranslated;
}

TEST(PanelLanguage, TheSameWordsInBothAreReallyUsedAndReallyTheSame) {
    // A word on the list that the program no longer shows, or that English now
    // translates, would hide an untranslated text.
    setLanguage(Language::English);
    registerProgramPanels({});
    std::set<std::string> used;
    for (const test::PanelText& t : test::programPanelTexts())
        if (kSameInBoth.count(t.text) != 0) used.insert(t.text);
    for (const std::string& word : kSameInBoth) {
        EXPECT_EQ(used.count(word), 1u) << word << " is on no panel";
        EXPECT_EQ(shownText(word), word) << word << " is translated";
    }
}

// The headless frontend reads the run-time's texts in the operator's language:
// labels, ring items, a box's title and text; the stable names stay.
int mainPanelWithABox() {
    registerProgramPanels({});
    const int panel = runtime().loadPanel(kMainPanelName);
    runtime().showPanel(panel);
    runtime().setRingIndex(panel, kMainControlMode, 0);
    runtime().postMessagePopup(N_("Błąd"), N_("Nie można wyświetlić błędu"), MessageIcon::None);
    runtime().runUserInterface();
    return 0;
}

std::string headless(Language language, const std::string& script) {
    setLanguage(language);
    std::istringstream in(script);
    std::ostringstream out;
    runHeadless(in, out, mainPanelWithABox);
    return out.str();
}

TEST(HeadlessLanguage, ReadingsCarryTheTextsOfTheLanguageUnderTheSameNames) {
    const std::string script =
        "wait popup 5000\nread Wrakl_v01.readBank1\nread Wrakl_v01.controlMode\n";
    const std::string english = headless(Language::English, script);
    EXPECT_NE(english.find("popup message \"Error\" \"Cannot show the error\""), std::string::npos)
        << english;
    EXPECT_NE(english.find("value Wrakl_v01.readBank1 \"Read bank 1\""), std::string::npos)
        << english;
    EXPECT_NE(english.find("value Wrakl_v01.controlMode 0 \"Local\""), std::string::npos)
        << english;
}

TEST(HeadlessLanguage, InPolishTheReadingsAreThePrograms) {
    const std::string script =
        "wait popup 5000\nread Wrakl_v01.readBank1\nread Wrakl_v01.controlMode\n";
    const std::string polish = headless(Language::Polish, script);
    EXPECT_NE(polish.find("popup message \"Błąd\" \"Nie można wyświetlić błędu\""),
              std::string::npos)
        << polish;
    EXPECT_NE(polish.find("value Wrakl_v01.readBank1 \"Odczyt banku 1\""), std::string::npos)
        << polish;
    EXPECT_NE(polish.find("value Wrakl_v01.controlMode 0 \"Lokalne\""), std::string::npos)
        << polish;
}

// `wirak --list-controls` with the given options and environment.
std::string listControls(const std::string& env, const std::string& options) {
    const std::string command = "env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG " + env + " " +
                                WIRAK_EXECUTABLE + " --list-controls " + options;
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    ::pclose(pipe);
    return out;
}

// The stable names of a listing, without the texts.
std::string namesOf(const std::string& listing) {
    std::istringstream in(listing);
    std::string line, names;
    while (std::getline(in, line)) {
        const size_t quote = line.find('"');
        names += line.substr(0, quote) + "\n";
    }
    return names;
}

TEST(ProgramLanguage, LangWinsThenTheLocaleThenPolish) {
    struct Case {
        const char* env;
        const char* options;
        bool english;
    };
    const Case cases[] = {
        {"", "", false},
        {"LANG=C.UTF-8", "", false},
        {"LANG=POSIX", "", false},
        {"LANG=en_GB.UTF-8", "", true},
        {"LANG=de_DE.UTF-8", "", false},  // no German catalogue
        {"LANG=pl_PL.UTF-8 LC_MESSAGES=en_US.UTF-8", "", true},
        {"LANGUAGE=en LANG=pl_PL.UTF-8", "", true},
        {"LC_ALL=pl_PL.UTF-8 LANG=en_GB.UTF-8", "", false},
        // --lang works with no English locale on the machine, and over the locale.
        {"LC_ALL=C", "--lang en", true},
        {"LANG=en_GB.UTF-8", "--lang pl", false},
    };
    const std::string polish = listControls("", "--lang pl");
    ASSERT_NE(polish.find("\"Odczyt banku 1\""), std::string::npos) << polish.substr(0, 400);
    for (const Case& c : cases) {
        const std::string listing = listControls(c.env, c.options);
        const bool english = listing.find("\"Read bank 1\"") != std::string::npos;
        EXPECT_EQ(english, c.english) << c.env << " " << c.options;
        EXPECT_EQ(english, listing != polish) << c.env << " " << c.options;
        EXPECT_EQ(namesOf(listing), namesOf(polish)) << "control names changed: " << c.env;
    }
}

TEST(ProgramLanguage, AnUnknownLanguageIsRefusedInEnglish) {
    const int status = std::system(
        (std::string(WIRAK_EXECUTABLE) + " --list-controls --lang de > /dev/null 2>&1").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
