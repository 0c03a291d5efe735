// The text driver of the headless mode, as a script sees it.

#include "runtime/headless_driver.h"
#include "runtime/runtime_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

using namespace wirak;
using namespace wirak::testing;

namespace {

int onTestPanel(int panel, int control, UiEvent event, int eventData1, int) {
    Runtime& rt = runtime();
    if (control == kWrite && event == UiEvent::Commit) {
        showMessageBox("RS232 Komunikat", "Port \"COM3\"\nzajęty");  // as the link shows it
    } else if (control == kClear && event == UiEvent::Commit) {
        int yes = rt.confirmPopup("Uwaga !!!", "Zmienić ???");
        rt.setText(panel, kStatus, yes ? "tak" : "nie");
    } else if (control == kEvents && event == UiEvent::KeyPress && eventData1 == kKeyEnter) {
        rt.openWithDesktop("/tmp/zdarzenia 1.zdn");
    } else if (control == kRun && event == UiEvent::Commit) {
        if (rt.printPanel(panel, {"Wydruk", "", true}) != kPrintCancelled)
            rt.printTextBuffer(" Nastawy\n", "Nastawy");
    } else if (control == kPlot && event == UiEvent::Commit) {
        int sample = -1;
        rt.getCursorSample(panel, control, 1, nullptr, &sample);
        rt.setValue(panel, kReading, sample * 0.02);
    }
    return 0;
}

int programMain() {
    Runtime& rt = runtime();
    rt.registerPanel(testPanel(onTestPanel));
    int p = rt.loadPanel("test");
    rt.appendListItem(p, kEvents,
                      "\x1b"
                      "fg00FF00 05-11-12 14:30:00 ",
                      0);
    rt.appendListItem(p, kEvents,
                      "\x1b"
                      "fgFFFFFF Zmiana Daty",
                      3);
    std::vector<float> y = {1, 2, 3, 4, 5};
    rt.plotY(p, kPlot, std::span<const float>(y), 0xFFFF00);
    rt.setDimmed(p, kCount, true);
    rt.showPanel(p);
    rt.runUserInterface();
    return 7;
}

std::vector<std::string> runScript(const std::string& script,
                                   const std::function<int()>& uiMain = programMain) {
    std::istringstream in(script);
    std::ostringstream out;
    runHeadless(in, out, uiMain);
    std::vector<std::string> lines;
    std::istringstream result(out.str());
    for (std::string l; std::getline(result, l);) lines.push_back(l);
    return lines;
}

}  // namespace

TEST(HeadlessDriver, AScriptDrivesThePanelAndSeesWhatTheOperatorSees) {
    std::vector<std::string> out = runScript(R"(# a session
wait test.name Wraklv1
read test.count
set test.count 12
set test.level 123.456
read test.level
pick test.bank 1
read test.bank
set test.bank "???"
read test.bank
set test.name "Łączność i więcej"
read test.name
rows test.events
press test.write
press test.clear
answer yes
wait idle
read test.status
key test.events enter
cursor test.plot 1 3
read test.reading
read test.plot
press test.run
answer cancel
wait idle
press test.run
answer ok
wait idle
bogus command
quit
)");
    std::vector<std::string> expected = {
        "value test.count 5 dimmed",
        "error set: refused (dimmed, hidden or behind a popup)",
        "value test.level 100.00",
        "value test.bank 1 \"Bank 2\"",
        "value test.bank 2 \"???\"",
        "value test.name \"Łączność i\"",
        "row 0 value=0 colour=00FF00 \" 05-11-12 14:30:00 \"",
        "row 1 value=3 colour=FFFFFF \" Zmiana Daty\"",
        "popup message \"RS232 Komunikat\" \"Port \\\"COM3\\\"\\nzajęty\"",
        "popup confirm \"Uwaga !!!\" \"Zmienić ???\"",
        "value test.status \"tak\"",
        "launch \"/tmp/zdarzenia 1.zdn\"",
        "value test.reading 0.060",
        "value test.plot plots=1 cursor1=1:3 cursor2=0:-1 active=1",
        "popup print test",
        "popup print test",
        "print panel test \"Wydruk\"",
        "print text \"Nastawy\" \" Nastawy\\n\"",
        "error bogus: unknown command",
        "exit 7",
    };
    EXPECT_EQ(out, expected);
}

TEST(HeadlessDriver, NumbersTakeADecimalCommaOrAPoint) {
    std::vector<std::string> out = runScript(R"(set test.level 12,5
read test.level
set test.level 7.25
read test.level
set test.level " 3,5 "
read test.level
set test.level 1,2,3
read test.level
)");
    std::vector<std::string> expected = {
        "value test.level 12.50", "value test.level 7.25", "value test.level 3.50",
        "error set: bad value",   "value test.level 3.50", "exit 7",
    };
    EXPECT_EQ(out, expected);
}

