// The event list kept outside the program: the event file's blocks as bytes on
// the disk, its default name, the printout, and the desktop's opener, driven
// through the event panel's buttons (no unit is needed for these).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "contract/feature.h"
#include "platform/i18n.h"
#include "registers/event_file.h"
#include "registers/event_register.h"
#include "registers/event_texts.h"
#include "registers/events_feature.h"
#include "runtime/headless_frontend.h"
#include "runtime/runtime.h"
#include "runtime/text.h"
#include "shell/shell_operator.h"
#include "tests/registers/rfc4180_reader.h"
#include "ui/event_panel.h"
#include "ui/main_panel.h"

using namespace wirak;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The operator's hand, with a printer that may fail and the desktop's real
// opener when asked for.
class Hand : public HeadlessFrontend {
  public:
    std::atomic<bool> printerFails{false};  // written by the test, read by the UI thread
    std::atomic<bool> realOpener{false};    // written by the test, read by the UI thread

    int printText(const std::string& text, const std::string& title) override {
        return printerFails ? -1 : HeadlessFrontend::printText(text, title);
    }
    int openWithDesktop(const std::string& path) override {
        // The desktop's own opener, past the headless frontend's stand-in.
        return realOpener
                   ? UiFrontend::openWithDesktop(path)  // NOLINT(bugprone-parent-virtual-call)
                   : HeadlessFrontend::openWithDesktop(path);
    }
};

class OnlyMainPanel final : public ShellContext {
  public:
    int main = -1;
    int mainPanel() const override { return main; }
    void setPollTimer(bool) override {}
    void setPollInterval(double) override {}
    void selectUnit(int) override {}
    std::span<const FeatureModule* const> features() const override { return {}; }
};

class EventFile : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/wirak-zdn-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        runtime().setFrontend(&hand);
        setOperatorInterface(&boxes_);  // ShowMessage reaches the operator as in the program
        shell_.main = runtime().loadPanel(mainPanelDefinition({}, 1, 5, {}));
        runtime().setText(shell_.main, kMainName, "Słup-12");
        setShellContext(&shell_);
        eventPanelHandle = runtime().loadPanel(eventsFeature().panels.at(0).definition());
        runtime().showPanel(eventPanelHandle);
        loop_ = std::thread([] { runtime().runUserInterface(); });
    }
    void TearDown() override {
        hand.shutdown();
        runtime().quitUserInterface();
        loop_.join();
        runtime().setFrontend(nullptr);
        setShellContext(nullptr);
        setOperatorInterface(nullptr);
        fs::remove_all(dir_);
    }

    // An event in the list as the reader shows it.
    void show(std::initializer_list<uint8_t> time, uint8_t code) {
        EventRecord r;
        std::copy(time.begin(), time.end(), r.time);
        r.code = code;
        std::optional<EventLines> lines = eventLines(r);
        ASSERT_TRUE(lines);
        runtime().appendListItem(eventPanelHandle, kEventList, lines->time, 0);
        runtime().appendListItem(eventPanelHandle, kEventList, lines->text, 0);
    }
    void showThreeEvents() {
        show({0x05, 0x11, 0x12, 0x14, 0x30, 0x00}, 7);
        show({0x06, 0x11, 0x12, 0x08, 0x00, 0x01}, 19);
        show({0x31, 0x12, 0x99, 0x23, 0x59, 0x59}, 107);
    }
    // Presses a button of the event panel, the answer to its popup already given,
    // and waits until the callback has returned.
    void press(const char* button, const PopupAnswer& answer) {
        hand.queueAnswer(answer);
        const long long n = hand.press(std::string("events.") + button);
        ASSERT_GT(n, 0);
        ASSERT_TRUE(runtime().waitForEvent(n, 20s));
    }
    static PopupAnswer file(const std::string& path) { return {true, path}; }

    std::string path(const std::string& name) const { return (fs::path(dir_) / name).string(); }
    static std::string contents(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    bool shownMessage(const std::string& title, const std::string& text) const {
        for (const PopupRecord& p : hand.popups())
            if (p.request.kind == PopupKind::Message && p.request.title == title &&
                p.request.text == text)
                return true;
        return false;
    }

    Hand hand;
    std::string dir_;

  private:
    OnlyMainPanel shell_;
    ShellOperator boxes_;
    std::thread loop_;
};

