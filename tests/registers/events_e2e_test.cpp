// The event register against a simulated unit, as an operator reads it: every
// record once, oldest first, through a wrapped ring, past codes without a text
// and damaged records; reading switched off and on, the list cleared, the unit
// emptying its register, the link lost, another unit selected.

#include <algorithm>
#include <map>
#include <numeric>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "engine/codes.h"
#include "engine/halfduplex.h"
#include "link/RS_Radio.h"
#include "protocol/dispatch.h"
#include "registers/event_register.h"
#include "settings/settings_record.h"
#include "tests/registers/rfc4180_reader.h"
#include "tests/shell/shell_fixture.h"
#include "ui/event_panel.h"

using namespace wirak;
using namespace wirak::test;
using namespace std::chrono_literals;

namespace {

// Reading a whole ring of 256 records takes the poll cycle half a minute.
constexpr auto kWholeRing = std::chrono::seconds(180);

uint8_t bcd(int v) {
    return static_cast<uint8_t>(v / 10 * 16 + v % 10);
}

// The record a test puts at position i: its time says which it is (minute and
// second count the records), on 1 January 2024.
sim::EventRecord numbered(int i, uint8_t code) {
    return {{0x01, 0x01, 0x24, 0x00, bcd(i / 60), bcd(i % 60)}, code};
}

std::vector<int> range(int from, int to) {  // from, ..., to - 1
    std::vector<int> v(static_cast<size_t>(to - from));
    std::iota(v.begin(), v.end(), from);
    return v;
}

}  // namespace

class EventsOnSim : public ShellOnSim {
  protected:
    // The unit's ring: record i holds codes[i]; the unit writes next at `count`.
    void setRing(size_t unit, const std::vector<uint8_t>& codes, int count, bool wrapped,
                 int firstNumber = 0) {
        sim->withUnit(unit, [&](sim::UnitState& u) {
            u.events.clear();
            for (size_t i = 0; i < codes.size(); ++i)
                u.events.records[i] = numbered(firstNumber + int(i), codes[i]);
            u.events.EventCount = static_cast<uint8_t>(count);
            u.events.EventWrapped = wrapped;
        });
    }
    void addEvent(size_t unit, int number, uint8_t code) {
        sim->withUnit(unit,
                      [&](sim::UnitState& u) { u.events.add(numbered(number, code).time, code); });
    }

    void start(std::vector<sim::UnitSpec> specs = {
                   {.number = 5, .variant = 4, .name = "Rejestr"}}) {
        startSim(units(specs));
    }
    void connect() {
        startProgram(5, 5);
        ASSERT_TRUE(until([&] { return showsUnit("Rejestr"); }));
    }
    void openPanel() {
        ASSERT_GT(operatorHand.press("Wrakl_v01.events"), 0);
        ASSERT_TRUE(until([] { return runtime().isPanelVisible(eventPanelHandle); }));
    }
    // Presses a control of the event panel (or sets the reading toggle) and waits
    // until its callback has returned.
    void operate(long long event) {
        ASSERT_GT(event, 0);
        ASSERT_TRUE(runtime().waitForEvent(event, kLong));
    }
    void setReading(bool on) { operate(operatorHand.setValue("events.reading", on ? 1 : 0)); }

    static int rows() { return runtime().listItemCount(eventPanelHandle, kEventList); }
    static std::string item(int row) {
        return runtime().listItemText(eventPanelHandle, kEventList, row);
    }

    // The records the list shows, by the number in their time line
    // (" 01-01-24 00:MM:SS "); -1 for a time line of another shape.
    static std::vector<int> shownRecords() {
        std::vector<int> out;
        for (int row = 0; row < rows(); row += 2) {
            const std::string t = runtime().listRow(eventPanelHandle, kEventList, row).text;
            int mm = 0, ss = 0;
            if (t.size() == 19 && t.compare(0, 13, " 01-01-24 00:") == 0 &&
                std::sscanf(t.c_str() + 13, "%d:%d", &mm, &ss) == 2)
                out.push_back(mm * 60 + ss);
            else
                out.push_back(-1);
        }
        return out;
    }

