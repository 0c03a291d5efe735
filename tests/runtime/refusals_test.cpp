// What the run-time answers when an operation names a panel that is not loaded,
// a control the panel does not have or a control of another kind, and the line
// it tells on standard error for each refusal when WIRAK_DEBUG=1.

#include "runtime/runtime_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

using namespace wirak;
using namespace wirak::testing;

namespace {

// One operation on (panel, control), with its answers to the three wrong targets.
struct Operation {
    const char* name;
    std::function<long long(Runtime&, int panel, int control)> call;
    int otherKind;         // a control of the test panel the operation does not apply to
    long long badPanel;    // its answer for a panel that is not loaded
    long long badControl;  // for a control the panel does not have
    long long wrongKind;   // for otherKind
};

const std::vector<Operation>& operations() {
    static const std::vector<Operation> table = {
        {"setValue", [](Runtime& rt, int p, int c) { return rt.setValue(p, c, 1); }, kWrite,
         kUiBadPanel, kUiBadControl, kUiWrongKind},
        {"setText", [](Runtime& rt, int p, int c) { return rt.setText(p, c, "x"); }, kRun,
         kUiBadPanel, kUiBadControl, kUiWrongKind},
        {"resetTextBox", [](Runtime& rt, int p, int c) { return rt.resetTextBox(p, c, "x"); },
         kStatus, kUiBadPanel, kUiBadControl, kUiWrongKind},
        {"setRingIndex", [](Runtime& rt, int p, int c) { return rt.setRingIndex(p, c, 0); }, kCount,
         kUiBadPanel, kUiBadControl, kUiWrongKind},
        {"getRingIndex", [](Runtime& rt, int p, int c) { return rt.getRingIndex(p, c); }, kName,
         kUiBadPanel, kUiBadControl, kUiWrongKind},
        {"setRange", [](Runtime& rt, int p, int c) { return rt.setRange(p, c, 0, 1); }, kBank,
         kUiBadPanel, kUiBadControl, kUiWrongKind},
        {"setDimmed", [](Runtime& rt, int p, int c) { return rt.setDimmed(p, c, false); },
         0,  // applies to every kind
         kUiBadPanel, kUiBadControl, 0},
        {"setTimerEnabled",
         [](Runtime& rt, int p, int c) { return rt.setTimerEnabled(p, c, false); }, kLink,
         kUiBadPanel, kUiBadControl, kUiWrongKind},
        {"insertListItem",
         [](Runtime& rt, int p, int c) { return rt.insertListItem(p, c, -1, "x", 0); }, kPlot,
         kUiBadPanel, kUiBadControl, kUiWrongKind},
        {"clearList", [](Runtime& rt, int p, int c) { return rt.clearList(p, c); }, kBank,
         kUiBadPanel, kUiBadControl, kUiWrongKind},
        // The counts have always answered an unloaded panel as a missing control.
        {"listItemCount", [](Runtime& rt, int p, int c) { return rt.listItemCount(p, c); }, kBank,
         kUiBadControl, kUiBadControl, kUiWrongKind},
        {"plotCount", [](Runtime& rt, int p, int c) { return rt.plotCount(p, c); }, kEvents,
         kUiBadControl, kUiBadControl, kUiWrongKind},
        {"activeCursor", [](Runtime& rt, int p, int c) { return rt.activeCursor(p, c); }, kEvents,
         kUiBadControl, kUiBadControl, kUiWrongKind},
        {"plotPoint", [](Runtime& rt, int p, int c) { return rt.plotPoint(p, c, 0, 0, 0); },
         kStatus, kUiBadPanel, kUiBadControl, kUiWrongKind},
        {"getCursorSample",
         [](Runtime& rt, int p, int c) { return rt.getCursorSample(p, c, 1, nullptr, nullptr); },
         kEvents, kUiBadPanel, kUiBadControl, kUiWrongKind},
        {"operatorPickRing", [](Runtime& rt, int p, int c) { return rt.operatorPickRing(p, c, 0); },
         kName, kUiBadPanel, kUiBadControl, kUiWrongKind},
        {"operatorPress", [](Runtime& rt, int p, int c) { return rt.operatorPress(p, c); }, kCount,
         kUiBadPanel, kUiBadControl, kUiWrongKind},
    };
    return table;
}

// The control each operation is made for on the test panel.
int rightKindFor(const std::string& name) {
    if (name == "setText" || name == "resetTextBox") return kName;
    if (name == "setRingIndex" || name == "getRingIndex" || name == "operatorPickRing")
        return kBank;
    if (name == "setTimerEnabled") return kPoll;
    if (name == "insertListItem" || name == "clearList" || name == "listItemCount") return kEvents;
    if (name == "plotCount" || name == "activeCursor" || name == "plotPoint" ||
        name == "getCursorSample")
        return kPlot;
    if (name == "operatorPress") return kWrite;
    return kCount;
}

// Sets WIRAK_DEBUG for the life of the object and puts back what was there.
class DebugVariable {
  public:
    explicit DebugVariable(const char* value) {
        if (const char* old = std::getenv("WIRAK_DEBUG")) old_ = old;
        if (value != nullptr)
            ::setenv("WIRAK_DEBUG", value, 1);
        else
            ::unsetenv("WIRAK_DEBUG");
    }
    ~DebugVariable() {
        if (old_.has_value())
            ::setenv("WIRAK_DEBUG", old_->c_str(), 1);
        else
            ::unsetenv("WIRAK_DEBUG");
    }

