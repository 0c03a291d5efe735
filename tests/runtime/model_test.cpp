// What panels and controls hold and how the operator's input is kept in bounds.

#include "runtime/runtime_fixture.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <cmath>
#include <cstdio>
#include <filesystem>

using namespace wirak;
using namespace wirak::testing;

// Valid handles start at 1 and errors are negative, so one comparison with zero tells them apart.
// Loading a definition also registers it under its name, which is why "test" can be loaded by name
// in this fresh run-time.
TEST(UiPanels, LoadGivesFreshHandlesAndRejectsBadDefinitions) {
    Runtime rt;
    int a = rt.loadPanel(testPanel());
    int b = rt.loadPanel("test");  // the registered definition again
    EXPECT_GE(a, 1);
    EXPECT_GT(b, a);
    EXPECT_LT(rt.loadPanel("nosuchpanel"), 0);

    PanelDef dup = testPanel();
    // Two controls with one id could not be told apart by the calls that take an id, so the whole
    // definition is refused.
    dup.controls[1].id = dup.controls[0].id;
    EXPECT_EQ(rt.loadPanel(dup), kUiBadDefinition);
    PanelDef dotted = testPanel();
    dotted.controls[0].name = "a.b";  // would break "panel.control"
    EXPECT_EQ(rt.loadPanel(dotted), kUiBadDefinition);
    PanelDef badClose = testPanel();
    // The close control is given by name and must be one of the panel's own controls.
    badClose.closeControl = "missing";
    EXPECT_EQ(rt.loadPanel(badClose), kUiBadDefinition);
}

// Hiding and discarding differ in what survives: a hidden panel keeps its value, rows and title,
// while a discarded one loses them and its handle, and a new load starts from the definition.
TEST(UiPanels, HiddenKeepsContentsDiscardedIsGoneAndReloadsFresh) {
    Runtime rt;
    int p = rt.loadPanel(testPanel());
    rt.setValue(p, kCount, 42);
    rt.appendListItem(p, kEvents, "row", 0);
    rt.setPanelTitle(p, "Nastawy (2)");
    rt.showPanel(p);
    rt.hidePanel(p);
    EXPECT_EQ(rt.getInt(p, kCount), 42);
    EXPECT_EQ(rt.listItemCount(p, kEvents), 1);
    EXPECT_FALSE(rt.isPanelVisible(p));

    EXPECT_EQ(rt.discardPanel(p), kUiOk);
    EXPECT_FALSE(rt.isPanelLoaded(p));
    EXPECT_EQ(rt.setValue(p, kCount, 1), kUiBadPanel);
    // With the panel gone, the list query answers kUiBadControl, whereas setValue above answers
    // kUiBadPanel. A caller that tests for one exact code has to know which call it made.
    EXPECT_EQ(rt.listItemCount(p, kEvents), kUiBadControl);
    EXPECT_EQ(rt.findPanel("test"), kUiBadPanel);
    EXPECT_EQ(rt.discardPanel(p), kUiBadPanel);

    int again = rt.loadPanel("test");
    EXPECT_NE(again, p);  // a discarded handle is never given out again
    // 5, an empty list and "Nastawy" are what the definition holds; the 42, the row and the
    // changed title went with the old handle.
    EXPECT_EQ(rt.getInt(again, kCount), 5);
    EXPECT_EQ(rt.listItemCount(again, kEvents), 0);
    EXPECT_EQ(rt.panelTitle(again), "Nastawy");
    EXPECT_EQ(rt.findPanel("test"), again);
}

TEST(UiValues, EachKindKeepsItsValueInBounds) {
    Runtime rt;
    int p = rt.loadPanel(testPanel());
    // The count is whole and kept within 1 to 999, so 7.6 is rounded to 8 and not cut to 7. The
    // level is limited to 100, but a value written by the program keeps its decimals: 12.345
    // stays. On-off controls take anything but zero as 1, even -1 and 0.5.
    struct Case {
        int control;
        double set;
        double expected;
    } cases[] = {
        {kCount, 1500, 999}, {kCount, -3, 1},
        {kCount, 7.6, 8},    {kLevel, 12.345, 12.345},
        {kLevel, 250, 100},  {kRun, 5, 1},
        {kRun, 0, 0},        {kClear, -1, 1},
        {kLink, 0.5, 1},     {kReading, -7.25, -7.25},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rt.setValue(p, c.control, c.set), kUiOk) << c.control;
        EXPECT_DOUBLE_EQ(rt.getValue(p, c.control), c.expected) << c.control << " " << c.set;
    }
    // The two errors are distinct: kWrite exists but holds no value, while no control has the id
    // 999.
    EXPECT_EQ(rt.setValue(p, kWrite, 1), kUiWrongKind);
    EXPECT_EQ(rt.setValue(p, 999, 1), kUiBadControl);
}