    // The indices of the event requests the unit has received, from frame `from` on.
    std::vector<int> eventRequests(size_t from = 0) {
        std::vector<int> out;
        const auto frames = sim->receivedFrames();
        for (size_t i = from; i < frames.size(); ++i)
            if (frames[i].outcome == sim::ReceiveOutcome::frame &&
                frames[i].code == kCmdReadEvent && !frames[i].payload.empty())
                out.push_back(frames[i].payload[0]);
        return out;
    }
    size_t framesSoFar() { return sim->receivedFrames().size(); }
    // Waits until record `index` has been asked for `times` more times after frame
    // `from`: the reader has come that far and polls on there.
    bool askedFor(int index, size_t from, int times = 1) {
        return until(
            [&] {
                const std::vector<int> asked = eventRequests(from);
                return std::count(asked.begin(), asked.end(), index) >= times;
            },
            kWholeRing);
    }
    size_t messagesAboutDamagedRecords() {
        size_t n = 0;
        for (const auto& p : operatorHand.popups())
            if (p.request.title == "komunikat - Wirak -" &&
                p.request.text ==
                    " === Błąd odczytu danych z rejestratora zdarzeń !!! ===\nWyzeruj rej. zdarzeń")
                ++n;
        return n;
    }
};

TEST_F(EventsOnSim, AnEmptyRegisterAddsNothingAndRecordZeroIsAskedForOn) {
    start();
    setRing(0, {}, 0, false);
    connect();
    openPanel();
    ASSERT_TRUE(askedFor(0, 0, 5));
    EXPECT_EQ(rows(), 0);
    const std::vector<int> asked = eventRequests();
    EXPECT_TRUE(std::all_of(asked.begin(), asked.end(), [](int i) { return i == 0; }));

    addEvent(0, 0, 25);
    ASSERT_TRUE(until([] { return rows() == 2; }));
    EXPECT_EQ(item(1), "\033fgFFFFFF Zmiana Daty");
}

TEST_F(EventsOnSim, AnUnwrappedRegisterOfThreeGivesThreeEventsThenNothingUntilAFourth) {
    start();
    setRing(0, {7, 19, 107}, 3, false);
    connect();
    openPanel();
    ASSERT_TRUE(until([] { return rows() == 6; }));
    EXPECT_EQ(shownRecords(), range(0, 3));
    // Each event is a time line and a text line, with their colour escapes.
    EXPECT_EQ(item(0), "\033fg00FF00 01-01-24 00:00:00 ");
    EXPECT_EQ(item(1), "\033fgFFFFFF Pob.Io          ");
    EXPECT_EQ(item(3), "\033fgFFFFFF Stan Rozłacznika - prawidłowy");
    EXPECT_EQ(item(4), "\033fgFF0000 01-01-24 00:00:02 ");
    EXPECT_EQ(item(5), "\033fgFF0000 Wyłączenie Linii ");
    EXPECT_EQ(runtime().listIndex(eventPanelHandle, kEventList), 5);  // the newest in view

    // Caught up: the reader keeps asking for record 3 and shows nothing more.
    ASSERT_TRUE(askedFor(3, framesSoFar(), 5));
    EXPECT_EQ(rows(), 6);

    addEvent(0, 3, 22);
    ASSERT_TRUE(until([] { return rows() == 8; }));
    EXPECT_EQ(shownRecords(), range(0, 4));
    EXPECT_EQ(runtime().listRow(eventPanelHandle, kEventList, 7).text,
              " Operacyjne Załączenie Rozł.");
}

