// The firmware update against a simulated unit, as an operator runs it from the
// main panel: the pages on the line, the questions about unclear pages and where
// writing resumes after them, the interrupted updates, and afterwards what the
// unit's flash holds.

#include <cstdio>
#include <filesystem>

#include "contract/write_question.h"
#include "engine/codes.h"
#include "tests/firmware/flash_fixture.h"

using namespace wirak;
using namespace wirak::test;

namespace {

constexpr uint32_t kImageStart = 0xC10000;

std::string hex(uint32_t a) {
    char t[16];
    std::snprintf(t, sizeof t, "%x", a);
    return t;
}

}  // namespace

class Programming : public FlashOnSim {
  protected:
    // The update ended: the callback returned, reply-wait mode is left and the
    // poll timer runs again.
    void expectProgramWorksOn() {
        EXPECT_EQ(ReplyWaitMode.load(), 0u);
        EXPECT_TRUE(runtime().isTimerEnabled(panelHandle, kMainPollTimer));
        EXPECT_TRUE(runtime().progressDialogs().empty());
    }
    size_t restartsReceived() { return received(0x68); }
};

TEST_F(Programming, AThousandByteImageGoesOutAsEightPagesAndTheFlashHoldsExactlyTheImage) {
    connect();
    const std::vector<uint8_t> image = testImage(1000);
    // Left over from an answer no one waited for: the first wait is not cut short.
    ReplyDone = 1;
    ReplyFailed = 1;
    const long long press = pressWithFile("Wrakl_v01.firmware", hexFile(kImageStart, image));

    // While the pages go out the operator waits behind a dialog that cannot abort.
    ASSERT_TRUE(until([] { return !runtime().progressDialogs().empty(); }));
    const int dialog = runtime().progressDialogs().back();
    const ProgressState progress = runtime().progressSnapshot(dialog);
    EXPECT_EQ(progress.title, "Proszę czekać cztery minuty");
    EXPECT_EQ(progress.label, "Postęp zapisu pamieci FLASH");
    EXPECT_TRUE(progress.modal);
    EXPECT_EQ(runtime().operatorAbortProgress(dialog), kUiRefused);
    EXPECT_FALSE(runtime().isTimerEnabled(panelHandle, kMainPollTimer));

    ASSERT_TRUE(finished(press));
    EXPECT_TRUE(shown("Komunikat", kProgrammedText));
    expectProgramWorksOn();

    // Two link tests of 48 words each (the second may be sent again while the
    // unit is still restarting), then eight pages of 128 bytes.
    std::vector<std::vector<uint8_t>> boots;
    ASSERT_GE(received(100, &boots), 2u);
    for (const auto& b : boots) {
        ASSERT_EQ(b.size(), 192u);
        for (size_t w = 0; w < 48; ++w)
            EXPECT_EQ(
                b[w * 4] | b[w * 4 + 1] << 8 | b[w * 4 + 2] << 16 | uint32_t(b[w * 4 + 3]) << 24,
                kEnterBootWord);
    }
    std::vector<std::vector<uint8_t>> pages;
    ASSERT_EQ(received(0x65, &pages), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(pageAddresses()[i], kImageStart + i * 128);
        ASSERT_EQ(pages[i].size(), 132u);
    }
    const std::vector<uint8_t> last(pages[7].begin() + 4, pages[7].end());
    EXPECT_TRUE(std::equal(image.begin() + 896, image.end(), last.begin()));  // 104 image bytes
    EXPECT_EQ(std::vector<uint8_t>(last.begin() + 104, last.end()), std::vector<uint8_t>(24, 0));

    // Restarted into its loader before the pages and into the new firmware after.
    EXPECT_GE(restartsReceived(), 2u);
    EXPECT_FALSE(inLoader());
    EXPECT_TRUE(holdsExactly(kImageStart, image));

    // The unit answers the program as before.
    operatorHand.press("Wrakl_v01.readBank2");
    EXPECT_TRUE(until([&] { return received(0x01) >= 2 && showsUnit("Slup 7"); }));
}