TEST(UiValues, RingSelectsByValueOrIndexAndReadsLabels) {
    Runtime rt;
    int p = rt.loadPanel(testPanel());
    EXPECT_EQ(rt.getRingIndex(p, kBank), 0);
    // setValue looks for the item whose value is 7 and finds it at index 2; setRingIndex below
    // counts positions instead. Index 1 holds the value 2, so mixing up the two calls selects
    // another item or is refused.
    EXPECT_EQ(rt.setValue(p, kBank, 7), kUiOk);
    EXPECT_EQ(rt.getRingIndex(p, kBank), 2);
    EXPECT_EQ(rt.getText(p, kBank), "???");
    // A refused write leaves the selection where it was, as the next line checks.
    EXPECT_EQ(rt.setValue(p, kBank, 3), kUiBadArgument);  // no item has this value
    EXPECT_EQ(rt.getRingIndex(p, kBank), 2);
    EXPECT_EQ(rt.setRingIndex(p, kBank, 1), kUiOk);
    EXPECT_EQ(rt.getInt(p, kBank), 2);
    EXPECT_EQ(rt.getRingLabel(p, kBank, 0), "Bank 1");
    // Three items have indexes 0 to 2, so 3 is the first one out of range.
    EXPECT_EQ(rt.setRingIndex(p, kBank, 3), kUiBadArgument);
    EXPECT_EQ(rt.ringItemCount(p, kBank), 3);
}

TEST(UiValues, TextBoxKeepsToItsLengthInCharactersAndGivesItsFirstLine) {
    Runtime rt;
    int p = rt.loadPanel(testPanel());
    EXPECT_EQ(rt.getText(p, kName), "Wraklv1");
    // Ten characters, though Polish letters take two bytes each.
    rt.setText(p, kName, "ŁĄCZNOŚĆ-ŻÓŁW");
    EXPECT_EQ(rt.getText(p, kName), "ŁĄCZNOŚĆ-Ż");
    // The box can hold several lines, and getFirstLine stops before the line break.
    rt.resetTextBox(p, kName, "Wirak\ndrugi");
    EXPECT_EQ(rt.getFirstLine(p, kName), "Wirak");
    EXPECT_EQ(rt.setText(p, kCount, "123"), kUiOk);  // a numeric takes a written number
    EXPECT_EQ(rt.getInt(p, kCount), 123);
    // Text that is no number is refused for a numeric control, just as a text that only begins
    // with one is refused further down.
    EXPECT_EQ(rt.setText(p, kCount, "abc"), kUiBadArgument);
    EXPECT_EQ(rt.getText(p, kLevel), "0.00");
    EXPECT_EQ(rt.setText(p, kLevel, "15,5"), kUiOk);  // a decimal comma, as a point
    EXPECT_EQ(rt.getText(p, kLevel), "15.50");
    // A number only in part is refused whole, and the value stays.
    EXPECT_EQ(rt.setText(p, kLevel, "12 V"), kUiBadArgument);
    EXPECT_EQ(rt.getText(p, kLevel), "15.50");
}

TEST(UiValues, AttributesAreKeptPerControl) {
    Runtime rt;
    int p = rt.loadPanel(testPanel());
    // Each setter is given one control, and kLevel is read as well to show that dimming kCount did
    // not spread to it.
    rt.setDimmed(p, kCount, true);
    rt.setVisible(p, kLevel, false);
    rt.setTextColour(p, kReading, 0xFFFF00);
    rt.setBackColour(p, kLevel, kTransparent);
    rt.setOnOffText(p, kRun, "Tak", "Nie");
    rt.setLabel(p, kWrite, "Zapisz");
    EXPECT_TRUE(rt.isDimmed(p, kCount));
    EXPECT_FALSE(rt.isDimmed(p, kLevel));
    EXPECT_FALSE(rt.isVisible(p, kLevel));
    EXPECT_EQ(rt.textColour(p, kReading), 0xFFFF00);
    EXPECT_EQ(rt.backColour(p, kLevel), kTransparent);
    // The toggle is at 0, so its text is the second of the two, the one for off.
    EXPECT_EQ(rt.getText(p, kRun), "Nie");
    EXPECT_EQ(rt.label(p, kWrite), "Zapisz");
}