// The header of a block for the unit "Słup-12", in Windows-1250 with CR LF.
const std::string kHeader =
    "***********************\r\n"
    " Nazwa Zabezpieczenia [S\xB3up-12] \r\n"
    " Rejestrator Zdarze\xF1 \r\n"
    "***********************\r\n";
// The three events of showThreeEvents, as the file keeps them.
const std::string kThreeEvents =
    " 05-11-12 14:30:00 \r\n"
    " Pob.Io          \r\n"
    " 06-11-12 08:00:01 \r\n"
    " Stan Roz\xB3"
    "acznika - prawid\xB3owy\r\n"
    " 31-12-99 23:59:59 \r\n"
    " Wy\xB3\xB9"
    "czenie Linii \r\n";

}  // namespace

TEST(EventFileName, IsTheDayMonthAndTwoDigitYear) {
    struct Case {
        int day, month, year;
        const char* name;
    } cases[] = {
        {1, 1, 2001, "010101.zdn"},
        {5, 11, 2012, "051112.zdn"},
        {31, 12, 1999, "311299.zdn"},
    };
    for (const Case& c : cases) {
        std::tm t{};
        t.tm_mday = c.day;
        t.tm_mon = c.month - 1;
        t.tm_year = c.year - 1900;
        EXPECT_EQ(defaultEventFileName(t), c.name);
    }
}

TEST_F(EventFile, EachSaveAppendsOneBlockInWindows1250WithCrLf) {
    const std::string f = path("zdarzenia.zdn");
    press("save", file(f));  // an empty list: the header alone
    ASSERT_EQ(contents(f), kHeader);

    showThreeEvents();
    press("save", file(f));
    EXPECT_EQ(contents(f), kHeader + kHeader + kThreeEvents);

    // The dialog proposes today's name in the current folder.
    const PopupRequest asked = hand.popups().at(0).request;
    EXPECT_EQ(asked.kind, PopupKind::FileSelect);
    EXPECT_EQ(asked.title, "Zapis do pliku");
    EXPECT_EQ(asked.file.mode, FileDialogMode::Save);
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%d%m%y.zdn", std::localtime(&now));
    EXPECT_EQ(asked.file.proposedName, today);
    EXPECT_EQ(asked.file.defaultPattern, "*.zdn");
    EXPECT_EQ(asked.file.startFolder, "");
    EXPECT_TRUE(asked.file.allowNewFolders);
}