TEST_F(Programming, AnImageAcrossTheLoadersWindowLeavesItsEightPagesOut) {
    connect();
    const std::vector<uint8_t> image = testImage(0x4480);
    const long long press = pressWithFile("Wrakl_v01.firmware", hexFile(kFlashBase, image));
    ASSERT_TRUE(finished(press));
    EXPECT_TRUE(shown("Komunikat", kProgrammedText));

    const std::vector<uint32_t> written = pageAddresses();
    EXPECT_EQ(written.size(), 0x4480 / 128 - 8u);
    for (uint32_t a : written) EXPECT_FALSE(a >= 0xC04000 && a < 0xC04400) << std::hex << a;
    EXPECT_EQ(std::count(written.begin(), written.end(), 0xC03F80u), 1);
    EXPECT_EQ(std::count(written.begin(), written.end(), 0xC04400u), 1);
    EXPECT_TRUE(holdsExactly(kFlashBase, image));
    EXPECT_EQ(flashAt(0xC04000, 0x400), before(0xC04000, 0x400));
    expectProgramWorksOn();
}

TEST_F(Programming, StatusZeroAtPlus180AndRetryWritesAgainFromPlus100) {
    connect();
    const std::vector<uint8_t> image = testImage(1000);
    sim->setFailingPage(0, sim::FailingPage{kImageStart + 0x180, false});
    const long long press = pressWithFile("Wrakl_v01.firmware", hexFile(kImageStart, image));

    PopupRequest question;
    ASSERT_TRUE(operatorHand.waitForPopup(kVeryLong, &question));
    EXPECT_EQ(question.title, "Błąd");
    EXPECT_EQ(question.text,
              "Błąd zapisu pamięci FLASH Wiraka o adresie: " + hex(kImageStart + 0x180) +
                  " !!!\nPowtórzyć programowanie strony pamięci FLASH ?\n");
    sim->setFailingPage(0, std::nullopt);  // the page takes the next write
    operatorHand.answer({true, ""});
    ASSERT_TRUE(finished(press));

    const std::vector<uint32_t> expected = {0x000, 0x080, 0x100, 0x180, 0x100,
                                            0x180, 0x200, 0x280, 0x300, 0x380};
    std::vector<uint32_t> written = pageAddresses();
    for (uint32_t& a : written) a -= kImageStart;
    EXPECT_EQ(written, expected);
    EXPECT_TRUE(shown("Komunikat", kProgrammedText));
    EXPECT_TRUE(holdsExactly(kImageStart, image));
    expectProgramWorksOn();
}

// Where writing resumes after the unit names an address other than its page's.
TEST_F(Programming, AReturnedAddressIsRoundedDownAndWritingResumesAtTheBoundaryBelowIt) {
    const struct {
        uint32_t reported;  // relative to the image start, for the page at +0x300
        const char* text;
        uint32_t resumesAt;
    } cases[] = {
        {0x205, " przy zapisie pamięci FLASH Wiraka jest niepodzielny przez 128 !!!\n\t\t\t",
         0x200},
        {0x280, " przy zapisie pamięci FLASH Wiraka jest nieprawidlowy !!!\n\t\t", 0x200},
        // An address ahead of the page, or outside the image, would skip pages the
        // unit never received: writing resumes at the page itself.
        {0x800, " przy zapisie pamięci FLASH Wiraka jest nieprawidlowy !!!\n\t\t", 0x300},
        {0u - kImageStart, " przy zapisie pamięci FLASH Wiraka jest nieprawidlowy !!!\n\t\t",
         0x300},
    };
    connect();
    const std::vector<uint8_t> image = testImage(1000);
    const std::string file = hexFile(kImageStart, image);
    int done = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(hex(c.reported));
        sim->clearReceivedFrames();
        sim->withUnit(0, [&](sim::UnitState& u) {
            u.oddPageAnswer = sim::OddPageAnswer{kImageStart + 0x300, 1, kImageStart + c.reported};
        });
        const long long press = pressWithFile("Wrakl_v01.firmware", file);
        PopupRequest question;
        ASSERT_TRUE(operatorHand.waitForPopup(kVeryLong, &question));
        EXPECT_EQ(question.text, "Zwrócony adres: " + hex(kImageStart + c.reported) + c.text +
                                     "Powtórzyć programowanie strony pamięci FLASH ?\n");
        sim->withUnit(0, [](sim::UnitState& u) { u.oddPageAnswer.reset(); });
        operatorHand.answer({true, ""});
        ASSERT_TRUE(finished(press));

        std::vector<uint32_t> written = pageAddresses();
        ASSERT_GE(written.size(), 8u);
        const std::vector<uint32_t> after(written.begin() + 7, written.end());
        std::vector<uint32_t> expected;
        for (uint32_t a = c.resumesAt; a < 0x400; a += 0x80) expected.push_back(kImageStart + a);
        EXPECT_EQ(after, expected);
        EXPECT_EQ(shownCount("Komunikat", kProgrammedText), ++done);
        EXPECT_TRUE(holdsExactly(kImageStart, image));
    }
    expectProgramWorksOn();
}