// A confirmed value is edited while it reads otherwise than its base, at the
// control's precision; one the unit did not take stays edited until it changes.
TEST(UiEdits, AConfirmedValueIsEditedWhileItReadsOtherwiseThanItsBase) {
    Runtime rt;
    int p = rt.loadPanel(testPanel());
    rt.showPanel(p);
    int observed = 0;
    rt.addEditObserver([&] { ++observed; });
    // The float becomes 12.30000019 as a double, but both it and the typed 12.3 read "12.30" at
    // two decimals. Comparing the raw numbers would leave the control edited after the operator
    // had typed the same value back.
    rt.setValue(p, kLevel, 12.3f);  // a unit's float: 12.30000019...
    rt.operatorSetValue(p, kCount, 7);
    EXPECT_FALSE(rt.isEdited(p, kCount)) << "never confirmed";
    // Confirming makes the present value the base. kCount is left out, so its change to 7 has
    // nothing to be compared with and does not count as an edit.
    for (int control : {kLevel, kBank, kRun, kName}) rt.confirmValue(p, control);

    rt.operatorSetValue(p, kLevel, 50);
    rt.operatorPickRing(p, kBank, 1);
    rt.operatorPress(p, kRun);
    rt.operatorSetText(p, kName, "Slup");
    EXPECT_EQ(rt.editedCount(p), 4);
    EXPECT_EQ(rt.editedCount(), 4);
    EXPECT_TRUE(rt.controlSnapshot(p, kLevel).edited);
    EXPECT_GT(observed, 0);

    // Going back to the base ends an edit without any further confirmation: the level is typed
    // back, and the second press returns the toggle to its first state.
    rt.operatorSetValue(p, kLevel, 12.3);  // typed back as shown
    rt.operatorPress(p, kRun);
    EXPECT_FALSE(rt.isEdited(p, kLevel));
    EXPECT_FALSE(rt.isEdited(p, kRun));
    // Only the bank and the name are still edited, so two controls are reverted to their bases.
    EXPECT_EQ(rt.revertEdits(p), 2);
    EXPECT_EQ(rt.getRingIndex(p, kBank), 0);
    EXPECT_EQ(rt.getText(p, kName), "Wraklv1");
    EXPECT_EQ(rt.editedCount(), 0);

    // The operator's 80 answered as 60: the base, and still edited until changed.
    rt.operatorSetValue(p, kLevel, 80);
    // The edited texts must be taken before the answer is written. Once 60 is both value and base,
    // the level no longer differs from its base, and only this copy tells that something else was
    // sent.
    const auto sent = rt.editedTexts(p);
    rt.setValue(p, kLevel, 60);
    rt.confirmValue(p, kLevel);
    rt.holdValuesNotTaken(p, sent);
    EXPECT_TRUE(rt.isEdited(p, kLevel));
    // A change by the operator ends the hold. After 70, the return to 60 equals the base and is no
    // longer an edit, though 60 was still marked as edited a moment ago.
    rt.operatorSetValue(p, kLevel, 70);
    rt.operatorSetValue(p, kLevel, 60);
    EXPECT_FALSE(rt.isEdited(p, kLevel));

    rt.operatorSetValue(p, kLevel, 70);
    // The counter is cleared after the edit to 70, so the single call counted below comes from
    // discarding a panel that still had an edit.
    observed = 0;
    rt.discardPanel(p);
    EXPECT_EQ(rt.editedCount(), 0);
    EXPECT_EQ(observed, 1);
}

