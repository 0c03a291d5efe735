// How a search ends, and what it leaves behind: two units at one number, a
// line that stays silent or overloads the computer, the eighth unit, the abort
// button half-way and a converter pulled out; every end leaves reply-wait mode
// and puts the unit number and the readers back.

#include "device/measurements.h"
#include "device/test_word.h"
#include "engine/codes.h"
#include "engine/halfduplex.h"
#include "link/INIT.h"
#include "recorders/oscillograph_sweep.h"
#include "registers/criteria_register.h"
#include "registers/event_register.h"
#include "tests/search/search_fixture.h"

using namespace wirak;
using namespace wirak::test;

namespace {

class SearchEnds : public SearchOnSim {
  protected:
    // Every reader off, the unit number and reply-wait mode as before the search.
    void expectCleanEnd(int unit) {
        EXPECT_EQ(ReplyWaitMode.load(), 0u);
        EXPECT_EQ(adres_urzadzenia.load(), unit);
        EXPECT_TRUE(runtime().progressDialogs().empty());
        EXPECT_EQ(commandQueueCount(), 0u);
    }
};

size_t count(const std::vector<wirak::sim::ReceivedFrame>& frames, uint8_t code) {
    size_t n = 0;
    for (const auto& f : frames) n += f.code == code;
    return n;
}

}  // namespace

TEST_F(SearchEnds, TwoUnitsAtOneNumberAreReportedAndTheSearchGoesOn) {
    connect(radio({{.number = 5, .name = "Piec"},
                   {.number = 3, .name = "Pierwszy"},
                   {.number = 3, .name = "Drugi"},
                   {.number = 6, .name = "Szosty"}}),
            5, "Piec");
    EXPECT_EQ(ConflictAddress.load(), 1);
    openSearchPanel();
    startSearch("Szukaj.radio");
    ASSERT_TRUE(searchedPast(7));
    ASSERT_EQ(operatorHand.abortProgress(), 0);
    ASSERT_TRUE(searchEnded());

    // Number 3 is reported once: each failed identification there was garbled
    // (the engine counted CRC errors every time), and none of them has a box of
    // its own beside the conflict's.
    EXPECT_EQ(
        shownCount("RS232 Komunikat", "Numer 3 jest przypisany wiecej jak jednemu Wiraku !!!\n"),
        1u);
    EXPECT_EQ(shownCount("RS232 Komunikat", "sumy kontrolnej"), 0u);
    EXPECT_GE(ASC1_blad_crc32.load(), 4u);
    EXPECT_EQ(ConflictAddress.load(), 3);
    // At least four identifications at 3, each after its own probe; then the
    // search went on. (On a loaded machine a garbled answer can come after the
    // wait, and the exchange sends its request once more, so the count is not
    // always a multiple of four.)
    size_t identifications = 0;
    for (const auto& f : sim->receivedFrames())
        identifications += f.code == kCmdReadSettings && f.address == 3;
    EXPECT_GE(identifications, 4u);
    ASSERT_EQ(FoundCount.load(), 2);
    EXPECT_EQ(caption(0), "Kelm nr 5.\nPiec");
    EXPECT_EQ(caption(1), "Kelm nr 6.\nSzosty");
    expectCleanEnd(5);
}

TEST_F(SearchEnds, AUnitWhoseIdentificationIsTooShortForANameIsNeitherListedNorAConflict) {
    connect(radio({{.number = 5, .name = "Piec"}, {.number = 3, .name = "Krotki"}}), 5, "Piec");
    // Unit 3 sends its record without the name that should follow it.
    sim->withUnit(1, [](sim::UnitState& u) { u.cutAnswer = {{kCmdReadSettings, 60}}; });
    openSearchPanel();
    startSearch("Szukaj.radio");
    ASSERT_TRUE(searchedPast(6));
    ASSERT_EQ(operatorHand.abortProgress(), 0);
    ASSERT_TRUE(searchEnded());

    ASSERT_EQ(FoundCount.load(), 1);
    EXPECT_EQ(caption(0), "Kelm nr 5.\nPiec");
    EXPECT_FALSE(shown("RS232 Komunikat", "jest przypisany wiecej jak jednemu"));
    EXPECT_EQ(ConflictAddress.load(), 1) << "a unit that answers is no conflict";
    expectCleanEnd(5);
}

namespace {

struct LineFault {
    const char* name;
    double noiseBytesPerMs;
    const char* text;
};

std::ostream& operator<<(std::ostream& out, const LineFault& f) {
    return out << f.name;
}

class SearchEndsOnTheLine : public SearchEnds, public ::testing::WithParamInterface<LineFault> {};

}  // namespace