// On the radio a lost answer leaves the channel to its noise.
TEST_F(Programming, EightLostAnswersInARowAreRetriedWithoutAQuestionAndTheNinthAsks) {
    connect(sim::LineKind::radio);
    const std::vector<uint8_t> image = testImage(1000);
    const long long press = pressWithFile("Wrakl_v01.firmware", hexFile(kImageStart, image));
    ASSERT_TRUE(until([&] { return writesOf(kImageStart + 0x80) == 1; }, kVeryLong));
    sim->setFaults({.dropNext = 100000});  // from the next page on nothing comes back

    const std::string question = answerQuestion(true);
    sim->setFaults({});
    ASSERT_TRUE(finished(press));
    EXPECT_EQ(question,
              "\tBłąd transmisji radiowej podczas programowania\npamięci FLASH Wiraka !!!\n"
              "Powtórzyć wysłanie zapisu strony pamięci zaczynającej się od adresu:" +
                  hex(kImageStart + 0x100));
    EXPECT_EQ(questionsAsked(), 1) << "the first eight were retried without asking";
    EXPECT_EQ(writesOf(kImageStart + 0x100), 10u) << "nine lost, then the one after Retry";
    EXPECT_TRUE(shown("Komunikat", kProgrammedText));
    EXPECT_TRUE(holdsExactly(kImageStart, image));
    expectProgramWorksOn();
}

// A status the unit should never send: the page is passed over with a message,
// and the update does not end as done.
TEST_F(Programming, APageAnsweredWithAnUnknownStatusMakesTheUpdateFail) {
    connect();
    const std::vector<uint8_t> image = testImage(1000);
    sim->withUnit(0, [](sim::UnitState& u) {
        u.oddPageAnswer = sim::OddPageAnswer{kImageStart + 0x100, 2, kImageStart + 0x100};
    });
    const long long press = pressWithFile("Wrakl_v01.firmware", hexFile(kImageStart, image));
    ASSERT_TRUE(finished(press));
    EXPECT_EQ(shownCount("Błąd",
                         "\t\t\tBłąd logiki programu !!!\nNastąpi pominięcie błędu w "
                         "trakcie zapisu strony pamięci zaczynającej się od adresu:" +
                             hex(kImageStart + 0x100)),
              1);
    EXPECT_EQ(pageAddresses().size(), 8u) << "the other pages are written";
    EXPECT_TRUE(shown("Błąd", kNotProgrammedText));
    EXPECT_FALSE(shown("Komunikat", kProgrammedText));
    EXPECT_FALSE(inLoader());
    EXPECT_NE(flashAt(kImageStart + 0x100, 128),
              std::vector<uint8_t>(image.begin() + 0x100, image.begin() + 0x180));
    expectProgramWorksOn();
}