TEST(UiLists, InsertReplaceDeleteKeepSelectionOnTheSameRow) {
    Runtime rt;
    int p = rt.loadPanel(testPanel());
    EXPECT_EQ(rt.listIndex(p, kEvents), -1);
    rt.appendListItem(p, kEvents, "a", 10);
    EXPECT_EQ(rt.listIndex(p, kEvents), 0);  // a list with rows always has one selected
    rt.appendListItem(p, kEvents, "b", 20);
    rt.appendListItem(p, kEvents, "c", 30);
    rt.setListIndex(p, kEvents, 2);
    // The selection follows the row and not the index: "c" moves from 2 to 3 when a row goes in at
    // the top, and to 1 when two rows before it are deleted.
    rt.insertListItem(p, kEvents, 0, "first", 5);
    EXPECT_EQ(rt.listItemText(p, kEvents, rt.listIndex(p, kEvents)), "c");
    rt.replaceListItem(p, kEvents, 1, "A", 11);
    EXPECT_EQ(rt.listItemText(p, kEvents, 1), "A");
    EXPECT_EQ(rt.listItemValue(p, kEvents, 1), 11);
    // The last two arguments are the first row and the number of rows; a count of -1, used below,
    // deletes to the end of the list.
    rt.deleteListItems(p, kEvents, 0, 2);  // "first" and "A"
    EXPECT_EQ(rt.listItemCount(p, kEvents), 2);
    EXPECT_EQ(rt.listItemText(p, kEvents, rt.listIndex(p, kEvents)), "c");
    rt.deleteListItems(p, kEvents, 1, -1);  // the selected row itself
    // With its own row gone, the selection falls back to the one that remains, "b", and the list's
    // value is then that row's 20.
    EXPECT_EQ(rt.listIndex(p, kEvents), 0);
    EXPECT_EQ(rt.getValue(p, kEvents), 20);
    EXPECT_EQ(rt.setValue(p, kEvents, 99), kUiBadArgument);
    // The list has one row here, so inserting at 5 and replacing row 1 are both out of range.
    EXPECT_EQ(rt.insertListItem(p, kEvents, 5, "x", 0), kUiBadArgument);
    EXPECT_EQ(rt.replaceListItem(p, kEvents, 1, "x", 0), kUiBadArgument);
    rt.clearList(p, kEvents);
    EXPECT_EQ(rt.listItemCount(p, kEvents), 0);
    EXPECT_EQ(rt.listIndex(p, kEvents), -1);
}

TEST(UiLists, ColourEscapesAreShownAsColourAndKeptInTheText) {
    Runtime rt;
    int p = rt.loadPanel(testPanel());
    rt.appendListItem(p, kEvents,
                      "\x1b"
                      "fg00FF00 05-11-12 14:30:00 ",
                      0);
    rt.appendListItem(p, kEvents,
                      "\x1b"
                      "fgffff00 Zał. Wirak QX-A01",
                      0);
    rt.appendListItem(p, kEvents, "plain", 0);
    // listRow splits the escape from the text, and lower-case digits do as well as capitals. A
    // colour of -1 means the row has no escape, which keeps it apart from black, 0.
    ListRow green = rt.listRow(p, kEvents, 0);
    EXPECT_EQ(green.colour, 0x00FF00);
    EXPECT_EQ(green.text, " 05-11-12 14:30:00 ");
    EXPECT_EQ(rt.listRow(p, kEvents, 1).colour, 0xFFFF00);
    EXPECT_EQ(rt.listRow(p, kEvents, 1).text, " Zał. Wirak QX-A01");
    EXPECT_EQ(rt.listRow(p, kEvents, 2).colour, -1);
    // The program reads back what it wrote, escape included.
    EXPECT_EQ(rt.listItemText(p, kEvents, 0).substr(9), " 05-11-12 14:30:00 ");
}

TEST(UiLists, AppendsKeepTheStructureOtherChangesRaiseIt) {
    Runtime rt;
    int p = rt.loadPanel(testPanel());
    rt.appendListItem(p, kEvents, "a", 0);
    ListShape before = rt.listShape(p, kEvents);
    rt.appendListItem(p, kEvents, "b", 0);
    // An unchanged structure serial says that the rows seen before are still in place, so a reader
    // has only the added ones to fetch. Inserting moves rows and must raise it.
    EXPECT_EQ(rt.listShape(p, kEvents).structureSerial, before.structureSerial);
    rt.insertListItem(p, kEvents, 0, "c", 0);
    EXPECT_GT(rt.listShape(p, kEvents).structureSerial, before.structureSerial);
    ListShape mid = rt.listShape(p, kEvents);
    rt.replaceListItem(p, kEvents, 0, "d", 0);
    // A replaced row is reported through the content serial.
    EXPECT_GT(rt.listShape(p, kEvents).contentSerial, mid.contentSerial);
}