TEST_F(EventFile, ACancelledSaveWritesNothingAndAFailedOneTellsTheOperator) {
    showThreeEvents();
    press("save", PopupAnswer{});
    EXPECT_TRUE(fs::is_empty(dir_));
    EXPECT_FALSE(shownMessage("Błąd", "--- Błąd zapisu ---"));

    // The failure names the file and the system's reason, as the other saves do.
    press("save", file(path("brak/zdarzenia.zdn")));
    EXPECT_TRUE(shownMessage("Błąd", "--- Błąd zapisu ---\n" + path("brak/zdarzenia.zdn") +
                                         ": No such file or directory"));
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(EventFile, ThePrintoutIsThePanelThenTheTitledListing) {
    showThreeEvents();
    press("print", PopupAnswer{});  // the print dialog cancelled: nothing at all
    EXPECT_TRUE(hand.printouts().empty());

    press("print", PopupAnswer{true, {}});
    std::vector<PrintRecord> printed = hand.printouts();
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_TRUE(printed[0].panel);
    EXPECT_EQ(printed[0].panelName, kEventPanelName);
    EXPECT_EQ(printed[0].title, " Zabezpieczenie w Głębi Sieci Wirakl");
    EXPECT_FALSE(printed[1].panel);
    EXPECT_EQ(printed[1].text,
              "\n========== Słup-12 ==========\n\n"
              " 05-11-12 14:30:00 \n"
              " Pob.Io          \n"
              " 06-11-12 08:00:01 \n"
              " Stan Rozłacznika - prawidłowy\n"
              " 31-12-99 23:59:59 \n"
              " Wyłączenie Linii \n");
    EXPECT_FALSE(shownMessage("Uwaga", "--- Bład Wydruku ---"));

    hand.printerFails = true;
    press("print", PopupAnswer{true, {}});
    EXPECT_TRUE(shownMessage("Uwaga", "--- Bład Wydruku ---"));
}

// The opener is a shell script in PATH: Linux only (platform_win_test.cpp has
// the Windows opener).
#ifndef _WIN32
TEST_F(EventFile, TheDesktopsOpenerGetsThePathAsOneArgument) {
    // An opener of our own in front of the real one records what it was given.
    fs::create_directory(path("bin"));
    const std::string opener = path("bin/xdg-open");
    const std::string out = path("opened");
    {
        std::ofstream script(opener);
        script << "#!/bin/sh\nprintf '%s\\0' \"$#\" \"$@\" > \"" << out << ".part\"\nmv \"" << out
               << ".part\" \"" << out << "\"\n";
    }
    fs::permissions(opener, fs::perms::owner_all);
    ::setenv("PATH", (path("bin") + ":" + ::getenv("PATH")).c_str(), 1);
    hand.realOpener = true;

    const std::string chosen = path("zdarzenia \"Słup 12\" 'b' $HOME; ls *.zdn");
    std::ofstream(chosen) << "x";
    press("open", file(chosen));

    const PopupRequest asked = hand.popups().at(0).request;
    EXPECT_EQ(asked.title, "Odecet parametru");
    EXPECT_EQ(asked.file.mode, FileDialogMode::Open);
    EXPECT_EQ(asked.file.proposedName, "*.zdn");
    EXPECT_FALSE(asked.file.allowNewFolders);
    EXPECT_EQ(describePopup(asked),
              "popup file open \"Odecet parametru\" name=\"*.zdn\" filter=\"*.zdn\" folder=\"\"");
    EXPECT_EQ(asked.file.button, FileDialogButton::Load);

    ASSERT_TRUE(hand.waitUntil([&] { return fs::exists(out); }, 20s));
    EXPECT_EQ(contents(out), std::string("1") + '\0' + chosen + '\0');
}
#endif

// When the desktop has no program for the file, or has no opener at all, the
// operator reads it in a box with the file's path (the opener's own words go to
// standard error, which a desktop program's operator never sees).
TEST_F(EventFile, TheOperatorIsToldWhenTheDesktopCannotOpenTheFile) {
    fs::create_directory(path("bin"));
    {
        std::ofstream script(path("bin/xdg-open"));
        script << "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\n"
                  "exit 3\n";
    }
    fs::permissions(path("bin/xdg-open"), fs::perms::owner_all);
    fs::create_directory(path("empty"));
    const std::string oldPath = ::getenv("PATH");
    hand.realOpener = true;
    const struct {
        const char* name;
        std::string searchPath;
    } cases[] = {
        {"no program for the file", path("bin") + ":" + oldPath},
        {"no opener", path("empty")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("PATH", c.searchPath.c_str(), 1);
        const std::string chosen = path(std::string("zdarzenia ") + c.name + ".zdn");
        std::ofstream(chosen) << "x";
        press("open", file(chosen));
        const std::string told = "Nie można otworzyć pliku:\n" + chosen +
                                 "\nSystem nie ma programu, który otwiera taki plik.";
        EXPECT_TRUE(hand.waitUntil([&] { return shownMessage("Błąd", told); }, 20s));
    }
    ::setenv("PATH", oldPath.c_str(), 1);
}

TEST(EventCsv, TextsWithQuotesCommasAndPolishLettersReadBackByAPlainRfc4180Reader) {
    const std::vector<std::string> items = {
        "\033fg00FF00 05-11-12 14:30:00 ", "\033fgFFFFFF Pob.Io          ",
        "\033fgFF0000 31-12-99 23:59:59 ", "\033fgFF0000 Rozłącznik \"Słup, 12\" – żółty, \"\" ",
        "\033fg00FF00 ff-02-03 04:05:06 ", "\033fgFFFFFF wiersz\r\ndrugi",
    };
    const std::string csv = eventCsv(items, {7, 121, 200});
    // UTF-8 as it stands: "ł" is two bytes, not the code page's one.
    EXPECT_NE(csv.find("Rozłącznik"), std::string::npos);
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(test::readRfc4180(csv, &rows)) << csv;
    const std::vector<std::vector<std::string>> expected = {
        {"Data", "Czas", "Kod", "Tekst"},
        {"05-11-12", "14:30:00", "7", "Pob.Io"},
        {"31-12-99", "23:59:59", "121", "Rozłącznik \"Słup, 12\" – żółty, \"\""},
        {"ff-02-03", "04:05:06", "200", "wiersz\r\ndrugi"},
    };
    EXPECT_EQ(rows, expected);
    // An event whose code is not known has an empty code; a lone time line no row.
    rows.clear();
    ASSERT_TRUE(test::readRfc4180(eventCsv({items[0], items[1], items[2]}, {}), &rows));
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                        {"Data", "Czas", "Kod", "Tekst"}, {"05-11-12", "14:30:00", "", "Pob.Io"}}));
    std::tm date{};
    date.tm_mday = 1, date.tm_mon = 0, date.tm_year = 101;
    EXPECT_EQ(defaultEventCsvName(date), "010101.csv");
}