// Each line is malformed; none may do anything but say so. The readings at the
// end show that nothing changed, and the message box that nothing waits for an
// answer (answered at once: auto-answer still on).
TEST(HeadlessDriver, AMalformedCommandIsRefusedWithAnErrorLineAndDoesNothing) {
    const char* tooMany = "too many words (a text with spaces goes in double quotes)";
    struct Case {
        std::string line;
        std::string error;
    } cases[] = {
        {"set test.name Ala ma kota", std::string("error set: ") + tooMany},
        {"set test.name \"Ala ma", "error set: unterminated quote"},
        {"set test.name \"Ala\\xZZ\"", "error set: bad escape \\x (two hexadecimal digits)"},
        {"set test.name \"Ala\\x4\"", "error set: bad escape \\x (two hexadecimal digits)"},
        {"set test.name \"Ala\\q\"", "error set: bad escape \\q"},
        {"set test.name \"Ala\"kot", "error set: text after a closing quote"},
        {"\"set", "error: unterminated quote"},
        {"set test.level 12abc", "error set: bad value"},
        {"press test.write now", std::string("error press: ") + tooMany},
        {"pick test.bank 4294967297", "error pick: bad index"},  // not 1 by wrapping
        {"pick test.bank 1 2", std::string("error pick: ") + tooMany},
        {"answer ok now", std::string("error answer: ") + tooMany},
        {"autoanswer yes", "error autoanswer: on or off"},
        {"wait 2147483648", "error wait: bad time (0 to 2147483647 ms)"},
        {"wait -5", "error wait: bad time (0 to 2147483647 ms)"},
        {"wait idle 99999999999", "error wait: bad time-out"},
        {"read", "error read: missing arguments"},
        {"wait test.name", "error wait: missing arguments"},
        // What the error line shows of an unknown word: its control bytes escaped,
        // and a runaway word (5 MiB) cut to 200 characters with its length.
        {"bo\x07gus\x1b[2J", "error bo\\x07gus\\x1b[2J: unknown command"},
        {"\x01\x1b[2J" + std::string(5 << 20, 'A'),
         "error \\x01\\x1b[2J" + std::string(195, 'A') + "... (5242885 bytes): unknown command"},
    };
    std::string script;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        script += c.line + "\n";
        expected.push_back(c.error);
    }
    script += "read test.name\nread test.level\nread test.bank\npress test.write\nwait popup 200\n";
    expected.insert(expected.end(),
                    {
                        "value test.name \"Wraklv1\"",
                        "value test.level 0.00",
                        "value test.bank 0 \"Bank 1\"",
                        "popup message \"RS232 Komunikat\" \"Port \\\"COM3\\\"\\nzajęty\"",
                        "error wait: time-out",
                        "exit 7",
                    });
    EXPECT_EQ(runScript(script), expected);
}

TEST(HeadlessDriver, EndOfInputCancelsAWaitingPopupAndEndsTheProgram) {
    // The confirmation is never answered: the end of input answers it "no".
    std::vector<std::string> out = runScript("press test.clear\n");
    std::vector<std::string> expected = {
        "popup confirm \"Uwaga !!!\" \"Zmienić ???\"",
        "exit 7",
    };
    EXPECT_EQ(out, expected);
    EXPECT_EQ(runtime().getText(runtime().findPanel("test"), kStatus), "nie");
}

namespace {

// Set once the box that postFromAnotherThread posts is closed.
std::atomic<bool> postedBoxClosed{false};

// "Zapis" posts a box from another thread, which does not wait for it; what runs
// once it is closed takes a while, so a thread left running would still be in it.
int postFromAnotherThread(int, int control, UiEvent event, int, int) {
    if (control != kWrite || event != UiEvent::Commit) return 0;
    std::thread([] {
        runtime().postMessagePopup("Błąd", "Odebrano inna ramke!", MessageIcon::Error, [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            postedBoxClosed = true;
        });
    }).join();
    return 0;
}

}  // namespace

TEST(HeadlessDriver, EndOfInputClosesAPostedBoxAndItsThreadEndsBeforeTheDriverReturns) {
    auto program = [] {
        Runtime& rt = runtime();
        rt.registerPanel(testPanel(postFromAnotherThread));
        rt.showPanel(rt.loadPanel("test"));
        rt.runUserInterface();
        return 7;
    };
    std::vector<std::string> out =
        runScript("autoanswer off\npress test.write\nwait popup\n", program);
    std::vector<std::string> expected = {
        "popup message \"Błąd\" \"Odebrano inna ramke!\" icon=error",
        "exit 7",
    };
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(postedBoxClosed);
}

TEST(HeadlessDriver, ListControlsNamesEveryRegisteredControl) {
    runtime().registerPanel(testPanel());
    std::ostringstream out;
    listControls(out);
    std::string s = out.str();
    EXPECT_NE(s.find("panel test \"Nastawy\"\n"), std::string::npos);
    EXPECT_NE(s.find("test.count numeric \"Port\"\n"), std::string::npos);
    EXPECT_NE(s.find("test.link led \"Łączność\"\n"), std::string::npos);
    EXPECT_NE(s.find("test.plot graph \"Przebiegi\"\n"), std::string::npos);
}

// A toggle whose caption the program wrote at run time reads with that caption,
// the one for its state; a toggle with the captions of its definition reads its
// state alone, as before.
TEST(HeadlessDriver, AToggleReadsWithTheCaptionTheProgramGaveIt) {
    auto program = [](bool captionsAtRunTime) {
        return [captionsAtRunTime] {
            Runtime& rt = runtime();
            rt.registerPanel(testPanel());
            const int p = rt.loadPanel("test");
            if (captionsAtRunTime)
                rt.setOnOffText(p, kRun, "Wybrany: Kelm nr 5.", "Kelm nr 5.\nSLUP-7");
            rt.showPanel(p);
            rt.runUserInterface();
            return 0;
        };
    };
    const std::string script = "read test.run\npress test.run\nread test.run\nwait test.run 1\n";
    std::vector<std::string> expected = {
        "value test.run 0 \"Kelm nr 5.\\nSLUP-7\"",
        "value test.run 1 \"Wybrany: Kelm nr 5.\"",
        "exit 0",
    };
    EXPECT_EQ(runScript(script, program(true)), expected);
    expected = {"value test.run 0", "value test.run 1", "exit 0"};
    EXPECT_EQ(runScript(script, program(false)), expected);
}