TEST(UiGraphs, PlotsGoOnTheActiveAxisAndCursorsSitOnSamples) {
    Runtime rt;
    int p = rt.loadPanel(testPanel());
    std::vector<float> io = {0, 1, 4, 9, 16};
    std::vector<int16_t> raw = {10, 20, 30};
    // The axis is taken from the setting in force when a plot is added. Switching back to the left
    // before the waveform leaves the first plot on the right.
    rt.setActiveYAxis(p, kPlot, YAxis::Right);
    int a = rt.plotY(p, kPlot, std::span<const float>(io), 0xFF0000);
    rt.setActiveYAxis(p, kPlot, YAxis::Left);
    int b = rt.plotWaveform(p, kPlot, std::span<const int16_t>(raw), 0.5, 1, 15, 2, 0xFFFF00);
    int c = rt.plotLine(p, kPlot, 0, 3, 100, 3, 0xFFFFFF);
    int t = rt.plotText(p, kPlot, 1, 2, "Io", "", 0xFFFFFF);
    EXPECT_GT(a, 0);
    EXPECT_GT(b, a);
    EXPECT_EQ(rt.plotCount(p, kPlot), 4);

    std::optional<GraphState> g = rt.graphSnapshot(p, kPlot);
    // The snapshot is optional and is dereferenced below, so the test has to stop here if there is
    // none.
    ASSERT_TRUE(g);
    EXPECT_EQ(findPlot(*g, a)->axis, YAxis::Right);
    const Plot* wave = findPlot(*g, b);
    EXPECT_EQ(wave->axis, YAxis::Left);
    EXPECT_DOUBLE_EQ(wave->x[2], 19);  // start 15, step 2
    EXPECT_DOUBLE_EQ(wave->y[2], 16);  // 30 * 0.5 + 1
    EXPECT_EQ(findPlot(*g, t)->text, "Io");

    // plotY uses the index as x, so sample 3 lies at x = 3, y = 9. The five samples end at index
    // 4, which makes 5 the first one refused.
    EXPECT_EQ(rt.setCursorSample(p, kPlot, 1, a, 3), kUiOk);
    double x = 0, y = 0;
    rt.getCursorPosition(p, kPlot, 1, &x, &y);
    EXPECT_DOUBLE_EQ(x, 3);
    EXPECT_DOUBLE_EQ(y, 9);
    EXPECT_EQ(rt.setCursorSample(p, kPlot, 1, a, 5), kUiBadArgument);  // past the end
    EXPECT_EQ(rt.setCursorSample(p, kPlot, 3, a, 1), kUiBadArgument);  // no third cursor
    EXPECT_EQ(rt.setCursorSample(p, kPlot, 2, c, 0), kUiBadArgument);  // a line has no samples

    EXPECT_EQ(rt.deletePlot(p, kPlot, a), kUiOk);
    int plot = -1, sample = -1;
    rt.getCursorSample(p, kPlot, 1, &plot, &sample);
    EXPECT_EQ(plot, 0);  // the cursor stays but no longer sits on a plot
    // The handle died with its plot, so a second delete is refused; kAllPlots then clears the
    // waveform, the line and the text together.
    EXPECT_EQ(rt.deletePlot(p, kPlot, a), kUiBadArgument);
    EXPECT_EQ(rt.deletePlot(p, kPlot, kAllPlots, Redraw::Later), kUiOk);
    EXPECT_EQ(rt.plotCount(p, kPlot), 0);
}

TEST(UiGraphs, ManualRangesNeedAnOrderedPairAndAnExistingAxis) {
    Runtime rt;
    PanelDef def = testPanel();
    // This graph is left at the defaults, without a right axis, so a range for that axis and
    // making it the active one are both refused.
    def.controls.push_back({.id = 50, .name = "single", .kind = ControlKind::Graph});
    int p = rt.loadPanel(def);
    EXPECT_EQ(rt.setAxisRange(p, kPlot, Axis::Left, true, -5, 50), kUiOk);
    bool manual = false;
    double lo = 0, hi = 0;
    rt.getAxisRange(p, kPlot, Axis::Left, &manual, &lo, &hi);
    EXPECT_TRUE(manual);
    EXPECT_DOUBLE_EQ(lo, -5);
    EXPECT_DOUBLE_EQ(hi, 50);
    // Equal limits would give an axis of no length, so the low one must be strictly below the high
    // one.
    EXPECT_EQ(rt.setAxisRange(p, kPlot, Axis::X, true, 3, 3), kUiBadArgument);
    EXPECT_EQ(rt.setAxisRange(p, 50, Axis::Right, true, 0, 1), kUiBadArgument);
    EXPECT_EQ(rt.setActiveYAxis(p, 50, YAxis::Right), kUiBadArgument);
}