TEST_F(EventFile, TheCsvButtonReplacesTheTableAfterAskingAndTellsAFailedWrite) {
    showThreeEvents();
    const std::string csv = path("zdarzenia.csv");
    press("exportCsv", file(csv));
    ASSERT_FALSE(hand.popups().empty());
    const FileSelectRequest asked = hand.popups().front().request.file;
    EXPECT_EQ(asked.title, "Eksport CSV");
    EXPECT_EQ(asked.filterList, "*.csv");
    EXPECT_EQ(asked.proposedName.substr(6), ".csv");
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(test::readRfc4180(contents(csv), &rows));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2], (std::vector<std::string>{"06-11-12", "08:00:01", "",
                                                 "Stan Rozłacznika - prawidłowy"}));

    // An existing table: "no" keeps it, "yes" replaces it whole (not appended).
    std::ofstream(csv, std::ios::binary) << "stara tabela\r\n";
    hand.queueAnswer(file(csv));
    hand.queueAnswer({false, {}});
    long long n = hand.press("events.exportCsv");
    ASSERT_TRUE(runtime().waitForEvent(n, 20s));
    EXPECT_EQ(contents(csv), "stara tabela\r\n");
    hand.queueAnswer(file(csv));
    hand.queueAnswer({true, {}});
    n = hand.press("events.exportCsv");
    ASSERT_TRUE(runtime().waitForEvent(n, 20s));
    EXPECT_EQ(contents(csv).substr(0, 21), "Data,Czas,Kod,Tekst\r\n");
    EXPECT_EQ(contents(csv).find("stara"), std::string::npos);

    press("exportCsv", file(path("brak/zdarzenia.csv")));
    const std::vector<PopupRecord> popups = hand.popups();
    EXPECT_TRUE(std::any_of(popups.begin(), popups.end(),
                            [](const PopupRecord& p) {
                                return p.request.title == "Błąd" &&
                                       p.request.text.rfind("--- Błąd zapisu ---\n", 0) == 0;
                            }))
        << popups.back().request.title << ": " << popups.back().request.text;
}

// The event list speaks the operator's language; the event file stays as the
// unit's program writes it, and the CSV table follows the language, header too.
TEST(EventLanguage, EveryEventTextIsEnglishInTheListAndTheCsvButTheEventFileStaysPolish) {
    setLanguage(Language::English);
    std::string untranslated;
    int texts = 0;
    for (int code = 1; code < 256; ++code) {
        EventRecord r;
        r.code = static_cast<uint8_t>(code);
        const std::optional<EventLines> lines = eventLines(r);
        if (!lines) continue;
        ++texts;
        const std::string polish = lines->text.substr(kColourEscapeLength);
        if (shownText(lines->text).substr(kColourEscapeLength) == polish &&
            polish != " System Error ")  // the unit's own words, English in Polish too
            untranslated += std::to_string(code) + ": \"" + polish + "\"\n";
    }
    EXPECT_GT(texts, 40);
    EXPECT_EQ(untranslated, "");

    EventRecord trip;
    trip.code = 107;
    const EventLines lines = *eventLines(trip);
    const std::vector<std::string> items = {lines.time, lines.text};
    EXPECT_EQ(shownText(lines.text).substr(kColourEscapeLength), " Line Trip ");
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(test::readRfc4180(eventCsv(items, {107}), &rows));
    EXPECT_EQ(rows,
              (std::vector<std::vector<std::string>>{
                  {"Date", "Time", "Code", "Text"}, {"00-00-00", "00:00:00", "107", "Line Trip"}}));
    const std::string block = eventFileBlock("Slup 12", items);
    EXPECT_NE(block.find(" Wyłączenie Linii \n"), std::string::npos) << block;
    EXPECT_NE(block.find(" Rejestrator Zdarzeń \n"), std::string::npos) << block;
    setLanguage(Language::Polish);
}
