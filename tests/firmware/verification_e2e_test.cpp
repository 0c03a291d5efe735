// The two flash checks against a simulated unit: the comparison with a HEX file,
// page by page, and the unit's own check of its flash narrowed down by halving.

#include <set>

#include "engine/halfduplex.h"
#include "link/INIT.h"
#include "tests/firmware/flash_fixture.h"

using namespace wirak;
using namespace wirak::test;

namespace {

const std::string kPositive =
    "Weryfikacja pamięci FLASH Wiraka\nwykonana została ze skutkiem pozytywnym.\n";
const std::string kNegative =
    "       Weryfikacja pamięci FLASH Wiraka\nwykonana została ze skutkiem negatywnym !!!\n\n    "
    "Należy ponownie zapisać pamięć FLASH. ";
const std::string kNoAnswer =
    "Nie można wykonać weryfikacji pamięci FLASH Wiraka,\nponieważ wystąpił brak komunikacji.\n";

std::string doubtful(const char* address) {
    return std::string("Strona pamięci FLASH zaczynająca się od adresu: ") + address +
           " jest niepewna lub uszkodzona !!!\n\t\tNależy ponownie zapisać pamięć FLASH.";
}

}  // namespace

class Verification : public FlashOnSim {
  protected:
    void expectCheckEnded() {
        EXPECT_EQ(ReplyWaitMode.load(), 0u);
        EXPECT_TRUE(runtime().isTimerEnabled(panelHandle, kMainPollTimer));
        EXPECT_TRUE(runtime().progressDialogs().empty());
    }
};

// A file made of what the unit holds, the loader's window included.
TEST_F(Verification, AFileThatMatchesTheFlashPageForPageIsVerified) {
    connect();
    const std::vector<uint8_t> image = before(kFlashBase, 0x4480);
    const long long press = pressWithFile("Wrakl_v01.verifyFlash", hexFile(kFlashBase, image));
    ASSERT_TRUE(until([] { return !runtime().progressDialogs().empty(); }));
    const ProgressState progress = runtime().progressSnapshot(runtime().progressDialogs().back());
    EXPECT_EQ(progress.title, "Proszę czekać trzy minuty");
    EXPECT_EQ(progress.label, "Postęp weryfikacji pamieci FLASH");
    EXPECT_EQ(progress.abortCaption, "Przerwij");
    ASSERT_TRUE(finished(press));

    const std::vector<uint32_t> compared = pageAddresses(0x66);
    ASSERT_EQ(compared.size(), 0x4480 / 128u);
    for (size_t i = 0; i < compared.size(); ++i) EXPECT_EQ(compared[i], kFlashBase + i * 128);
    EXPECT_EQ(shownCount("Komunikat", kPositive), 1);
    EXPECT_EQ(received(0x65), 0u) << "a check writes nothing";
    expectCheckEnded();
}

TEST_F(Verification, EachDifferingPageIsReportedByItsAddressAndTheResultIsNegative) {
    connect();
    // The unit holds the image with its last page filled with zeros, as written.
    const std::vector<uint8_t> image = testImage(1000);
    std::vector<uint8_t> held = image;
    held.resize(1024, 0);
    sim->withUnit(0, [&](sim::UnitState& u) {
        u.flash.write(0xC10000, held);
        u.flash.damage(0xC10000 + 0x200 + 5);
    });
    const long long press = pressWithFile("Wrakl_v01.verifyFlash", hexFile(0xC10000, image));
    ASSERT_TRUE(finished(press));

    std::vector<std::vector<uint8_t>> pages;
    ASSERT_EQ(received(0x66, &pages), 8u);
    EXPECT_EQ(std::vector<uint8_t>(pages[7].end() - 24, pages[7].end()),
              std::vector<uint8_t>(24, 0));
    EXPECT_EQ(shownCount("Błąd", doubtful("c10200")), 1);
    EXPECT_EQ(shownCount("Błąd", kNegative), 1);
    EXPECT_EQ(shownCount("Komunikat", kPositive), 0);
    expectCheckEnded();
}

// Only a whole comparison gives a verdict: an aborted one says how far it came.
// The answers come late, as on a radio, so the abort may fall into an exchange.
TEST_F(Verification, AnAbortedComparisonSaysItWasBrokenOffAndHowManyPagesWereCompared) {
    connect(sim::LineKind::rs485,
            [](sim::Options& o) { o.turnaround = std::chrono::milliseconds(200); });
    const std::vector<uint8_t> image = before(kFlashBase, 0x4000);
    const long long press = pressWithFile("Wrakl_v01.verifyFlash", hexFile(kFlashBase, image));
    ASSERT_TRUE(until([&] { return received(0x66) >= 5; }, kVeryLong));
    EXPECT_EQ(operatorHand.abortProgress(), kUiOk);
    ASSERT_TRUE(finished(press));
    // A page whose answer came late may have gone out twice.
    const std::vector<uint32_t> sent = pageAddresses(0x66);
    const size_t compared = std::set<uint32_t>(sent.begin(), sent.end()).size();
    EXPECT_LT(compared, 0x4000 / 128u);
    EXPECT_EQ(shownCount("Komunikat", kPositive), 0);
    EXPECT_EQ(shownCount("Błąd", kNegative), 0);
    EXPECT_EQ(shownCount("Komunikat",
                         "Weryfikacja pamięci FLASH Wiraka została przerwana\npo porównaniu " +
                             std::to_string(compared) + " z 128 stron.\n"),
              1);
    expectCheckEnded();
}