TEST(UiOperator, InputKeepsToRangePrecisionAndLength) {
    Runtime rt;
    int p = rt.loadPanel(testPanel());
    rt.showPanel(p);
    // Operator calls return a positive number when the input is accepted and a negative code when
    // it is not. Unlike a write by the program, the entry is rounded to the decimals shown,
    // 12.3456 to 12.35.
    EXPECT_GT(rt.operatorSetValue(p, kLevel, 12.3456), 0);
    EXPECT_DOUBLE_EQ(rt.getValue(p, kLevel), 12.35);
    EXPECT_GT(rt.operatorSetValue(p, kCount, 100000), 0);
    EXPECT_EQ(rt.getInt(p, kCount), 999);
    // NaN compares false with both limits, so clamping could not bring it into range; it is
    // refused and the 999 stays.
    EXPECT_EQ(rt.operatorSetValue(p, kCount, std::nan("")), kUiBadArgument);
    EXPECT_EQ(rt.getInt(p, kCount), 999);
    // The cut comes at ten characters, "Bardzo dłu", well before the line break.
    EXPECT_GT(rt.operatorSetText(p, kName, "Bardzo długa nazwa\nz drugą linią"), 0);
    EXPECT_EQ(rt.getText(p, kName), "Bardzo dłu");
    EXPECT_EQ(rt.operatorPickRing(p, kBank, 3), kUiBadArgument);
    EXPECT_EQ(rt.operatorSelectRow(p, kEvents, 0), kUiBadArgument);  // the list is empty
}

TEST(UiOperator, DimmedHiddenIndicatorsAndPanelsBehindAPopupAreOutOfReach) {
    Runtime rt;
    int p = rt.loadPanel(testPanel());
    EXPECT_EQ(rt.operatorPress(p, kWrite), kUiRefused);  // the panel is not shown
    rt.showPanel(p);
    EXPECT_GT(rt.operatorPress(p, kWrite), 0);
    rt.setDimmed(p, kWrite, true);
    EXPECT_EQ(rt.operatorPress(p, kWrite), kUiRefused);
    rt.setVisible(p, kCount, false);
    EXPECT_EQ(rt.operatorSetValue(p, kCount, 3), kUiRefused);
    // kReading is neither dimmed nor hidden. It is refused because it only shows a value, although
    // the program itself may write to it.
    EXPECT_EQ(rt.operatorSetValue(p, kReading, 3), kUiRefused);
    EXPECT_EQ(rt.getInt(p, kCount), 5);

    PanelDef popup = testPanel();
    // The copy needs a name of its own, since panels are registered and found by name.
    popup.name = "popup";
    int q = rt.loadPanel(popup);
    rt.showPanelModal(q);
    // While the modal panel is up, input reaches that panel only; hiding it gives the first one
    // back. A progress dialog blocks the panel in the same way until it is discarded.
    EXPECT_EQ(rt.operatorPress(p, kRun), kUiRefused);
    EXPECT_GT(rt.operatorPress(q, kRun), 0);
    rt.hidePanel(q);
    EXPECT_GT(rt.operatorPress(p, kRun), 0);

    int dialog = rt.createProgressDialog("Proszę czekać", "Postęp", true, "Przerwij");
    EXPECT_EQ(rt.operatorPress(p, kRun), kUiRefused);
    rt.discardProgressDialog(dialog);
    EXPECT_GT(rt.operatorPress(p, kRun), 0);
}

TEST(UiProgress, AbortIsStickyAndNeedsAnAbortButton) {
    Runtime rt;
    int d = rt.createProgressDialog("Proszę czekać trzy minuty", "Postęp", true, "Przerwij");
    // The return value carries the abort: 0 before it and 1 at each later update, so a program
    // that polls it during long work cannot miss it.
    EXPECT_EQ(rt.updateProgressDialog(d, 10), 0);
    EXPECT_EQ(rt.operatorAbortProgress(d), kUiOk);
    // The percentage is held at 100 at most, and an update after the abort still changes it.
    EXPECT_EQ(rt.updateProgressDialog(d, 150), 1);
    EXPECT_EQ(rt.progressSnapshot(d).percent, 100);
    EXPECT_EQ(rt.updateProgressDialog(d, 20), 1);
    // An empty button text means a dialog without an abort button, so the operator's abort is
    // refused.
    int quiet = rt.createProgressDialog("Proszę czekać 5 sekund", "", true, "");
    EXPECT_EQ(rt.operatorAbortProgress(quiet), kUiRefused);
    EXPECT_EQ(rt.discardProgressDialog(d), kUiOk);
    EXPECT_EQ(rt.updateProgressDialog(d, 1), kUiBadArgument);
}

