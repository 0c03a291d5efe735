// The DNP3 panel against a simulated unit: the record read, written (the unit
// keeps its own ranges and the panel shows what it keeps) and, without an
// answer or a port, left as the operator had it.

#include "dnp3/obsluga_CVI_DNP3.h"
#include "engine/codes.h"
#include "tests/shell/shell_fixture.h"
#include "ui/dnp3_panel.h"

using namespace wirak;
using namespace wirak::test;

namespace {

class Dnp3OnSim : public ShellOnSim {
  protected:
    void connect() {
        startSim(units({{.number = 5, .variant = 4, .name = "Piec"}}));
        startProgram(5, 5);
        ASSERT_TRUE(until([&] { return showsUnit("Piec"); }));
    }
    bool operate(long long event) { return event > 0 && runtime().waitForEvent(event, kLong); }
    void open() {
        ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.dnp3")));
        ASSERT_GT(dnp3Panel.load(), 0);
        ASSERT_TRUE(runtime().isPanelVisible(dnp3Panel));
    }
    std::vector<int> shownRecord() {
        std::vector<int> v;
        for (int control : kDnpFields) v.push_back(runtime().getInt(dnp3Panel, control));
        return v;
    }
    bool fieldsDimmed(bool dimmed) {
        for (int control : kDnpFields)
            if (runtime().isDimmed(dnp3Panel, control) != dimmed) return false;
        return true;
    }
    std::vector<int> unitsRecord() {
        return sim->withUnit(0, [](sim::UnitState& u) {
            const auto& d = u.dnp3;
            return std::vector<int>{d.DnpWord1, d.DnpWord2, d.DnpWord3, d.DnpWord4,
                                    d.DnpByte1, d.DnpByte2, d.DnpByte3, d.DnpByte4};
        });
    }
};

constexpr const char* kNoPort =
    "Błednie wybrany port komunikacyjny.\nKomunikacja jest zatrzymana.\nWbierz prawidłowy port "
    "komunikacyjny.";

}  // namespace

TEST_F(Dnp3OnSim, TheRecordIsReadAndWrittenAndThePanelShowsWhatTheUnitKeeps) {
    connect();
    open();
    EXPECT_EQ(shownRecord(), std::vector<int>(8, 0)) << "nothing read yet";
    ASSERT_TRUE(operate(operatorHand.press("DNP3.read")));
    ASSERT_TRUE(until([&] { return shownRecord() == unitsRecord() && fieldsDimmed(false); }));
    EXPECT_EQ(shownRecord(), (std::vector<int>{5, 1, 2000, 5000, 3, 0, 7, 60}));

    // The unit keeps the third word at 100 at least and the first byte at 15 at most.
    const int typed[8] = {258, 1024, 50, 60000, 200, 1, 5, 255};
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(
            operate(operatorHand.setValue(runtime().panelName(dnp3Panel) + "." +
                                              (i < 4 ? "word" : "byte") + std::to_string(i % 4 + 1),
                                          typed[i])));
    ASSERT_TRUE(operate(operatorHand.press("DNP3.write")));
    ASSERT_TRUE(until([&] { return fieldsDimmed(false) && received(kCmdWriteDnp3) == 1; }));
    std::vector<std::vector<uint8_t>> writes;
    received(kCmdWriteDnp3, &writes);
    ASSERT_EQ(writes.size(), 1u);
    // Words low byte first, then the bytes: 258 goes as 02 01.
    EXPECT_EQ(writes[0],
              (std::vector<uint8_t>{0x02, 0x01, 0x00, 0x04, 50, 0, 0x60, 0xEA, 200, 1, 5, 255}));
    ASSERT_TRUE(until([&] { return shownRecord()[2] == 100; }));
    EXPECT_EQ(shownRecord(), (std::vector<int>{258, 1024, 100, 60000, 15, 1, 5, 255}));
    EXPECT_EQ(unitsRecord(), shownRecord());
    EXPECT_EQ(dnp3Record.DnpWord3, 100);

    // Closed and opened again, the panel starts afresh.
    ASSERT_TRUE(operate(operatorHand.press("DNP3.close")));
    EXPECT_EQ(dnp3Panel.load(), -1);
    open();
    EXPECT_EQ(shownRecord(), std::vector<int>(8, 0));
}

TEST_F(Dnp3OnSim, WithoutAnAnswerTheFieldsStayDimmedUntilThePanelIsOpenedAgain) {
    connect();
    open();
    sim->setFaults({.dropNext = 1000});
    ASSERT_TRUE(operate(operatorHand.press("DNP3.read")));
    EXPECT_TRUE(fieldsDimmed(true));
    ASSERT_TRUE(until([&] { return shown("RS232 Komunikat", "Brak komunikacji radiowej"); }));
    EXPECT_TRUE(fieldsDimmed(true));
    sim->setFaults({});
    ASSERT_TRUE(operate(operatorHand.press("DNP3.close")));
    open();
    EXPECT_TRUE(fieldsDimmed(false));
    ASSERT_TRUE(operate(operatorHand.press("DNP3.read")));
    EXPECT_TRUE(until([&] { return shownRecord() == unitsRecord() && fieldsDimmed(false); }));
}

// Each DNP3 wait lasts 100 ms, so a unit answering 150 ms late hears a read
// twice and answers both. The second answer comes once the first is shown: what
// the operator types in between stays.
TEST_F(Dnp3OnSim, TheLateAnswerToAReadSentAgainLeavesWhatTheOperatorTypedSince) {
    sim::Options o = units({{.number = 5, .variant = 4, .name = "Piec"}});
    o.turnaround = std::chrono::milliseconds(150);
    startSim(o);
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Piec"); }));
    open();
    ASSERT_TRUE(operate(operatorHand.press("DNP3.read")));
    ASSERT_TRUE(until([&] { return shownRecord() == unitsRecord() && fieldsDimmed(false); }));
    ASSERT_TRUE(operate(operatorHand.setValue("DNP3.word1", 777)));
    // The unit heard the read twice, and the line has since carried two more
    // status exchanges of the poll: the second answer has been handled.
    ASSERT_TRUE(until([&] { return received(kCmdReadDnp3) == 2; }));
    const size_t statusBefore = received(kCmdStatus);
    ASSERT_TRUE(until([&] { return received(kCmdStatus) >= statusBefore + 2; }));
    EXPECT_EQ(shownRecord()[0], 777);
    EXPECT_EQ(unitsRecord()[0], 5);
}

TEST_F(Dnp3OnSim, WithoutAPortNothingIsSentAndTheFieldsStayUsable) {
    startProgram(97, 5);  // no such port
    ASSERT_TRUE(until([&] { return shown("Error", "Komputer nie posiada portu"); }));
    open();
    ASSERT_TRUE(operate(operatorHand.setValue("DNP3.word1", 7)));
    for (const char* button : {"DNP3.read", "DNP3.write"}) {
        const size_t boxes = operatorHand.popups().size();
        ASSERT_TRUE(operate(operatorHand.press(button)));
        ASSERT_EQ(operatorHand.popups().size(), boxes + 1) << button;
        EXPECT_EQ(operatorHand.popups().back().request.title, "komunikat - Wirak -");
        EXPECT_EQ(operatorHand.popups().back().request.text, kNoPort);
        EXPECT_TRUE(fieldsDimmed(false)) << button;
    }
    EXPECT_EQ(dnp3Record.DnpWord1, 7) << "the write took the record from the panel first";
}