// A file that is not what the unit holds is reported once, when the comparison
// has ended: the differing pages named in one list, then one verdict.
TEST_F(Verification, TheDifferingPagesAreListedOnceWithOneVerdict) {
    connect();
    const std::vector<uint8_t> image = testImage(16 * 128);
    sim->withUnit(0, [&](sim::UnitState& u) {
        u.flash.write(0xC10000, image);
        for (uint32_t page : {2, 3, 4, 5, 9}) u.flash.damage(0xC10000 + page * 128 + 7);
    });
    const long long press = pressWithFile("Wrakl_v01.verifyFlash", hexFile(0xC10000, image));
    ASSERT_TRUE(finished(press));

    EXPECT_EQ(received(0x66), 16u);
    EXPECT_EQ(shownCount("Błąd",
                         "Strony pamięci FLASH zaczynające się od adresów:\nc10100-c10280, "
                         "c10480\nsą niepewne lub uszkodzone !!! (razem stron: 5)\n\t\tNależy "
                         "ponownie zapisać pamięć FLASH."),
              1);
    EXPECT_EQ(shownCount("Błąd", kNegative), 1);
    int messages = 0;
    for (const auto& p : operatorHand.popups()) messages += p.request.kind == PopupKind::Message;
    EXPECT_EQ(messages, 2) << "the list and the verdict, nothing else";
    expectCheckEnded();
}

// Programming leaves the loader's window as the loader keeps it, whatever the
// file holds there: after an update the window differs from the file, which is
// no damage, and the rest of the flash is verified.
TEST_F(Verification, AfterAnUpdateAcrossTheLoadersWindowTheWindowIsReportedAsTheLoadersOwn) {
    connect();
    const std::string file = hexFile(kFlashBase, testImage(0x4480));
    ASSERT_TRUE(finished(pressWithFile("Wrakl_v01.firmware", file)));
    ASSERT_EQ(shownCount("Komunikat", kProgrammedText), 1);
    sim->clearReceivedFrames();

    ASSERT_TRUE(finished(pressWithFile("Wrakl_v01.verifyFlash", file)));
    // The unit may still be restarting when the first page goes out.
    const std::vector<uint32_t> compared = pageAddresses(0x66);
    EXPECT_EQ(std::set<uint32_t>(compared.begin(), compared.end()).size(), 0x4480 / 128u)
        << "the window is compared too";
    EXPECT_EQ(shownCount("Komunikat",
                         kPositive +
                             "\nOkno programu ładującego c04000-c043ff różni się od pliku.\nZapis "
                             "pamięci FLASH nie zmienia tego okna,\nwięc nie świadczy to o "
                             "uszkodzeniu.\n"),
              1);
    for (const auto& p : operatorHand.popups())
        EXPECT_EQ(p.request.text.find("jest niepewna lub uszkodzona"), std::string::npos)
            << p.request.text;
    EXPECT_EQ(shownCount("Błąd", kNegative), 0);
    expectCheckEnded();
}

TEST_F(Verification, TheQuickCheckHalvesDownToTheBadBlock) {
    const struct {
        const char* what;
        std::optional<uint32_t> damaged;
        size_t requests;
        const char* reported;
    } cases[] = {
        {"an intact flash", std::nullopt, 1, nullptr},
        {"a fault everywhere", 0xC00000, 12, "c00000"},
        {"a fault in the last block only", 0xC1FFC0 + 17, 12, "c1ffc0"},
    };
    connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim->clearReceivedFrames();
        if (c.damaged) sim->withUnit(0, [&](sim::UnitState& u) { u.flash.damage(*c.damaged); });
        const int positiveBefore = shownCount("Komunikat", kPositive);
        ASSERT_TRUE(finished(press("Wrakl_v01.quickVerifyFlash")));

        std::vector<std::vector<uint8_t>> requests;
        EXPECT_EQ(received(0x69, &requests), c.requests);
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests[0], (std::vector<uint8_t>{0x00, 0x00, 0xC0, 0x00, 0x00, 0x08}));
        for (size_t i = 1; i < requests.size(); ++i) EXPECT_TRUE(requests[i].empty());
        if (c.reported) {
            EXPECT_EQ(shownCount("Błąd", doubtful(c.reported)), 1);
            EXPECT_GE(shownCount("Błąd", kNegative), 1);
            EXPECT_EQ(shownCount("Komunikat", kPositive), positiveBefore);
        } else {
            EXPECT_EQ(shownCount("Komunikat", kPositive), positiveBefore + 1);
        }
        // The fault is healed for the next case: the block is written again.
        if (c.damaged) {
            sim->withUnit(0, [&](sim::UnitState& u) {
                const uint32_t block = *c.damaged & ~63u;
                auto bytes = u.flash.bytes();
                std::vector<uint8_t> same(bytes.begin() + (block - kFlashBase),
                                          bytes.begin() + (block - kFlashBase) + 64);
                u.flash.write(block, same);
            });
        }
        expectCheckEnded();
    }
}