TEST_F(EventsOnSim, AWrappedRegisterIsReadFromItsOldestRecordAllRound) {
    start();
    std::vector<uint8_t> codes(256);
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(1 + i % 25);
    setRing(0, codes, 10, true);
    connect();
    openPanel();
    ASSERT_TRUE(until([] { return rows() == 512; }, kWholeRing));
    std::vector<int> expected = range(10, 256);
    for (int i : range(0, 10)) expected.push_back(i);
    EXPECT_EQ(shownRecords(), expected);

    // The answer for record 0 sent the reader straight on to record 10, the oldest.
    const std::vector<int> asked = eventRequests();
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(asked[0], 0);
    EXPECT_EQ(asked[1], 10);
    EXPECT_EQ(asked[2], 11);
    const auto frames = sim->receivedFrames();
    const auto first = std::find_if(frames.begin(), frames.end(),
                                    [](const auto& f) { return f.code == kCmdReadEvent; });
    ASSERT_NE(first + 1, frames.end());
    EXPECT_EQ((first + 1)->code, kCmdReadEvent);  // at once, not on the next poll tick

    ASSERT_TRUE(askedFor(10, framesSoFar(), 3));
    EXPECT_EQ(rows(), 512);
}

TEST_F(EventsOnSim, CodesWithoutATextAddNothing) {
    start();
    setRing(0, {26, 7, 108, 99, 123, 255, 200, 115}, 8, false);
    connect();
    openPanel();
    ASSERT_TRUE(askedFor(8, 0, 2));
    EXPECT_EQ(shownRecords(), (std::vector<int>{1, 4, 6}));
    EXPECT_EQ(runtime().listRow(eventPanelHandle, kEventList, 3).text,
              " Blokada Wył.Linii - Blokada mech.");
    EXPECT_EQ(runtime().listRow(eventPanelHandle, kEventList, 5).text, " System Error ");
}

TEST_F(EventsOnSim, AfterThreeEmptyRecordsTheFourthIsDroppedAndTheThirdTimeTheOperatorIsTold) {
    start();
    setRing(0, {0, 0, 0, 7, 9}, 5, false);
    connect();
    openPanel();
    ASSERT_TRUE(askedFor(5, 0));
    EXPECT_EQ(shownRecords(), std::vector<int>{4});  // record 3 went with the rule

    // A damaged register: every record empty. Each pass, started by the clear
    // button, drops a record; the third in a row without an event tells.
    setRing(0, {0, 0, 0, 0, 0}, 5, false);
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(messagesAboutDamagedRecords(), 0u);
        const size_t mark = framesSoFar();
        operate(operatorHand.press("events.clear"));
        ASSERT_TRUE(askedFor(5, mark));
    }
    EXPECT_TRUE(until([&] { return messagesAboutDamagedRecords() == 1; }));
    EXPECT_EQ(rows(), 0);
}

TEST_F(EventsOnSim, SwitchingReadingOffAndOnResumesWithoutDuplicates) {
    start();
    std::vector<uint8_t> codes(40);
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(1 + i % 25);
    setRing(0, codes, 40, false);
    // Slow answers keep a request on the line while the operator switches.
    sim->setFaults({.lateEvery = 1, .lateBy = 120ms});
    connect();
    openPanel();
    for (int round = 1; round <= 6; ++round) {
        ASSERT_TRUE(until([&] { return rows() >= round * 10; }));
        // The operator switches while the unit is still answering a request.
        const size_t mark = framesSoFar();
        ASSERT_TRUE(until([&] { return !eventRequests(mark).empty(); }));
        setReading(false);
        EXPECT_EQ(EventPollingStopped, 1u);
        setReading(true);
    }
    ASSERT_TRUE(askedFor(40, 0, 3));
    EXPECT_EQ(shownRecords(), range(0, 40));
}

TEST_F(EventsOnSim, TheClearButtonEmptiesTheListAndReadsAgainFromRecordZero) {
    start();
    setRing(0, {7, 8, 9, 10, 11}, 5, false);
    connect();
    openPanel();
    ASSERT_TRUE(until([] { return rows() == 10; }));

    const size_t mark = framesSoFar();
    operate(operatorHand.press("events.clear"));
    ASSERT_TRUE(askedFor(5, mark));
    EXPECT_EQ(eventRequests(mark).front(), 0);
    EXPECT_EQ(shownRecords(), range(0, 5));
}

