// Values changed and not written, against a simulated unit that answers 200 ms
// late as on a radio: the mark on the panels that write to the unit, the count
// on the settings line, "Cofnij zmiany", and the question before leaving them.

#include <cstdlib>
#include <filesystem>

#include "dnp3/obsluga_CVI_DNP3.h"
#include "engine/codes.h"
#include "engine/halfduplex.h"
#include "settings/service_settings.h"
#include "settings/settings_record.h"
#include "tests/settings/nst_file.h"
#include "tests/shell/shell_fixture.h"
#include "ui/dnp3_panel.h"
#include "ui/service_panel.h"

using namespace wirak;
using namespace wirak::test;

namespace {

constexpr const char* kLeaveTitle = "Niezapisane zmiany";

class EditedOnSim : public ShellOnSim {
  protected:
    void connect() {
        sim::Options o = units({{.number = 5, .variant = 4, .name = "Slup5"},
                                {.number = 6, .variant = 4, .name = "Slup6"}});
        o.turnaround = std::chrono::milliseconds(200);
        startSim(std::move(o));
        startProgram(5, 5);
        ASSERT_TRUE(until([&] { return showsUnit("Slup5"); }));
        ASSERT_TRUE(until([] { return commandQueueCount() == 0 && !executionThreadsRunning(); }));
    }
    bool operate(long long event) { return event > 0 && runtime().waitForEvent(event, kLong); }
    bool edited(const std::string& name) {
        const ControlRef ref = operatorHand.resolve(name);
        return runtime().isEdited(ref.panel, ref.control);
    }
    // The control's line in the headless dump of its panel.
    std::string dumped(const std::string& name) {
        const std::string panel = name.substr(0, name.find('.'));
        const std::string all = operatorHand.readPanel(panel);
        const std::string head = "value " + name + " ";
        const size_t at = all.find(head);
        return at == std::string::npos ? std::string() : all.substr(at, all.find('\n', at) - at);
    }
    std::string line() { return text(kMainSettingsSource); }
    // Frames the units received other than the poll's status requests.
    size_t requestsSent() {
        size_t n = 0;
        for (const auto& f : sim->receivedFrames())
            n += f.outcome == sim::ReceiveOutcome::frame && f.code != kCmdStatus;
        return n;
    }
    size_t leaveQuestions() { return shownCount(kLeaveTitle, "Porzucić zmiany?"); }
    bool idleLine() {
        return until([] { return commandQueueCount() == 0 && !executionThreadsRunning(); });
    }
    std::string settingsFile() {
        char pattern[] = "/tmp/wirak-edited-XXXXXX";
        EXPECT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        const std::string path = folder_ + "/Slup12.nst";
        writeBytes(path, bytesOf(goldenSlots()));
        return path;
    }
    void removeFile() {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

  private:
    std::string folder_;
};

}  // namespace

TEST_F(EditedOnSim, AnEditIsMarkedUntilTheUnitOrAFileHoldsItsValueAgain) {
    connect();
    const std::string unitsEarth = operatorHand.read("Wrakl_v01.earthCurrent");
    EXPECT_FALSE(edited("Wrakl_v01.earthCurrent"));
    EXPECT_EQ(line().find("niezapisane"), std::string::npos) << line();
    EXPECT_TRUE(dimmed(kMainUndoEdits));

    // Two edits: each marked, in the dump too, and counted on the line.
    ASSERT_TRUE(operate(operatorHand.setText("Wrakl_v01.earthCurrent", "55.5")));
    ASSERT_TRUE(operate(operatorHand.setText("Wrakl_v01.overcurrent", "321.0")));
    EXPECT_EQ(dumped("Wrakl_v01.earthCurrent"), "value Wrakl_v01.earthCurrent 55.5 edited");
    EXPECT_TRUE(line().ends_with(", niezapisane zmiany: 2")) << line();
    EXPECT_FALSE(dimmed(kMainUndoEdits));
    // A click's green mark is no edit.
    ASSERT_TRUE(operate(operatorHand.click("Wrakl_v01.highCurrent", UiEvent::LeftClick)));
    EXPECT_FALSE(edited("Wrakl_v01.highCurrent"));

    // Typed back to what the unit holds: no longer marked.
    ASSERT_TRUE(operate(operatorHand.setText("Wrakl_v01.earthCurrent", unitsEarth)));
    EXPECT_EQ(dumped("Wrakl_v01.earthCurrent"), "value Wrakl_v01.earthCurrent " + unitsEarth);
    EXPECT_TRUE(line().ends_with(", niezapisane zmiany: 1")) << line();

    // A read shows the unit's values: nothing is edited.
    operatorHand.press("Wrakl_v01.readBank1");
    // The line and the button follow the marks once the answer's handler is done.
    ASSERT_TRUE(until([&] {
        return runtime().editedCount() == 0 && !dimmed(kMainEarthCurrent) &&
               line().find("niezapisane") == std::string::npos && dimmed(kMainUndoEdits);
    })) << line();
    EXPECT_FALSE(edited("Wrakl_v01.overcurrent"));

    // A write: the value the unit took loses its mark; the one it holds at the
    // end of its own range (100 A) instead of the 500 A sent stays marked.
    ASSERT_TRUE(idleLine());
    ASSERT_TRUE(operate(operatorHand.setText("Wrakl_v01.earthCurrent", "500.0")));
    ASSERT_TRUE(operate(operatorHand.setText("Wrakl_v01.overcurrent", "321.0")));
    operatorHand.press("Wrakl_v01.writeBank1");
    ASSERT_TRUE(until([&] { return sim->lastSettingsWritten(0).has_value(); }));
    // The answer's handler clears the marks and then marks what was not taken;
    // the line follows once both are done.
    ASSERT_TRUE(until([&] {
        return !edited("Wrakl_v01.overcurrent") && line().ends_with(", niezapisane zmiany: 1");
    })) << line();
    EXPECT_EQ(operatorHand.read("Wrakl_v01.earthCurrent"), "100.0");
    EXPECT_TRUE(edited("Wrakl_v01.earthCurrent"));

    // The name has a write of its own, which the unit confirms.
    ASSERT_TRUE(idleLine());
    ASSERT_TRUE(operate(operatorHand.setText("Wrakl_v01.name", "Nowy")));
    EXPECT_TRUE(edited("Wrakl_v01.name"));
    operatorHand.press("Wrakl_v01.writeName");
    ASSERT_TRUE(until([&] { return !edited("Wrakl_v01.name"); }));
    EXPECT_EQ(text(kMainName), "Nowy");

    // A file loaded (the question answered "Tak"): its values are the base.
    ASSERT_TRUE(idleLine());
    const std::string path = settingsFile();
    operatorHand.queueAnswer({true, path});
    operatorHand.queueAnswer({true, {}});
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.loadFile")));
    EXPECT_EQ(line(), "Nastawy: plik Slup12.nst");
    EXPECT_EQ(runtime().editedCount(), 0);
    ASSERT_TRUE(operate(operatorHand.setText("Wrakl_v01.earthCurrent", "55.5")));
    EXPECT_TRUE(edited("Wrakl_v01.earthCurrent"));
    ASSERT_TRUE(operate(operatorHand.setText("Wrakl_v01.earthCurrent", "12.3")));  // the file's
    EXPECT_FALSE(edited("Wrakl_v01.earthCurrent"));
    removeFile();
}

// Each panel that writes to the unit: "Cofnij zmiany" puts back what the unit
// last gave, sends nothing, and is dimmed again.
TEST_F(EditedOnSim, CofnijZmianyPutsBackWhatTheUnitGaveAndSendsNothing) {
    connect();
    // The service panel with the unit's record, and the DNP3 panel read.
    operatorHand.press("Wrakl_v01.service");
    ASSERT_TRUE(until([&] {
        return service_read_done == 1 && !runtime().isDimmed(servicePanel, kServiceBlockCurrent);
    }));
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.dnp3")));
    operatorHand.press("DNP3.read");
    ASSERT_TRUE(until(
        [&] { return received(kCmdReadDnp3) >= 1 && !runtime().isDimmed(dnp3Panel, kDnpWord1); }));
    ASSERT_TRUE(idleLine());

    struct Case {
        const char* field;
        const char* typed;
        const char* undo;
        std::function<bool()> undoDimmed;
    } cases[] = {
        {"Wrakl_v01.overvoltage", "12345.00", "Wrakl_v01.undoEdits",
         [&] { return dimmed(kMainUndoEdits); }},
        {"Wrakl_v01.name", "Inna", "Wrakl_v01.undoEdits", [&] { return dimmed(kMainUndoEdits); }},
        {"Serwis.blockCurrent", "777.0", "Serwis.undoEdits",
         [&] { return runtime().isDimmed(servicePanel, kServiceUndoEdits); }},
        {"Serwis.we4Active", "", "Serwis.undoEdits",
         [&] { return runtime().isDimmed(servicePanel, kServiceUndoEdits); }},
        {"DNP3.word2", "4321", "DNP3.undoEdits",
         [&] { return runtime().isDimmed(dnp3Panel, kDnpUndo); }},
    };
    for (const Case& c : cases) {
        const std::string before = operatorHand.read(c.field);
        ASSERT_TRUE(c.undoDimmed()) << c.field;
        // A toggle is flipped; anything else typed.
        ASSERT_TRUE(operate(*c.typed != 0 ? operatorHand.setText(c.field, c.typed)
                                          : operatorHand.press(c.field)))
            << c.field;
        ASSERT_TRUE(edited(c.field)) << c.field;
        EXPECT_NE(operatorHand.read(c.field), before) << c.field;
        EXPECT_FALSE(c.undoDimmed()) << c.field;
        const size_t sent = requestsSent();
        ASSERT_TRUE(operate(operatorHand.press(c.undo))) << c.field;
        EXPECT_EQ(operatorHand.read(c.field), before) << c.field;
        EXPECT_FALSE(edited(c.field)) << c.field;
        EXPECT_TRUE(c.undoDimmed()) << c.field;
        EXPECT_EQ(line().find("niezapisane"), std::string::npos) << line();
        // Nothing went to the unit: the poll's status requests alone (one
        // answered late would show here within half a second).
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(requestsSent(), sent) << c.field;
    }
}

// The DNP3 record written: the field the unit took loses its mark, the one it
// keeps within its own range (a third word of 100 at least) stays marked, and
// "Cofnij zmiany" then puts back what the write's answer confirmed.
TEST_F(EditedOnSim, ADnp3FieldTheUnitKeepsOtherwiseStaysMarkedUntilUndone) {
    connect();
    ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.dnp3")));
    operatorHand.press("DNP3.read");
    ASSERT_TRUE(until(
        [&] { return received(kCmdReadDnp3) >= 1 && !runtime().isDimmed(dnp3Panel, kDnpWord1); }));
    ASSERT_TRUE(idleLine());
    ASSERT_TRUE(operate(operatorHand.setText("DNP3.word2", "4321")));
    ASSERT_TRUE(operate(operatorHand.setText("DNP3.word3", "50")));
    ASSERT_TRUE(operate(operatorHand.press("DNP3.write")));
    ASSERT_TRUE(until([&] { return operatorHand.read("DNP3.word3") == "100"; }));
    ASSERT_TRUE(until([&] { return !edited("DNP3.word2"); }));
    EXPECT_TRUE(edited("DNP3.word3"));
    EXPECT_EQ(runtime().editedCount(dnp3Panel), 1);
    EXPECT_FALSE(runtime().isDimmed(dnp3Panel, kDnpUndo));

    ASSERT_TRUE(operate(operatorHand.press("DNP3.undoEdits")));
    EXPECT_EQ(operatorHand.read("DNP3.word2"), "4321");
    EXPECT_EQ(operatorHand.read("DNP3.word3"), "100");
    EXPECT_EQ(runtime().editedCount(), 0);
}

// Every way of leaving the values shown asks once; "Nie" keeps everything as it
// was, the unit and port fields included, and the program goes on.
TEST_F(EditedOnSim, LeavingUnwrittenChangesAsksOnceAndNieKeepsThem) {
    connect();
    const std::string path = settingsFile();
    ASSERT_TRUE(operate(operatorHand.setText("Wrakl_v01.earthCurrent", "55.5")));
    ASSERT_TRUE(operate(operatorHand.setText("Wrakl_v01.name", "Inna")));
    const int edits = runtime().editedCount();
    ASSERT_EQ(edits, 2);

    struct Case {
        const char* name;
        bool fileDialogFirst;
        std::function<long long()> leave;
    } cases[] = {
        {"another unit", false, [&] { return operatorHand.setText("Wrakl_v01.unit", "6"); }},
        {"another port", false, [&] { return operatorHand.setText("Wrakl_v01.port", "7"); }},
        {"a settings file", true, [&] { return operatorHand.press("Wrakl_v01.loadFile"); }},
        {"Koniec", false, [&] { return operatorHand.press("Wrakl_v01.exit"); }},
        {"the close box", false, [&] { return operatorHand.closePanel("Wrakl_v01"); }},
    };
    for (const Case& c : cases) {
        const size_t asked = leaveQuestions();
        const size_t sent = requestsSent();
        if (c.fileDialogFirst) operatorHand.queueAnswer({true, path});
        operatorHand.queueAnswer({false, {}});
        ASSERT_TRUE(operate(c.leave())) << c.name;
        EXPECT_EQ(leaveQuestions(), asked + 1) << c.name;
        EXPECT_EQ(runtime().editedCount(), edits) << c.name;
        EXPECT_EQ(operatorHand.read("Wrakl_v01.earthCurrent"), "55.5") << c.name;
        EXPECT_EQ(operatorHand.read("Wrakl_v01.unit"), "5") << c.name;
        EXPECT_EQ(operatorHand.read("Wrakl_v01.port"), "5") << c.name;
        EXPECT_EQ(line().find("plik"), std::string::npos) << c.name << ": " << line();
        EXPECT_TRUE(runtime().isPanelVisible(panelHandle)) << c.name;
        EXPECT_EQ(result, -99) << c.name;  // the program goes on
        EXPECT_EQ(requestsSent(), sent) << c.name;
    }
    // The link still works with the unit it had.
    const size_t reads = received(kCmdReadSettings);
    operatorHand.press("Wrakl_v01.readBank2");
    EXPECT_TRUE(until([&] { return received(kCmdReadSettings) == reads + 1; }));

    // "Tak" to another unit drops the edits, and asks no more.
    ASSERT_TRUE(idleLine());
    ASSERT_TRUE(operate(operatorHand.setText("Wrakl_v01.earthCurrent", "55.5")));
    const size_t asked = leaveQuestions();
    operatorHand.queueAnswer({true, {}});
    ASSERT_TRUE(operate(operatorHand.setText("Wrakl_v01.unit", "6")));
    EXPECT_EQ(leaveQuestions(), asked + 1);
    EXPECT_EQ(runtime().editedCount(), 0);
    EXPECT_EQ(operatorHand.read("Wrakl_v01.unit"), "6");
    EXPECT_TRUE(until([&] { return showsUnit("Slup6"); }));
    ASSERT_TRUE(operate(operatorHand.setText("Wrakl_v01.unit", "5")));
    EXPECT_EQ(leaveQuestions(), asked + 1);
    removeFile();
}