// A unit that restarts hears nothing for a while, and a strict one answers an
// empty EnterBOOT with nothing of an earlier one: the second link test must
// reach the unit's loader once it is up.
class StrictUnit : public Programming {
  protected:
    void updates(sim::LineKind line) {
        connect(line, [](sim::Options& o) {
            o.strictLoader = true;
            o.restartDeaf = std::chrono::milliseconds(300);
        });
        const std::vector<uint8_t> image = testImage(1000);
        ASSERT_TRUE(finished(pressWithFile("Wrakl_v01.firmware", hexFile(kImageStart, image))));
        EXPECT_TRUE(shown("Komunikat", kProgrammedText));
        EXPECT_FALSE(shown("Błąd", "EnterBOOT z ErrorFlash"));
        EXPECT_TRUE(holdsExactly(kImageStart, image));
        EXPECT_FALSE(inLoader());
        expectProgramWorksOn();
    }
};

TEST_F(StrictUnit, IsUpdatedOnTheRadio) {
    updates(sim::LineKind::radio);
}

TEST_F(StrictUnit, IsUpdatedOnRs485) {
    updates(sim::LineKind::rs485);
}

// The unit falls silent while it restarts into the new firmware: every page was
// written and confirmed, which is what the operator is told, with the advice to
// compare the flash with the file first; the comparison then settles it.
TEST_F(Programming, AllPagesConfirmedButTheRestartUnansweredAdvisesAVerificationNotADamagedUnit) {
    connect();
    runtime().setTimerEnabled(panelHandle, kMainPollTimer, false);
    const std::vector<uint8_t> image = testImage(1000);
    const std::string file = hexFile(kImageStart, image);
    const long long press = pressWithFile("Wrakl_v01.firmware", file);
    ASSERT_TRUE(until([&] { return writesOf(kImageStart + 0x380) == 1; }, kVeryLong));
    const size_t restarts = restartsReceived();
    ASSERT_TRUE(until([&] { return restartsReceived() > restarts; }, kVeryLong));
    sim->setSilent(0, true);
    ASSERT_TRUE(until(
        [&] { return shown("Błąd", "Błąd transmisji radiowej podczas ponownego\nuruchomienia"); },
        kVeryLong));
    sim->setSilent(0, false);
    ASSERT_TRUE(finished(press));

    EXPECT_EQ(shownCount("Błąd",
                         "Wszystkie strony pamięci FLASH Wiraka zostały zapisane\ni potwierdzone "
                         "przez Wiraka, ale jego ponowne uruchomienie\nnie zostało potwierdzone."
                         "\n\nPrzed dalszą pracą wykonaj weryfikację pamięci FLASH\nz tym samym "
                         "plikiem.\n"),
              1);
    EXPECT_FALSE(shown("Błąd", "uskodzony"));
    EXPECT_FALSE(shown("Komunikat", kProgrammedText));
    EXPECT_EQ(pageAddresses().size(), 8u);
    EXPECT_FALSE(inLoader());
    expectProgramWorksOn();

    ASSERT_TRUE(finished(pressWithFile("Wrakl_v01.verifyFlash", file)));
    EXPECT_TRUE(shown("Komunikat",
                      "Weryfikacja pamięci FLASH Wiraka\nwykonana została ze skutkiem "
                      "pozytywnym.\n"));
}

// An exit pressed while the update runs waits until the update has ended: the
// port stays open until the unit runs its new firmware.
TEST_F(Programming, AnExitPressedDuringTheUpdateWaitsForItsEnd) {
    connect();
    const std::vector<uint8_t> image = testImage(1000);
    const long long update = pressWithFile("Wrakl_v01.firmware", hexFile(kImageStart, image),
                                           [&] { press("Wrakl_v01.exit"); });
    ASSERT_TRUE(finished(update));
    EXPECT_TRUE(shown("Komunikat", kProgrammedText));
    EXPECT_TRUE(holdsExactly(kImageStart, image));
    EXPECT_FALSE(inLoader());
    EXPECT_TRUE(until([] { return PortOpen == 0; })) << "and then the program ends";
}