TEST_F(EventsOnSim, AUnitThatHasEmptiedItsRegisterStartsTheListAgain) {
    start();
    setRing(0, {7, 8, 9, 10, 11}, 5, false);
    // The answer to a service write, as the service settings take it.
    registerResponseHandler(kCmdWriteService, [] { takeServiceRecord(); });
    connect();
    openPanel();
    ASSERT_TRUE(until([] { return rows() == 10; }));

    // The operator asks the unit to empty its register; it answers 0xBB.
    service.unit_number = 5;
    service.events_clear = kClearRequested;
    appendServiceWrite();
    LastCommandCode = kCmdWriteService;
    ASSERT_EQ(QueueCommand(LastCommandCode, kCommonRepeats, 300), QueueResult::Queued);
    ASSERT_TRUE(until([&] {
        return sim->withUnit(0, [](sim::UnitState& u) { return u.events.EventCount == 0; });
    }));
    addEvent(0, 100, 23);
    addEvent(0, 101, 24);
    ASSERT_TRUE(until([] { return shownRecords() == std::vector<int>{100, 101}; }));
    ASSERT_TRUE(askedFor(2, framesSoFar(), 2));
    EXPECT_EQ(shownRecords(), (std::vector<int>{100, 101}));
}

TEST_F(EventsOnSim, LossOfLinkStopsReadingAndKeepsTheList) {
    start();
    std::vector<uint8_t> codes(30, 13);
    setRing(0, codes, 30, false);
    connect();
    openPanel();
    ASSERT_TRUE(until([] { return rows() >= 10; }));

    sim->setSilent(0, true);
    ASSERT_TRUE(until(
        [&] { return shown("RS232 Komunikat", "Brak komunikacji radiowej z - Wirak - !!!"); }));
    EXPECT_EQ(EventPollingStopped, 1u);
    EXPECT_EQ(runtime().getInt(eventPanelHandle, kEventReading), 0);
    const std::vector<int> kept = shownRecords();
    EXPECT_FALSE(kept.empty());
    EXPECT_EQ(kept, range(0, int(kept.size())));

    // Back in range: reading goes on where it stood.
    sim->setSilent(0, false);
    setReading(true);
    ASSERT_TRUE(askedFor(30, framesSoFar()));
    EXPECT_EQ(shownRecords(), range(0, 30));
}

TEST_F(EventsOnSim, TheFirstStatusReplyOfAnotherUnitStartsTheListWithItsEvents) {
    start({{.number = 5, .variant = 4, .name = "Rejestr"},
           {.number = 6, .variant = 4, .name = "Drugi"}});
    setRing(0, {7, 8, 9, 10, 11, 12, 13, 14}, 8, false);
    setRing(1, std::vector<uint8_t>(12, 16), 12, false, 50);
    connect();
    openPanel();
    ASSERT_TRUE(until([] { return rows() == 16; }));

    ASSERT_TRUE(until([&] { return !dimmed(kMainUnit); }));
    ASSERT_GT(operatorHand.setValue("Wrakl_v01.unit", 6), 0);
    ASSERT_TRUE(until([&] { return showsUnit("Drugi"); }));
    ASSERT_TRUE(askedFor(12, framesSoFar(), 2));
    EXPECT_EQ(shownRecords(), range(50, 62));
}