  private:
    std::optional<std::string> old_;
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace

TEST(UiRefusals, WrongPanelControlOrKindAnswersAsBeforeAndLeavesTheControl) {
    Runtime rt;
    int p = rt.loadPanel(testPanel());
    rt.showPanel(p);
    const int missingPanel = p + 100;
    const int missingControl = 999;
    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.name);
        EXPECT_EQ(op.call(rt, missingPanel, kCount), op.badPanel);
        EXPECT_EQ(op.call(rt, p, missingControl), op.badControl);
        if (op.otherKind != 0) {
            const ControlSnapshot before = rt.controlSnapshot(p, op.otherKind);
            EXPECT_EQ(op.call(rt, p, op.otherKind), op.wrongKind);
            const ControlSnapshot after = rt.controlSnapshot(p, op.otherKind);
            EXPECT_EQ(after.value, before.value);
            EXPECT_EQ(after.text, before.text);
            EXPECT_EQ(after.ringIndex, before.ringIndex);
        }
        EXPECT_GE(op.call(rt, p, rightKindFor(op.name)), 0);
    }
}

TEST(UiRefusals, DebugLineNamesOperationPanelControlAndReason) {
    DebugVariable debug("1");
    Runtime rt;
    int p = rt.loadPanel(testPanel());
    rt.showPanel(p);
    const int missingPanel = p + 100;
    const std::string panelText = " on panel " + std::to_string(p) + ": ";

    struct Case {
        std::function<void()> call;
        std::string expected;  // the whole line
    } cases[] = {
        {[&] { rt.setValue(missingPanel, kCount, 1); },
         "wirak: setValue refused control 1 on panel " + std::to_string(missingPanel) +
             ": no panel with this handle is loaded"},
        {[&] { rt.setDimmed(p, 999, true); }, "wirak: setDimmed refused control 999" + panelText +
                                                  "the panel has no control with this id"},
        {[&] { rt.clearList(p, kBank); },
         "wirak: clearList refused control 3" + panelText +
             "the operation does not apply to this kind of control (ring)"},
        // A kind the operation's own switch refuses is told as well.
        {[&] { rt.setValue(p, kWrite, 1); },
         "wirak: setValue refused control 9" + panelText +
             "the operation does not apply to this kind of control (button)"},
        {[&] { rt.setRingIndex(p, kBank, 3); }, "wirak: setRingIndex refused control 3" +
                                                    panelText +
                                                    "index, plot, cursor or value out of bounds"},
        {[&] { rt.plotY(p, kPlot, std::span<const double>(), 0); },
         "wirak: plotY refused control 12" + panelText +
             "index, plot, cursor or value out of bounds"},
        {[&] { rt.operatorPickRing(p, kName, 0); },
         "wirak: operatorPickRing refused control 6" + panelText +
             "the operation does not apply to this kind of control (textbox)"},
        {[&] { rt.getValue(p, 999); }, "wirak: getValue refused control 999" + panelText +
                                           "the panel has no control with this id"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        c.call();
        EXPECT_EQ(linesOf(::testing::internal::GetCapturedStderr()),
                  std::vector<std::string>{c.expected});
    }

    // Calls that succeed, and refusals of an operator's action on a control the
    // operator cannot reach, tell nothing.
    rt.setDimmed(p, kWrite, true);
    ::testing::internal::CaptureStderr();
    rt.setValue(p, kCount, 7);
    rt.setRingIndex(p, kBank, 1);
    rt.appendListItem(p, kEvents, "row", 1);
    EXPECT_EQ(rt.operatorPress(p, kWrite), kUiRefused);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(UiRefusals, WithoutTheVariableNothingIsTold) {
    for (const char* value : {static_cast<const char*>(nullptr), "0", "yes", ""}) {
        SCOPED_TRACE(value == nullptr ? "unset" : value);
        DebugVariable debug(value);
        Runtime rt;
        int p = rt.loadPanel(testPanel());
        ::testing::internal::CaptureStderr();
        rt.setValue(p + 100, kCount, 1);
        rt.clearList(p, kBank);
        rt.setRingIndex(p, kBank, 3);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
    // The variable is read once, when the run-time is made.
    DebugVariable off(nullptr);
    Runtime quiet;
    int p = quiet.loadPanel(testPanel());
    DebugVariable on("1");
    ::testing::internal::CaptureStderr();
    quiet.clearList(p, kBank);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}