// A lost answer has the request sent again, and the unit, which halves its region
// at every request without a payload, halves it once more. The check must notice
// it from the base the unit names, and still find the block or say it could not.
TEST_F(Verification, TheQuickCheckFindsTheBadBlockWhenAnswersAreLost) {
    const struct {
        uint32_t damaged;
        const char* block;
    } faults[] = {
        {0xC1FFC0 + 17, "c1ffc0"},
        {0xC0A5C0 + 3, "c0a5c0"},
        {0xC00000 + 63, "c00000"},
    };
    const std::string undecided = "nie wskazała uszkodzonego bloku";
    connect();
    runtime().setTimerEnabled(panelHandle, kMainPollTimer, false);
    for (unsigned every : {3u, 4u, 5u}) {
        for (const auto& f : faults) {
            SCOPED_TRACE("every " + std::to_string(every) + " answer lost, block " + f.block);
            sim->withUnit(0, [&](sim::UnitState& u) { u.flash.damage(f.damaged); });
            const int found = shownCount("Błąd", doubtful(f.block));
            const int negative = shownCount("Błąd", kNegative);
            const int wrong = static_cast<int>(ShellOnSim::shownCount("Błąd", "Strona pamięci"));
            const int notFound = static_cast<int>(ShellOnSim::shownCount("Błąd", undecided));
            sim->setFaults({.dropEvery = every});
            ASSERT_TRUE(finished(press("Wrakl_v01.quickVerifyFlash")));
            sim->setFaults({});
            EXPECT_EQ(static_cast<int>(ShellOnSim::shownCount("Błąd", undecided)), notFound)
                << "a block can be found in step";
            EXPECT_EQ(shownCount("Błąd", doubtful(f.block)), found + 1);
            EXPECT_EQ(static_cast<int>(ShellOnSim::shownCount("Błąd", "Strona pamięci")), wrong + 1)
                << "no other block";
            EXPECT_EQ(shownCount("Błąd", kNegative), negative + 1);
            // The block is written again for the next case.
            sim->withUnit(0, [&](sim::UnitState& u) {
                const uint32_t block = f.damaged & ~63u;
                auto bytes = u.flash.bytes();
                std::vector<uint8_t> same(bytes.begin() + (block - kFlashBase),
                                          bytes.begin() + (block - kFlashBase) + 64);
                u.flash.write(block, same);
            });
            expectCheckEnded();
            runtime().setTimerEnabled(panelHandle, kMainPollTimer, false);
        }
    }
}

TEST_F(Verification, TheComparisonEndsWithoutAnAnswerWhenTheUnitFallsSilentOnTheWay) {
    connect();
    const long long press =
        pressWithFile("Wrakl_v01.verifyFlash", hexFile(kFlashBase, before(kFlashBase, 0x2000)));
    ASSERT_TRUE(until([&] { return received(0x66) >= 3; }, kVeryLong));
    sim->setSilent(0, true);
    ASSERT_TRUE(finished(press));
    EXPECT_EQ(shownCount("Błąd", kNoAnswer), 1);
    EXPECT_EQ(shownCount("Komunikat", kPositive), 0);
    EXPECT_EQ(LinkSuspended.load(), 0u)
        << "a check waiting for its answers does not suspend the link";
    expectCheckEnded();
}

TEST_F(Verification, TheQuickCheckEndsWithoutAnAnswerFromASilentUnit) {
    connect();
    // No status request of the poll on the line when the unit falls silent.
    runtime().setTimerEnabled(panelHandle, kMainPollTimer, false);
    ASSERT_TRUE(until([] { return commandQueueCount() == 0 && !executionThreadsRunning(); }));
    sim->setSilent(0, true);
    ASSERT_TRUE(finished(press("Wrakl_v01.quickVerifyFlash")));
    EXPECT_EQ(shownCount("Błąd", kNoAnswer), 1);
    EXPECT_EQ(received(0x69) > 0, true);
    EXPECT_EQ(LinkSuspended.load(), 0u);
    expectCheckEnded();
}

// The comparison lets waiting operator events run; a flash button pressed
// meanwhile must not start a second operation inside it.
TEST_F(Verification, AFlashButtonPressedDuringTheComparisonStartsNothing) {
    connect();
    long long update = 0;
    const long long check =
        pressWithFile("Wrakl_v01.verifyFlash", hexFile(kFlashBase, before(kFlashBase, 1024)),
                      [&] { update = press("Wrakl_v01.firmware"); });
    ASSERT_TRUE(finished(check));
    ASSERT_TRUE(finished(update));
    EXPECT_EQ(shownCount("Komunikat", kPositive), 1);
    int fileDialogs = 0;
    for (const auto& p : operatorHand.popups())
        fileDialogs += p.request.kind == PopupKind::FileSelect;
    EXPECT_EQ(fileDialogs, 1);
    EXPECT_EQ(received(100), 0u);
    expectCheckEnded();
}