TEST_F(EventsOnSim, TheCsvExportGivesEveryShownEventWithItsCodeInListOrder) {
    start();
    // Codes 122 and 123 share one text: only the code kept beside the list tells them apart.
    setRing(0, {7, 19, 122, 123, 108, 107}, 6, false);
    connect();
    openPanel();
    ASSERT_TRUE(until([] { return rows() == 10; }));
    const std::string path = "/tmp/wirak-events-csv-" + std::to_string(::getpid()) + ".csv";
    operatorHand.queueAnswer({true, path});
    operate(operatorHand.press("events.exportCsv"));
    std::ifstream in(path, std::ios::binary);
    const std::string csv{std::istreambuf_iterator<char>(in), {}};
    std::remove(path.c_str());
    std::vector<std::vector<std::string>> table;
    ASSERT_TRUE(test::readRfc4180(csv, &table)) << csv;
    const std::vector<std::vector<std::string>> expected = {
        {"Data", "Czas", "Kod", "Tekst"},
        {"01-01-24", "00:00:00", "7", "Pob.Io"},
        {"01-01-24", "00:00:01", "19", "Stan Rozłacznika - prawidłowy"},
        {"01-01-24", "00:00:02", "122", "Blokada Wył.Linii - Blokada mech."},
        {"01-01-24", "00:00:03", "123", "Blokada Wył.Linii - Blokada mech."},
        {"01-01-24", "00:00:05", "107", "Wyłączenie Linii"},
    };
    EXPECT_EQ(table, expected);
}

// Every third answer of the unit carries a wrong code, and the operator is slow
// to close the boxes that tell of it. The boxes of the link's and the engine's
// threads hold no exchange back: the whole register comes in while the first box
// is still open, and its repeats are one box after it.
TEST_F(EventsOnSim, WrongCodedAnswersAreToldInOneBoxThatHoldsNoExchangeThenInOneCount) {
    start();
    std::vector<uint8_t> codes(40);
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(1 + i % 25);
    setRing(0, codes, 40, false);
    connect();
    operatorHand.setAutoAnswerMessages(false);
    sim->setFaults({.wrongCodeEvery = 3});
    openPanel();
    PopupRequest first;
    ASSERT_TRUE(operatorHand.waitForPopup(kLong, &first));
    EXPECT_EQ(first.kind, PopupKind::Message);

    ASSERT_TRUE(until([] { return rows() == 80; }, kWholeRing));
    EXPECT_EQ(shownRecords(), range(0, 40));
    {
        const std::vector<PopupRecord> popups = operatorHand.popups();
        ASSERT_EQ(popups.size(), 1u);  // every other box waits behind it or is a repeat
        EXPECT_FALSE(popups[0].answered);
    }

    // The unit answers right again; once it has answered a few more requests,
    // no wrong code is still on its way.
    sim->setFaults({});
    ASSERT_TRUE(askedFor(40, framesSoFar(), 3));
    // The operator closes each box as it comes, until none comes any more.
    for (int i = 0; i < 20 && operatorHand.waitForPopup(5s); ++i)
        ASSERT_TRUE(operatorHand.answer({true, {}}));
    EXPECT_EQ(rows(), 80);

    // Each text is one box and at most one box of its repeats after it; the
    // first, which was open all the while, has its count.
    std::map<std::string, std::vector<std::string>> byText;  // title and text, first line
    for (const PopupRecord& p : operatorHand.popups()) {
        const std::string base = p.request.text.substr(0, p.request.text.rfind("\n(powt"));
        byText[p.request.title + " | " + base].push_back(p.request.text);
    }
    for (const auto& [box, texts] : byText) {
        SCOPED_TRACE(box);
        EXPECT_LE(texts.size(), 2u);
    }
    const std::vector<std::string>& firstTexts = byText[first.title + " | " + first.text];
    ASSERT_EQ(firstTexts.size(), 2u);
    EXPECT_EQ(firstTexts[0], first.text);
    const std::string countLine = firstTexts[1].substr(first.text.size());
    int repeats = 0;
    EXPECT_EQ(std::sscanf(countLine.c_str(), "\n(powtórzono %d ", &repeats), 1) << countLine;
    EXPECT_GT(repeats, 0);
    EXPECT_TRUE(countLine == "\n(powtórzono " + std::to_string(repeats) + " razy)" ||
                countLine == "\n(powtórzono 1 raz)")
        << countLine;
}