// A frontend that only counts how often it is told that marks are pending.
struct CountingFrontend : UiFrontend {
    int told = 0;
    void changesPending() override { ++told; }
    // The popup and print calls are here only because the interface asks for them; their plain
    // answers play no part in the count.
    PopupAnswer runPopup(const PopupRequest&) override { return {}; }
    int printPanel(int, const PanelPrintRequest&) override { return 0; }
    int printText(const std::string&, const std::string&) override { return 0; }
};

TEST(UiChanges, TheFrontendIsToldOnceForEachBatchOfMarksAndNeverWhileNothingChanges) {
    Runtime rt;
    CountingFrontend frontend;
    // The frontend is set before the load, so the marks of the load are the first batch it is told
    // about.
    rt.setFrontend(&frontend);
    int p = rt.loadPanel(testPanel());
    EXPECT_EQ(frontend.told, 1);
    // The marks of the load have not been taken, so a hundred more writes and the dimming join
    // that batch and the count stays at 1.
    for (int i = 0; i < 100; ++i) rt.setValue(p, kCount, i);
    rt.setDimmed(p, kWrite, true);
    EXPECT_EQ(frontend.told, 1);  // still the same batch: not taken yet

    rt.takeChanges();
    EXPECT_EQ(frontend.told, 1);  // taking them tells nothing; an idle run-time is quiet
    rt.setValue(p, kCount, 7);
    EXPECT_EQ(frontend.told, 2);
    rt.takeChanges();
    int d = rt.createProgressDialog("Proszę czekać", "", true, "");
    EXPECT_EQ(frontend.told, 3);  // progress dialogs and discarded panels count too
    rt.takeChanges();
    // Both discards fall into one batch after the last take, so together they raise the count by
    // one, from 3 to 4.
    rt.discardProgressDialog(d);
    rt.discardPanel(p);
    EXPECT_EQ(frontend.told, 4);
    // The frontend was declared after the run-time and is destroyed before it, so the pointer has
    // to be cleared while both still exist.
    rt.setFrontend(nullptr);
}

TEST(UiChanges, AWriteThatLeavesAControlAsItWasLeavesNoMarkButTheOperatorsEntryDoes) {
    Runtime rt;
    int p = rt.loadPanel(testPanel());
    rt.showPanel(p);
    rt.setValue(p, kCount, 3);
    rt.setValue(p, kLink, 1);
    rt.setText(p, kStatus, "Zdalne");
    rt.setDimmed(p, kWrite, true);
    rt.setTextColour(p, kCount, 0xFFFF00);
    // Taking the marks here sets the starting point: whatever the next take returns can only come
    // from the writes after it.
    rt.takeChanges();

    // What a poll writes again and again: the same values, texts and colours.
    rt.setValue(p, kCount, 3);
    rt.setValue(p, kLink, 1);
    rt.setText(p, kStatus, "Zdalne");
    rt.setDimmed(p, kWrite, true);
    rt.setTextColour(p, kCount, 0xFFFF00);
    EXPECT_TRUE(rt.takeChanges().empty());

    rt.setText(p, kStatus, "Lokalne");
    rt.setTextColour(p, kCount, 0xFF0000);
    UiChanges changed = rt.takeChanges();
    ASSERT_EQ(changed.panels.size(), 1u);
    // The sizes are asserted before the entries are indexed. The colour change was made last but
    // comes first in the list, so the entries do not follow the order of the writes.
    ASSERT_EQ(changed.panels[0].controls.size(), 2u);
    EXPECT_EQ(changed.panels[0].controls[0].bits, kChangeAttributes);
    EXPECT_EQ(changed.panels[0].controls[1].bits, kChangeValue);

    // The operator's entry is drawn back even when it comes to the value shown
    // (the widget may show what was typed, not what was kept).
    ASSERT_GT(rt.operatorSetValue(p, kCount, 3), 0);
    EXPECT_EQ(rt.takeChanges().panels.size(), 1u);
}