TEST_P(SearchEndsOnTheLine, WithItsMessageAndEverythingPutBack) {
    sim::Options o = radio({{.number = 5, .name = "Piec"}});
    o.radio.noiseBytesPerMs = GetParam().noiseBytesPerMs;
    connect(std::move(o), 5, "Piec");
    openSearchPanel();
    startSearch("Szukaj.radio");
    ASSERT_TRUE(searchEnded());
    EXPECT_TRUE(shown("RS232 Komunikat", GetParam().text)) << GetParam().name;
    EXPECT_EQ(FoundCount.load(), 0);
    expectCleanEnd(5);
    // It ended on the first numbers, probing each again and again.
    for (int n : probed()) EXPECT_LE(n, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchEndsOnTheLine,
    ::testing::Values(
        // A radio that hears nothing at all: nine silent probes.
        LineFault{"Silence", 0.0,
                  "          Wyłączone lub uszkodzone radio !\nSprawdź czy wybrany jest właściwy "
                  "port RS232."},
        // Far more bytes than any background: the computer is not keeping up.
        LineFault{"Overload", 10.0,
                  "Komputer nie nadąża odbierać komunikatów radiowych !!!\nZamknij inne "
                  "programy, które są wykonywane na tym komputerze\ni spróbuj ponownie."}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

class EighthUnit : public SearchEnds, public ::testing::WithParamInterface<const char*> {};

}  // namespace

TEST_P(EighthUnit, EndsTheSearchAndANinthIsNeverStored) {
    std::vector<sim::UnitSpec> specs;
    for (int n = 1; n <= 9; ++n)
        specs.push_back({.number = static_cast<uint8_t>(n), .name = "W" + std::to_string(n)});
    sim::Options o = units(specs);
    if (std::string(GetParam()) == "Szukaj.radio") o.line = sim::LineKind::radio;
    connect(std::move(o), 1, "W1");
    openSearchPanel();
    sim->clearReceivedFrames();
    startSearch(GetParam());
    ASSERT_TRUE(searchEnded());
    EXPECT_TRUE(shown("RS232 Komunikat",
                      "Za dużo Wiraków !!!\nLiczba znalezionych Wiraków przekracza 8\n"));
    ASSERT_EQ(FoundCount.load(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(caption(i), "Kelm nr " + std::to_string(i + 1) + ".\nW" + std::to_string(i + 1));
    for (const auto& f : sim->receivedFrames()) EXPECT_LT(f.address, 9) << "number 9 never asked";
    expectCleanEnd(1);
}

INSTANTIATE_TEST_SUITE_P(Methods, EighthUnit, ::testing::Values("Szukaj.radio", "Szukaj.rs485"),
                         [](const auto& info) {
                             return std::string(info.param) == "Szukaj.radio" ? "Radio" : "Rs485";
                         });

TEST_F(SearchEnds, AnAbortHalfWayRestoresTheUnitNumberAndTheReadersAndKeepsWhatWasFound) {
    connect(radio({{.number = 5, .name = "Piec"},
                   {.number = 3, .name = "Trzy"},
                   {.number = 40, .name = "Czterdziesci"}}),
            5, "Piec");
    // Every reader running: the registers, the measurements and the oscillograph
    // start when opened, the test with its switch.
    for (const char* button : {"Wrakl_v01.events", "Wrakl_v01.criteria", "Wrakl_v01.measurements",
                               "Wrakl_v01.oscillograph", "Wrakl_v01.test", "Test.onOff"})
        ASSERT_TRUE(operate(operatorHand.press(button))) << button;
    ASSERT_TRUE(until([] {
        return EventPollingStopped == 0 && CriteriaPollingStopped == 0 &&
               MeasurementPollingStopped == 0 && OscillographStopped == 0 &&
               TestPollingStopped == 0;
    }));
    ASSERT_TRUE(until(
        [&] { return received(kCmdReadOscillograph) > 3 && received(kCmdReadMeasurements) > 0; }));
    openSearchPanel();
    startSearch("Szukaj.radio");

    // While it runs every reader is off and nothing but the search is on the line.
    ASSERT_TRUE(until([&] { return percent() >= 10; }, kSearchLong));
    EXPECT_EQ(EventPollingStopped.load(), 1u);
    EXPECT_EQ(CriteriaPollingStopped.load(), 1u);
    EXPECT_EQ(MeasurementPollingStopped.load(), 1u);
    EXPECT_EQ(OscillographStopped.load(), 1u);
    EXPECT_EQ(TestPollingStopped.load(), 1u);
    EXPECT_FALSE(runtime().isTimerEnabled(panelHandle, kMainPollTimer));
    const auto before = sim->receivedFrames();
    ASSERT_TRUE(until([&] { return percent() >= 50; }, kSearchLong));
    ASSERT_EQ(operatorHand.abortProgress(), 0);
    ASSERT_TRUE(searchEnded());
    const auto during = sim->receivedFrames();
    for (uint8_t code : {kCmdReadMeasurements, kCmdReadOscillograph, kCmdTestWord, kCmdStatus})
        EXPECT_EQ(count(during, code), count(before, code)) << int(code);

    expectCleanEnd(5);
    EXPECT_EQ(EventPollingStopped.load(), 0u);
    EXPECT_EQ(CriteriaPollingStopped.load(), 0u);
    EXPECT_EQ(MeasurementPollingStopped.load(), 0u);
    EXPECT_EQ(OscillographStopped.load(), 0u);
    EXPECT_EQ(OscResponseDone.load(), 1u) << "the oscillograph asks for its next block";
    EXPECT_EQ(TestPollingStopped.load(), 1u) << "the operator switches the test on again";
    ASSERT_EQ(FoundCount.load(), 3);
    EXPECT_EQ(caption(0), "Kelm nr 3.\nTrzy");
    EXPECT_EQ(caption(2), "Kelm nr 40.\nCzterdzies");
    EXPECT_FALSE(runtime().isTimerEnabled(panelHandle, kMainPollTimer))
        << "until the panel is closed";

    // Closed, the panel gives the line back to unit 5 and its readers.
    ASSERT_TRUE(operate(operatorHand.press("Szukaj.close")));
    const size_t measurements = received(kCmdReadMeasurements),
                 blocks = received(kCmdReadOscillograph);
    EXPECT_TRUE(until([&] {
        return received(kCmdReadMeasurements) > measurements &&
               received(kCmdReadOscillograph) > blocks;
    }));
    EXPECT_TRUE(runtime().isTimerEnabled(panelHandle, kMainPollTimer));
}

TEST_F(SearchEnds, TheUnitFallingSilentMidSearchIsLostAfterItAndReadAgainOnceBack) {
    connect(radio({{.number = 5, .name = "Piec"}, {.number = 3, .name = "Trzy"}}), 5, "Piec");
    openSearchPanel();
    startSearch("Szukaj.radio");
    ASSERT_TRUE(searchedPast(5));
    // Found at its number, the unit then goes out of range while the search goes on.
    sim->setSilent(0, true);
    ASSERT_TRUE(searchedPast(8));
    ASSERT_EQ(operatorHand.abortProgress(), 0);
    ASSERT_TRUE(searchEnded());
    expectCleanEnd(5);
    EXPECT_EQ(FoundCount.load(), 2);

    // Back with unit 5, the program finds it silent and says so.
    ASSERT_TRUE(operate(operatorHand.press("Szukaj.close")));
    ASSERT_TRUE(
        until([&] { return shown("RS232 Komunikat", "Brak komunikacji radiowej z - Wirak - !!!"); },
              std::chrono::seconds(90)));
    EXPECT_EQ(LinkSuspended.load(), 1u);

    // In range again: a read of its settings brings the link back.
    sim->setSilent(0, false);
    const size_t reads = received(kCmdReadSettings);
    operatorHand.press("Wrakl_v01.readBank1");
    ASSERT_TRUE(until([&] {
        return received(kCmdReadSettings) > reads && showsUnit("Piec") && LinkSuspended == 0 &&
               value(kMainCommLed) == 1;
    }));
}

TEST_F(SearchEnds, AConverterPulledOutEndsTheSearchOutOfReplyWaitMode) {
    connect(radio({{.number = 5, .name = "Piec"}, {.number = 1, .name = "Jeden"}}), 5, "Piec");
    openSearchPanel();
    startSearch("Szukaj.radio");
    ASSERT_TRUE(searchedPast(3));
    sim->unplug();
    // The failing port is reported and the search ends with the exchange on the
    // line; a question whether to go on with the port is answered no.
    ASSERT_TRUE(until(
        [&] {
            if (operatorHand.hasWaitingPopup()) operatorHand.answer(PopupAnswer{});
            return runtime().progressDialogs().empty() && ReplyWaitMode == 0 &&
                   runtime().waitUntilIdle(std::chrono::milliseconds(0));
        },
        kSearchLong));
    EXPECT_GE(popupsTitled("Error"), 1u);
    EXPECT_TRUE(shown("komunikat - Wirak -", "Błednie wybrany port komunikacyjny."));
    EXPECT_EQ(ReplyWaitMode.load(), 0u);
    EXPECT_EQ(adres_urzadzenia.load(), 5);
    EXPECT_EQ(FoundCount.load(), 1);
    EXPECT_EQ(commandQueueCount(), 0u);
    EXPECT_FALSE(shown("RS232 Komunikat", "Wyłączone lub uszkodzone radio"))
        << "the search did not probe on into silence";
}

TEST_F(SearchEnds, AnExitAskedForDuringASearchEndsTheSearchAndThenTheProgram) {
    connect(radio({{.number = 5, .name = "Piec"}}), 5, "Piec");
    openSearchPanel();
    startSearch("Szukaj.radio");
    ASSERT_TRUE(searchedPast(2));
    runtime().requestExit();  // as SIGTERM does
    // The search ends at the next number, out of reply-wait mode, and the exit
    // closes the port.
    ASSERT_TRUE(until([] { return PortOpen == 0; }, kSearchLong));
    EXPECT_EQ(ReplyWaitMode.load(), 0u);
    EXPECT_LT(adres_urzadzenia.load(), 6) << "put back to 5 when it ended";
    exitProgram();
    EXPECT_EQ(result, 0);
}