TEST_F(Programming, ACorruptedEnterBootEchoFailsTheLinkTestAndTheUnitIsRestarted) {
    connect();
    sim->withUnit(0, [](sim::UnitState& u) { u.corruptEcho = true; });
    const long long press =
        pressWithFile("Wrakl_v01.firmware", hexFile(kImageStart, testImage(1000)));
    ASSERT_TRUE(finished(press));
    EXPECT_TRUE(shown("Błąd",
                      "Zbyt słaba komunikacja radiowa w kierunku od Wiraka\naby przeprowadzić "
                      "programowanie pamięci FLASH Wiraka !!!\n(EnterBOOT z ErrorFlash)\n"));
    EXPECT_TRUE(shown("Błąd", kNotProgrammedText));
    EXPECT_FALSE(shown("Komunikat", kProgrammedText));
    EXPECT_EQ(received(100), 1u);
    EXPECT_EQ(received(0x65), 0u);
    EXPECT_GE(restartsReceived(), 1u) << "the restart attempt";
    EXPECT_EQ(sim->flash(0), flashBefore);
    expectProgramWorksOn();
}

TEST_F(Programming, ACancelledUpdateEndsWithTheRestartIntoTheFirmware) {
    connect();
    const std::vector<uint8_t> image = testImage(1000);
    sim->setFailingPage(0, sim::FailingPage{kImageStart + 0x180, false});
    const long long press = pressWithFile("Wrakl_v01.firmware", hexFile(kImageStart, image));
    ASSERT_TRUE(until([&] { return writesOf(kImageStart + 0x180) == 1; }, kVeryLong));
    const size_t restartsBefore = restartsReceived();
    EXPECT_NE(answerQuestion(false), "");
    ASSERT_TRUE(finished(press));

    EXPECT_TRUE(shown("Błąd", kNotProgrammedText));
    EXPECT_FALSE(shown("Komunikat", kProgrammedText));
    EXPECT_GT(restartsReceived(), restartsBefore);
    EXPECT_FALSE(inLoader());
    EXPECT_EQ(pageAddresses().size(), 4u) << "nothing after the page in question";
    const std::vector<uint8_t> written(image.begin(), image.begin() + 0x180);
    EXPECT_EQ(flashAt(kImageStart, 0x180), written);
    EXPECT_EQ(flashAt(kImageStart + 0x180, 0x280), before(kImageStart + 0x180, 0x280));
    expectProgramWorksOn();
}

TEST_F(Programming, TheConverterPulledOutEndsInTheFailureAndTheProgramWorksOnOnceThePortIsOpen) {
    connect();
    const std::vector<uint8_t> image = testImage(40 * 128);
    const std::string file = hexFile(kImageStart, image);
    const long long press = pressWithFile("Wrakl_v01.firmware", file);
    ASSERT_TRUE(until([&] { return pageAddresses().size() >= 5; }, kVeryLong));
    sim->unplug();

    // The operator gives the port up when asked, and the page question after it.
    while (!runtime().waitForEvent(press, std::chrono::milliseconds(50)))
        if (operatorHand.hasWaitingPopup()) operatorHand.answer({false, ""});
    EXPECT_TRUE(shown("Bląd obsługi RS232", "konwertera RS232 <-> USB"));
    EXPECT_TRUE(shown("Błąd", kNotProgrammedText));
    EXPECT_TRUE(shown("Błąd", "Błąd transmisji radiowej podczas ponownego\nuruchomienia Wiraka"));
    EXPECT_FALSE(shown("Komunikat", kProgrammedText));
    EXPECT_EQ(ReplyWaitMode.load(), 0u);
    EXPECT_LT(pageAddresses().size(), 40u);

    // The converter back in: the unit is still in its loader, which gives up
    // waiting and starts its firmware; the operator opens the port again.
    ASSERT_TRUE(inLoader()) << "no restart could reach it";
    sim->withUnit(0, [](sim::UnitState& u) { u.loader.patience = std::chrono::milliseconds(500); });
    ASSERT_TRUE(sim->replug());
    ASSERT_TRUE(until([&] { return PortOpen == 0; }));
    const size_t readsBefore = received(0x01);
    operatorHand.setValue("Wrakl_v01.port", 5);
    ASSERT_TRUE(until([&] { return received(0x01) > readsBefore && showsUnit("Slup 7"); }));
    EXPECT_FALSE(inLoader());
    sim->withUnit(0, [](sim::UnitState& u) { u.loader.patience = sim::LoaderState{}.patience; });

    // The update runs again and this time writes the whole image.
    sim->clearReceivedFrames();
    const long long again = pressWithFile("Wrakl_v01.firmware", file);
    ASSERT_TRUE(finished(again));
    EXPECT_TRUE(shown("Komunikat", kProgrammedText));
    EXPECT_TRUE(holdsExactly(kImageStart, image));
    EXPECT_FALSE(inLoader());
    expectProgramWorksOn();
}