TEST(UiChanges, ChangesAreMarkedOnceAndCollectedOnce) {
    Runtime rt;
    int p = rt.loadPanel(testPanel());
    UiChanges first = rt.takeChanges();
    ASSERT_EQ(first.panels.size(), 1u);
    EXPECT_TRUE(first.panels[0].bits & kChangeLoaded);
    EXPECT_TRUE(rt.takeChanges().empty());

    for (int i = 0; i < 100; ++i) rt.setValue(p, kCount, i);  // a hundred changes, one mark
    rt.setDimmed(p, kWrite, true);
    UiChanges next = rt.takeChanges();
    ASSERT_EQ(next.panels.size(), 1u);
    ASSERT_EQ(next.panels[0].controls.size(), 2u);
    EXPECT_EQ(next.panels[0].controls[0].control, kCount);
    EXPECT_EQ(next.panels[0].controls[0].bits, kChangeValue);
    EXPECT_EQ(next.panels[0].controls[1].bits, kChangeAttributes);

    rt.discardPanel(p);
    // A discarded panel is reported by its handle alone; there is nothing left on it to draw.
    UiChanges gone = rt.takeChanges();
    EXPECT_TRUE(gone.panels.empty());
    EXPECT_EQ(gone.discarded, std::vector<int>{p});
}

// The open dialogs of the program: the pattern is the proposed name and the
// first filter, the button reads "Load", and the answer says whether the file is there.
TEST(UiPopups, AnOpenDialogOffersItsPatternsWithTheLoadButtonAndTellsWhetherTheFileIsThere) {
    // mkdtemp writes the unique name over the X characters, so this must be an array that can be
    // changed and not a pointer to a literal.
    char folder[] = "/tmp/wirak-open-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string existing = std::string(folder) + "/a.nst";
    std::FILE* f = std::fopen(existing.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    struct Case {
        std::string filterList;
        bool onlyFilters;
        PopupAnswer answer;
        FileSelection expected;
        std::string line;  // as the headless frontend reports the dialog
    };
    // This path is never created, which is what makes the second case a NewFile.
    const std::string missing = std::string(folder) + "/b.h86";
    // With no filter list the pattern serves as the filter too. In the last case the answer
    // carries a path although it was cancelled, to show that the path is then ignored.
    const Case cases[] = {
        {"",
         false,
         {true, existing},
         FileSelection::ExistingFile,
         "popup file open \"Odczyt\" name=\"*.nst\" filter=\"*.nst\" folder=\"\""},
        {"*.h86; *.hex",
         true,
         {true, missing},
         FileSelection::NewFile,
         "popup file open \"Odczyt\" name=\"*.nst\" filter=\"*.h86; *.hex\" folder=\"\""},
        {"",
         false,
         {false, existing},
         FileSelection::Cancelled,
         "popup file open \"Odczyt\" name=\"*.nst\" filter=\"*.nst\" folder=\"\""},
    };
    for (const Case& c : cases) {
        Runtime rt;
        HeadlessFrontend fe(rt);
        rt.setFrontend(&fe);
        // The answer has to be queued before the popup is opened, because openFilePopup returns
        // only once it has one.
        fe.queueAnswer(c.answer);
        std::string path = "untouched";
        EXPECT_EQ(rt.openFilePopup("Odczyt", "*.nst", &path, c.filterList, c.onlyFilters),
                  c.expected)
            << c.line;
        // On cancel the caller's string is left as it was, so "untouched" must still be there.
        EXPECT_EQ(path, c.answer.accepted ? c.answer.path : "untouched");
        ASSERT_EQ(fe.popups().size(), 1u);
        const PopupRequest asked = fe.popups().front().request;
        EXPECT_EQ(describePopup(asked), c.line);
        EXPECT_EQ(asked.file.mode, FileDialogMode::Open);
        EXPECT_EQ(asked.file.defaultPattern, "*.nst");
        EXPECT_EQ(asked.file.button, FileDialogButton::Load);
        EXPECT_EQ(asked.file.restrictToFilter, c.onlyFilters);
        EXPECT_FALSE(asked.file.allowNewFolders);
        // As the frontend goes out of scope before the run-time, it is detached at the end of each
        // round.
        rt.setFrontend(nullptr);
    }
    std::filesystem::remove_all(folder);
}