TEST_F(Programming, TheButtonsRefuseWithoutAPortAndTheUpdateWithTheLinkSuspended) {
    startSim(units({{.number = 5, .variant = 4, .name = "Slup 7"}}));
    startProgram(97, 5);  // no such port
    for (const char* button :
         {"Wrakl_v01.firmware", "Wrakl_v01.verifyFlash", "Wrakl_v01.quickVerifyFlash"}) {
        ASSERT_TRUE(finished(press(button), kLong));
    }
    int noPort = 0;
    for (const auto& p : operatorHand.popups())
        noPort += p.request.title == "komunikat - Wirak -" &&
                  p.request.text ==
                      "Błednie wybrany port komunikacyjny.\nKomunikacja jest zatrzymana.\nWbierz "
                      "prawidłowy port komunikacyjny.";
    EXPECT_EQ(noPort, 3);

    // A unit that stopped answering leaves the link suspended: no update then.
    operatorHand.setValue("Wrakl_v01.port", 5);
    ASSERT_TRUE(until([&] { return showsUnit("Slup 7"); }));
    sim->setSilent(0, true);
    ASSERT_TRUE(until([&] { return shown("RS232 Komunikat", "Brak komunikacji"); }));
    ASSERT_TRUE(finished(press("Wrakl_v01.firmware"), kLong));
    EXPECT_TRUE(shown("komunikat - Wirak -",
                      "\t\tKomunikacja jest zatrzymana!.\n\tZapis pamięci FLASH wymaga "
                      "komunikacji z Wirakem.\nOdczytaj nastawy Wiraka i spróbuj ponownie zapisać "
                      "pamięć FLASH."));
    EXPECT_EQ(received(100), 0u);
}

// A file that holds nothing for the unit's flash, or more than it has room for,
// is refused with its reason before a single frame of the update goes out.
TEST_F(Programming, AnImageThatIsNotAWholeFirmwareIsRefusedBeforeAnyFrame) {
    const struct {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"only the address and the end record", extendedLinearAddress(0x00C0) + endRecord(),
         "Plik IntelHEX nie zawiera danych dla pamięci FLASH Wiraka."},
        {"data only under 0x00E0",
         extendedLinearAddress(0x00C0) + extendedLinearAddress(0x00E0) +
             hexRecordLine(0, 0, testImage(32)) + endRecord(),
         "Plik IntelHEX nie zawiera danych dla pamięci FLASH Wiraka."},
        {"69 632 bytes from 0xC10000", hexFileOf(kImageStart, testImage(69632)),
         "wychodzą poza koniec pamięci FLASH Wiraka (c1ffff):\nrekord od adresu c20000"},
        {"a data record first", hexRecordLine(0, 0, testImage(16)) + endRecord(),
         "pierwszy rekord nie jest rekordem adresu 00C0 ani 00C1\n:10000000"},
    };
    connect();
    // No status request of the poll is counted as the update's.
    runtime().setTimerEnabled(panelHandle, kMainPollTimer, false);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = files() + "/refused" + std::to_string(n++) + ".h86";
        writeTextFile(path, c.text);
        sim->clearReceivedFrames();
        const size_t told = ShellOnSim::shownCount("Błąd", c.reason);
        ASSERT_TRUE(finished(pressWithFile("Wrakl_v01.firmware", path)));
        EXPECT_EQ(ShellOnSim::shownCount("Błąd", c.reason), told + 1);
        EXPECT_FALSE(shown("Komunikat", kProgrammedText));
        EXPECT_FALSE(shown("Błąd", kNotProgrammedText));
        for (uint8_t code : {100, 0x65, 0x68}) EXPECT_EQ(received(code), 0u) << int(code);
        EXPECT_EQ(sim->flash(0), flashBefore);
        EXPECT_FALSE(inLoader());
        expectProgramWorksOn();
        runtime().setTimerEnabled(panelHandle, kMainPollTimer, false);
    }
}

// Every fourth answer of the unit carries another code, and the operator is slow
// to close the box that says so. The execution thread does not wait for it: the
// pages go on while the first box is open, and its repeats are one box after it.
TEST_F(Programming, AnswersWithAnotherCodeAreOneBoxThatHoldsNoPageBackThenOneCount) {
    connect();
    const std::vector<uint8_t> image = testImage(4000);
    operatorHand.setAutoAnswerMessages(false);
    sim->setFaults({.wrongCodeEvery = 4});
    const long long press = pressWithFile("Wrakl_v01.firmware", hexFile(kImageStart, image));
    const std::string wrong = "Odebrano inna ramke!";
    PopupRequest first;
    ASSERT_TRUE(operatorHand.waitForPopup(kVeryLong, &first));
    EXPECT_EQ(first.title, "Błąd");
    EXPECT_EQ(first.text, wrong);

    // The update comes to its end while that box is still open.
    ASSERT_TRUE(until([&] { return shown("Komunikat", kProgrammedText); }, kVeryLong));
    EXPECT_EQ(shownCount("Błąd", wrong), 1);
    sim->setFaults({});
    for (int i = 0; i < 20 && operatorHand.waitForPopup(std::chrono::seconds(5)); ++i)
        ASSERT_TRUE(operatorHand.answer({true, {}}));
    ASSERT_TRUE(finished(press));
    EXPECT_TRUE(holdsExactly(kImageStart, image));

    std::vector<std::string> counts;
    for (const auto& p : operatorHand.popups())
        if (p.request.title == "Błąd" && p.request.text.rfind(wrong + "\n", 0) == 0)
            counts.push_back(p.request.text.substr(wrong.size() + 1));
    EXPECT_EQ(shownCount("Błąd", wrong), 1);
    ASSERT_EQ(counts.size(), 1u);
    int repeats = 0;
    ASSERT_EQ(std::sscanf(counts[0].c_str(), "(powtórzono %d", &repeats), 1) << counts[0];
    EXPECT_GT(repeats, 0);
}

// The update is asked about first, with the question turned off too: "Nie"
// sends the unit nothing, "Tak" writes what was listed.
TEST_F(Programming, TheUpdateIsAskedAboutFirstEvenWithTheQuestionOff) {
    connect();
    answerWriteQuestions(false);
    setWriteQuestionOff(true);
    const std::string file = hexFile(kImageStart, testImage(1000));
    const size_t framesBefore = sim->receivedFrames().size();
    long long event = pressWithFile("Wrakl_v01.firmware", file);
    PopupRequest request;
    ASSERT_TRUE(operatorHand.waitForPopup(kLong, &request));
    EXPECT_EQ(request.title, "Zapis do Wiraka");
    EXPECT_EQ(request.text, "Zapisać do jednostki 5 (Slup 7)?\nPlik : " + file +
                                "\nRozmiar : " + std::to_string(std::filesystem::file_size(file)) +
                                " B, obraz 1000 B\nStrony : 8 po 128 B\n"
                                "Przewidywany czas : około 0 min 2 s");
    ASSERT_TRUE(operatorHand.answer({false, {}}));
    ASSERT_TRUE(finished(event));
    // Nothing of the update: only the poll's status requests went since.
    for (size_t i = framesBefore; i < sim->receivedFrames().size(); ++i)
        EXPECT_EQ(sim->receivedFrames()[i].code, kCmdStatus) << i;
    EXPECT_EQ(sim->flash(0), flashBefore);

    event = pressWithFile("Wrakl_v01.firmware", file);
    ASSERT_TRUE(operatorHand.waitForPopup(kLong, &request));
    ASSERT_TRUE(operatorHand.answer({true, {}}));
    setWriteQuestionOff(false);
    ASSERT_TRUE(finished(event));
    EXPECT_TRUE(shown("Komunikat", kProgrammedText));
}
