#pragma once
// The user-interface run-time: every loaded panel with its controls, their
// values, attributes, list items and graph plots; the event loop of the
// program's user-interface thread; popups, printing and the desktop opener.
//
// Thread contract. Any thread may read and write panels and controls; one lock
// guards the whole model and is held only inside one operation. Callbacks and
// timer ticks run only on the user-interface thread: in runUserInterface() or
// inside processPendingEvents() called by a callback. A callback that sleeps
// holds back the other callbacks and ticks, never the frontend's drawing or the
// popups that other threads open. Popups may be opened from any thread; the
// caller waits for the answer, except for a posted OK box (postMessagePopup).
// A frontend draws from the change marks that every change leaves
// (takeChanges()), at a rate of its own.
//
// The program has one run-time: runtime() returns it.

#include "runtime/frontend.h"
#include "runtime/graph_model.h"
#include "runtime/panel_handle.h"
#include "runtime/types.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace wirak {

// Change marks of one control or panel, collected by a frontend.
enum ChangeBits : uint32_t {
    kChangeValue = 1u << 0,       // value, text, selection
    kChangeAttributes = 1u << 1,  // dimmed, visible, colours, captions, label, range
    kChangeItems = 1u << 2,       // list items or ring items
    kChangePlots = 1u << 3,       // graph plots
    kChangeGraph = 1u << 4,       // graph axes, cursors
    kChangeLoaded = 1u << 8,      // panel: newly loaded
    kChangeTitle = 1u << 9,       // panel: title
    kChangeShown = 1u << 10,      // panel: shown, hidden, modal
};

struct ControlChange {
    int control = 0;
    uint32_t bits = 0;
};

struct PanelChange {
    int panel = 0;
    uint32_t bits = 0;
    std::vector<ControlChange> controls;
};

struct UiChanges {
    std::vector<PanelChange> panels;
    std::vector<int> discarded;        // panels discarded since the last collection
    std::vector<int> progressDialogs;  // progress dialogs created, updated or discarded
    bool empty() const { return panels.empty() && discarded.empty() && progressDialogs.empty(); }
};

// Everything a frontend shows of one control except list items and plots.
struct ControlSnapshot {
    ControlKind kind = ControlKind::Button;
    std::string name;
    std::string label;
    double value = 0;
    std::string text;
    int ringIndex = -1;
    std::vector<RingItem> ringItems;
    std::string onText;
    std::string offText;
    bool captionsSet = false;  // the program gave the on/off texts at run time
    bool dimmed = false;
    bool visible = true;
    int textColour = kDefaultColour;
    int backColour = kDefaultColour;
    int onColour = 0;
    int offColour = 0;
    double minimum = 0;
    double maximum = 0;
    int precision = 0;
    int maxLength = 0;
    bool edited = false;  // changed by the operator since the program confirmed it
    double interval = 0;
    bool enabled = false;
    int listCount = 0;
    int listSelected = -1;
};

struct PanelSnapshot {
    std::string name;
    std::string title;
    bool visible = false;
    bool modal = false;
};

// One list row as the operator sees it.
struct ListRow {
    std::string text;  // without the colour escape
    int colour = -1;   // -1: the list's own text colour
};

// How a list changed since a frontend last looked: appends keep the structure
// serial, any other change of rows raises it.
struct ListShape {
    int count = 0;
    int selected = -1;
    uint64_t structureSerial = 0;
    uint64_t contentSerial = 0;
};

using ProgressSnapshot = ProgressState;

// A file the operator chose, and whether it was there before.
enum class FileSelection { Cancelled = 0, ExistingFile = 1, NewFile = 2 };

// What the operator said to saving a file: no file (the dialog cancelled), an
// existing file chosen but kept as it is, or a path that may be written.
enum class SaveChoice { Cancelled, KeptExisting, Write };

class Runtime {
  public:
    using Clock = std::chrono::steady_clock;

    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // ---- Panels (any thread) ----

    // Keeps a definition under its name, for loadPanel(name) and the list of
    // controls. A definition of the same name is replaced.
    int registerPanel(const PanelDef& def);
    std::vector<PanelDef> registeredPanels() const;

    // Loads a fresh instance of a panel, hidden. Returns its handle (1 or more),
    // or a negative status for an unknown name or a bad definition.
    int loadPanel(std::string_view name);
    int loadPanel(const PanelDef& def);
    // A hidden panel keeps its contents; a discarded one is gone (its handle is
    // never given out again) and a new load starts from the definition.
    int showPanel(int panel);
    int hidePanel(int panel);
    int discardPanel(int panel);
    // Shows the panel as a modal popup: operator actions on other panels are
    // refused until it is hidden or discarded.
    int showPanelModal(int panel);
    int setPanelTitle(int panel, std::string_view title);
    std::string panelTitle(int panel) const;
    bool isPanelLoaded(int panel) const;
    bool isPanelVisible(int panel) const;
    std::string panelName(int panel) const;
    std::vector<int> loadedPanels() const;  // in load order
    std::optional<PanelDef> panelDefinition(int panel) const;
    // The newest loaded instance of a panel name, or kUiBadPanel.
    int findPanel(std::string_view name) const;
    // The id of a control by its name, or kUiBadControl.
    int findControl(int panel, std::string_view name) const;

    // ---- Values (any thread) ----

    // Numeric (clamped to its range; integers rounded), toggle, check box and
    // LED (non-zero is 1), ring (the item with this value), list box (the first
    // row with this value is selected).
    int setValue(int panel, int control, double value);
    double getValue(int panel, int control) const;  // 0 when there is no such control
    int getInt(int panel, int control) const;       // getValue rounded to the nearest integer
    // Text box (cut to its length), text display; a numeric takes the number
    // written in the text (parseDecimal: a comma or a point), and refuses a text
    // that is not a number whole (kUiBadArgument), keeping its value.
    int setText(int panel, int control, std::string_view text);
    // Text box and text display: the text; numeric: its value as shown; ring: the
    // label of its item; list: the text of the selected row.
    std::string getText(int panel, int control) const;
    std::string getFirstLine(int panel, int control) const;  // text box: its first line
    int resetTextBox(int panel, int control, std::string_view text);
    int setRingIndex(int panel, int control, int index);
    int getRingIndex(int panel, int control) const;  // negative when there is no such ring
    std::string getRingLabel(int panel, int control, int index) const;
    int ringItemCount(int panel, int control) const;

    // ---- Attributes (any thread) ----

    int setDimmed(int panel, int control, bool dimmed);
    bool isDimmed(int panel, int control) const;
    int setVisible(int panel, int control, bool visible);
    bool isVisible(int panel, int control) const;
    int setTextColour(int panel, int control, int rgb);
    int textColour(int panel, int control) const;
    int setBackColour(int panel, int control, int rgb);  // kTransparent allowed
    int backColour(int panel, int control) const;
    int setLedColours(int panel, int control, int onRgb, int offRgb);
    int setLabel(int panel, int control, std::string_view label);
    std::string label(int panel, int control) const;
    int setOnOffText(int panel, int control, std::string_view onText, std::string_view offText);
    int setRange(int panel, int control, double minimum, double maximum);

    // ---- Edited values (any thread) ----
    // A value the operator changed since the unit reported it (or a file brought
    // it) is marked edited, and both frontends show the mark. The program tells
    // which values came from there: confirmValue makes the control's value now its
    // base, and from then on the control is edited while its value as shown (at
    // its precision) differs from the base. A value changed back is no longer
    // edited. Controls never confirmed are never edited.

    // The control's value now is what the unit holds (or the file loaded). `taken`
    // false: the unit answered a write with this value instead of the operator's,
    // so it becomes the base but the mark stays until the value next changes.
    int confirmValue(int panel, int control, bool taken = true);
    // Every edited control of the panel back to its base, as the program would
    // set it: no event is queued. Returns how many were put back.
    int revertEdits(int panel);
    bool isEdited(int panel, int control) const;
    // A write's answer: the shown text of each edited control of the panel, taken
    // before the answer is shown, then, after it is shown and confirmed, every one
    // of them that shows another value than was sent is marked again (the unit did
    // not take the operator's value).
    std::vector<std::pair<int, std::string>> editedTexts(int panel) const;
    void holdValuesNotTaken(int panel, const std::vector<std::pair<int, std::string>>& sent);
    int editedCount(int panel) const;  // of one panel
    int editedCount() const;           // of every loaded panel
    // `observer` runs whenever the number of edited controls may have changed:
    // on the thread that changed it, with no lock of the run-time held.
    void addEditObserver(std::function<void()> observer);

    // ---- Timer controls (any thread) ----

    int setTimerInterval(int panel, int control, double seconds);  // restarts the interval
    double timerInterval(int panel, int control) const;
    int setTimerEnabled(int panel, int control, bool enabled);
    bool isTimerEnabled(int panel, int control) const;

    // ---- List boxes (any thread) ----

    // Inserts a row before `index` (-1 or the count: at the end).
    int insertListItem(int panel, int control, int index, std::string_view text, int value);
    int appendListItem(int panel, int control, std::string_view text, int value);
    int replaceListItem(int panel, int control, int index, std::string_view text, int value);
    // Deletes `count` rows from `index` (-1: every row to the end).
    int deleteListItems(int panel, int control, int index, int count);
    int clearList(int panel, int control);
    int listItemCount(int panel, int control) const;
    int setListIndex(int panel, int control, int index);                // selects the row
    int listIndex(int panel, int control) const;                        // -1 when none is selected
    std::string listItemText(int panel, int control, int index) const;  // with its escape
    int listItemValue(int panel, int control, int index) const;

    // ---- Graphs (any thread) ----
    // Plot functions return the plot's handle (1 or more) or a negative status.
    // New plots go on the graph's active y axis.

    int plotY(int panel, int control, std::span<const float> y, int colour,
              PlotStyle style = PlotStyle::Line);
    int plotY(int panel, int control, std::span<const double> y, int colour,
              PlotStyle style = PlotStyle::Line);
    int plotY(int panel, int control, std::span<const int16_t> y, int colour,
              PlotStyle style = PlotStyle::Line);
    int plotXY(int panel, int control, std::span<const float> x, std::span<const float> y,
               int colour, PlotStyle style = PlotStyle::Line);
    int plotXY(int panel, int control, std::span<const double> x, std::span<const double> y,
               int colour, PlotStyle style = PlotStyle::Line);
    // A waveform: sample i is at x = start + i * step, y = raw * gain + offset.
    int plotWaveform(int panel, int control, std::span<const int16_t> y, double gain, double offset,
                     double start, double step, int colour, PlotStyle style = PlotStyle::Line);
    int plotWaveform(int panel, int control, std::span<const float> y, double gain, double offset,
                     double start, double step, int colour, PlotStyle style = PlotStyle::Line);
    // More samples of a waveform drawn before: sample i goes to x = start + i *
    // step after its last point, y = raw * gain + offset. The plot keeps its
    // handle, so a live signal stays one plot however often it grows.
    int extendWaveform(int panel, int control, int plot, std::span<const int16_t> y, double gain,
                       double offset, double step);
    int plotPoint(int panel, int control, double x, double y, int colour,
                  PointStyle style = PointStyle::Circle);
    int plotLine(int panel, int control, double x1, double y1, double x2, double y2, int colour);
    int plotText(int panel, int control, double x, double y, std::string_view text,
                 std::string_view font, int colour, int backColour = -1);
    int deletePlot(int panel, int control, int plot, Redraw redraw = Redraw::Now);
    int plotCount(int panel, int control) const;
    int setActiveYAxis(int panel, int control, YAxis axis);
    int setAxisRange(int panel, int control, Axis axis, bool manual, double minimum,
                     double maximum);
    int getAxisRange(int panel, int control, Axis axis, bool* manual, double* minimum,
                     double* maximum) const;
    // Names places of an axis: the axis shows these texts as its ticks instead of
    // numbers (an empty list gives the numbers back).
    int setAxisLabels(int panel, int control, Axis axis, std::vector<AxisLabel> labels);
    // The graph's legend, drawn inside its plot area (an empty list: none).
    int setGraphLegend(int panel, int control, std::vector<LegendEntry> legend);
    // Cursors are numbered 1 and 2.
    int setCursorSample(int panel, int control, int cursor, int plot, int sample);
    int getCursorSample(int panel, int control, int cursor, int* plot, int* sample) const;
    int getCursorPosition(int panel, int control, int cursor, double* x, double* y) const;
    int setActiveCursor(int panel, int control, int cursor);
    int activeCursor(int panel, int control) const;  // negative without cursors

    // ---- The event loop ----

    // Makes the calling thread the program's user-interface thread.
    void adoptUiThread();
    bool isUiThread() const;
    // Runs callbacks and ticks on the calling thread (which becomes the
    // user-interface thread) until quitUserInterface(). Returns 0.
    int runUserInterface();
    void quitUserInterface();  // any thread
    // The program's orderly exit, for a session that ends from outside its own
    // panels: the end of headless input, a signal, the desktop going away. The
    // handler runs on the user-interface thread and ends with quitUserInterface().
    void setExitHandler(std::function<void()> handler);
    // Asks for the orderly exit (any thread, a signal watcher too). The frontend
    // is told first (UiFrontend::exitRequested), so that a popup holding a
    // callback back is answered as cancelled. The handler then runs as the loop's
    // next work, ahead of queued events, once no callback runs: never inside
    // processPendingEvents(), so a long operation is not cut off halfway. A
    // request made before the loop runs is kept for it. Without a handler the
    // loop just quits.
    void requestExit();
    // Whether an exit has been asked for and waits for the running callback to
    // return: a long operation (a device search) ends early on it. Any thread.
    bool exitPending() const;
    // Called by a long callback on the user-interface thread: runs the operator
    // events and timer ticks that are waiting, then returns. Each timer ticks at
    // most once here, and never inside its own callback. Returns the number of
    // callbacks run, or kUiNotUiThread on another thread.
    int processPendingEvents();
    // Waits (any thread but the user-interface thread) until the loop waits for
    // work with nothing queued. False after the time-out.
    bool waitUntilIdle(std::chrono::milliseconds timeout);
    // Waits until an operator event (by the number an operator action returned)
    // has been delivered and its callback has returned. False after the time-out.
    bool waitForEvent(long long event, std::chrono::milliseconds timeout);
    // The number of the newest operator event queued so far (0 before the first),
    // and of the event whose callback runs now on the user-interface thread (the
    // innermost one; 0 outside an event's callback). A callback that refuses an
    // entry with a box can note lastQueuedEvent(); an event numbered up to that
    // was made before the operator saw the box. Any thread.
    long long lastQueuedEvent() const;
    long long currentEvent() const;
    // Lets tests drive time: the loop reads the clock through this function and
    // must be woken with wakeEventLoop() after the test moves it.
    void setClockForTesting(std::function<Clock::time_point()> now);
    void wakeEventLoop();

    // ---- Operator actions (frontends, any thread) ----
    // Each changes the model as the operator's hand would and queues the events
    // for the callback. They are refused (kUiRefused) for a dimmed or invisible
    // control, an indicator, a hidden panel, or a panel behind a modal popup.
    // They return the number of the last event queued (for waitForEvent), 0 when
    // nothing was queued, or a negative status.

    long long operatorPress(int panel, int control);                   // button: commit
    long long operatorSetValue(int panel, int control, double value);  // numeric, toggle, check box
    long long operatorSetText(int panel, int control, std::string_view text);  // text box
    long long operatorPickRing(int panel, int control, int index);
    long long operatorSelectRow(int panel, int control, int row);  // list box: value changed
    // Moves a graph cursor onto a sample (plot 0: the plot it is on, else the first
    // one); the cursor becomes the active one. `commit` false while still dragging.
    long long operatorMoveCursor(int panel, int control, int cursor, int plot, int sample,
                                 bool commit = true);
    // Any other event: clicks, keys, lost focus. A list click selects its row first.
    long long operatorEvent(int panel, int control, UiEvent event, int eventData1 = 0,
                            int eventData2 = 0);
    // The window's close box: a commit of the panel's close control, if it has one.
    long long operatorClosePanel(int panel);

    // ---- Popups (any thread; the caller waits for the answer) ----

    // Attaches the frontend that shows popups and prints (nullptr detaches, after
    // every popup call in progress has returned and the popup thread has ended).
    // Without one, popups answer as a cancel would and nothing is printed.
    void setFrontend(UiFrontend* frontend);
    // An OK box. A box that repeats one on screen (the same title, text and icon)
    // is not queued behind it: it is counted and returns at once, and when the
    // operator has closed the box on screen, one box follows with the same text
    // and a line "(powtórzono N razy)". A flood of one failure is two boxes.
    int messagePopup(const std::string& title, const std::string& text,
                     MessageIcon icon = MessageIcon::None);
    // The same OK box for a thread that must not wait for the operator (the
    // link's and the engine's threads): it returns at once. The box is shown by
    // the run-time's popup thread, one box after another in the order posted;
    // one that repeats a box on screen or still waiting to be shown is counted
    // as messagePopup counts it. `closed` runs once the box and the one of its
    // repeats are closed (at once for a repeat, or without a frontend).
    void postMessagePopup(const std::string& title, const std::string& text, MessageIcon icon,
                          std::function<void()> closed = {});
    // Retry/Cancel with an error icon: true for Retry.
    bool retryCancelPopup(const std::string& title, const std::string& text);
    // Yes/No: 1 for yes, 0 for no. `noByDefault`: Enter answers No, for the
    // questions whose Yes changes the unit or drops the operator's work.
    int confirmPopup(const std::string& title, const std::string& text, bool noByDefault = false);
    FileSelection fileSelectPopup(const FileSelectRequest& request, std::string* path);
    // The question every save of the program asks: the save dialog (one pattern,
    // new folders allowed), then for a file that is there already "Uwaga !!!",
    // whether to replace it. *path is set when the answer is Write.
    // `filterList` offers more patterns than the one shown first ("*.png; *.pdf").
    SaveChoice saveFilePopup(const std::string& title, const std::string& proposedName,
                             const std::string& pattern, FileDialogButton button, std::string* path,
                             const std::string& filterList = {});
    // The question every open of the program asks: the open dialog on `pattern`
    // (the proposed name and the pattern shown first) in the current folder, with
    // the Load button. `filterList` is the patterns offered ("*.h86; *.hex";
    // empty: the pattern alone); `onlyFilters` leaves out the "every file" choice.
    FileSelection openFilePopup(const std::string& title, const std::string& pattern,
                                std::string* path, const std::string& filterList = {},
                                bool onlyFilters = false);
    // Progress dialogs stay up while their owner works: update() returns 1 once
    // the operator has pressed abort (and from then on), else 0; negative for an
    // unknown dialog. Percent is kept to 0-100.
    int createProgressDialog(const std::string& title, const std::string& label, bool modal,
                             const std::string& abortCaption);
    int updateProgressDialog(int dialog, int percent);
    // The text above the bar: what the owner does now.
    int setProgressLabel(int dialog, const std::string& label);
    int discardProgressDialog(int dialog);
    ProgressSnapshot progressSnapshot(int dialog) const;
    std::vector<int> progressDialogs() const;
    int operatorAbortProgress(int dialog);  // the abort button

    // ---- Printing and the desktop ----

    // 0, kPrintCancelled, or a negative status.
    int printPanel(int panel, const PanelPrintRequest& request);
    int printTextBuffer(const std::string& text, const std::string& title = {});
    // A text printout with its own preview, print dialog and header (see
    // TextPrintRequest): 0, kPrintCancelled, or a negative status.
    int printTextDocument(const std::string& text, const TextPrintRequest& request);
    // "Zapisz obraz...": the save question for a picture of graphs of a panel
    // ("name.png" proposed), then the picture the frontend draws: the extension
    // chosen gives the kind (PNG or PDF; a name without either becomes a PNG).
    // A picture that cannot be written is told to the operator. 0, kPrintCancelled
    // when the operator cancels, or a negative status.
    int saveGraphImage(int panel, const std::vector<int>& graphs, const std::string& proposedName);
    int openWithDesktop(const std::string& path);

    // ---- For frontends ----

    UiChanges takeChanges();
    ControlSnapshot controlSnapshot(int panel, int control) const;
    PanelSnapshot panelSnapshot(int panel) const;
    ListShape listShape(int panel, int control) const;
    ListRow listRow(int panel, int control, int row) const;
    // A copy of a graph's state; plots are shared, never copied point by point.
    std::optional<GraphState> graphSnapshot(int panel, int control) const;

    // ---- Typed handles (runtime/panel_handle.h) ----
    // A call through a typed handle that names a control by an id of another
    // panel's enum picks one of these and does not compile. With the panel's own
    // ids, or with an int handle, the call takes the int form above.
#define WIRAK_REFUSE_FOREIGN_ID(name)                         \
    template <typename Handle, typename Id, typename... Rest> \
    requires ForeignControlId<Handle, Id>                     \
    void name(Handle&&, Id, Rest&&...) = delete;              \
    template <typename Handle, typename Id, typename... Rest> \
    requires ForeignControlId<Handle, Id>                     \
    void name(Handle&&, Id, Rest&&...) const = delete
    WIRAK_REFUSE_FOREIGN_ID(activeCursor);
    WIRAK_REFUSE_FOREIGN_ID(appendListItem);
    WIRAK_REFUSE_FOREIGN_ID(backColour);
    WIRAK_REFUSE_FOREIGN_ID(clearList);
    WIRAK_REFUSE_FOREIGN_ID(controlSnapshot);
    WIRAK_REFUSE_FOREIGN_ID(deleteListItems);
    WIRAK_REFUSE_FOREIGN_ID(deletePlot);
    WIRAK_REFUSE_FOREIGN_ID(extendWaveform);
    WIRAK_REFUSE_FOREIGN_ID(getAxisRange);
    WIRAK_REFUSE_FOREIGN_ID(getCursorPosition);
    WIRAK_REFUSE_FOREIGN_ID(getCursorSample);
    WIRAK_REFUSE_FOREIGN_ID(getFirstLine);
    WIRAK_REFUSE_FOREIGN_ID(getInt);
    WIRAK_REFUSE_FOREIGN_ID(getRingIndex);
    WIRAK_REFUSE_FOREIGN_ID(getRingLabel);
    WIRAK_REFUSE_FOREIGN_ID(getText);
    WIRAK_REFUSE_FOREIGN_ID(getValue);
    WIRAK_REFUSE_FOREIGN_ID(graphSnapshot);
    WIRAK_REFUSE_FOREIGN_ID(insertListItem);
    WIRAK_REFUSE_FOREIGN_ID(isDimmed);
    WIRAK_REFUSE_FOREIGN_ID(isTimerEnabled);
    WIRAK_REFUSE_FOREIGN_ID(isVisible);
    WIRAK_REFUSE_FOREIGN_ID(label);
    WIRAK_REFUSE_FOREIGN_ID(listIndex);
    WIRAK_REFUSE_FOREIGN_ID(listItemCount);
    WIRAK_REFUSE_FOREIGN_ID(listItemText);
    WIRAK_REFUSE_FOREIGN_ID(listItemValue);
    WIRAK_REFUSE_FOREIGN_ID(listRow);
    WIRAK_REFUSE_FOREIGN_ID(listShape);
    WIRAK_REFUSE_FOREIGN_ID(operatorEvent);
    WIRAK_REFUSE_FOREIGN_ID(operatorMoveCursor);
    WIRAK_REFUSE_FOREIGN_ID(operatorPickRing);
    WIRAK_REFUSE_FOREIGN_ID(operatorPress);
    WIRAK_REFUSE_FOREIGN_ID(operatorSelectRow);
    WIRAK_REFUSE_FOREIGN_ID(operatorSetText);
    WIRAK_REFUSE_FOREIGN_ID(operatorSetValue);
    WIRAK_REFUSE_FOREIGN_ID(plotCount);
    WIRAK_REFUSE_FOREIGN_ID(plotLine);
    WIRAK_REFUSE_FOREIGN_ID(plotPoint);
    WIRAK_REFUSE_FOREIGN_ID(plotText);
    WIRAK_REFUSE_FOREIGN_ID(plotWaveform);
    WIRAK_REFUSE_FOREIGN_ID(plotXY);
    WIRAK_REFUSE_FOREIGN_ID(plotY);
    WIRAK_REFUSE_FOREIGN_ID(replaceListItem);
    WIRAK_REFUSE_FOREIGN_ID(resetTextBox);
    WIRAK_REFUSE_FOREIGN_ID(ringItemCount);
    WIRAK_REFUSE_FOREIGN_ID(setActiveCursor);
    WIRAK_REFUSE_FOREIGN_ID(setActiveYAxis);
    WIRAK_REFUSE_FOREIGN_ID(setAxisRange);
    WIRAK_REFUSE_FOREIGN_ID(setBackColour);
    WIRAK_REFUSE_FOREIGN_ID(setCursorSample);
    WIRAK_REFUSE_FOREIGN_ID(setDimmed);
    WIRAK_REFUSE_FOREIGN_ID(setLabel);
    WIRAK_REFUSE_FOREIGN_ID(setLedColours);
    WIRAK_REFUSE_FOREIGN_ID(setListIndex);
    WIRAK_REFUSE_FOREIGN_ID(setOnOffText);
    WIRAK_REFUSE_FOREIGN_ID(setRange);
    WIRAK_REFUSE_FOREIGN_ID(setRingIndex);
    WIRAK_REFUSE_FOREIGN_ID(setText);
    WIRAK_REFUSE_FOREIGN_ID(setTextColour);
    WIRAK_REFUSE_FOREIGN_ID(setTimerEnabled);
    WIRAK_REFUSE_FOREIGN_ID(setTimerInterval);
    WIRAK_REFUSE_FOREIGN_ID(setValue);
    WIRAK_REFUSE_FOREIGN_ID(setVisible);
    WIRAK_REFUSE_FOREIGN_ID(textColour);
    WIRAK_REFUSE_FOREIGN_ID(timerInterval);
#undef WIRAK_REFUSE_FOREIGN_ID

  private:
    struct ListItem {
        std::string text;  // as the program gave it, escape included
        int value = 0;
        int colour = -1;
        uint32_t shown = 0;  // where the visible text starts
    };
    struct ListState {
        std::vector<ListItem> items;
        int selected = -1;
        uint64_t structureSerial = 0;
        uint64_t contentSerial = 0;
    };
    struct TimerState {
        double interval = 1.0;
        bool enabled = false;
        Clock::time_point due;
        bool ticking = false;  // its callback is running
    };
    // The value a control had when the program last confirmed it.
    struct EditBase {
        bool confirmed = false;
        double value = 0;
        std::string text;
        int ringIndex = -1;
        bool held = false;  // edited whatever the value, until it next changes
    };
    struct Control {
        ControlDef def;
        double value = 0;
        std::string text;
        int ringIndex = -1;
        ListState list;
        std::unique_ptr<GraphState> graph;
        TimerState timer;
        bool dimmed = false;
        bool visible = true;
        int textColour = kDefaultColour;
        int backColour = kDefaultColour;
        int onColour = 0;
        int offColour = 0;
        std::string label;
        std::string onText;
        std::string offText;
        bool captionsSet = false;  // setOnOffText was called
        EditBase base;
        bool edited = false;
        uint32_t changes = 0;
    };
    struct Panel {
        int handle = 0;
        PanelDef def;  // the definition without its controls' state
        std::string title;
        bool visible = false;
        bool modal = false;
        std::vector<Control> controls;
        std::map<int, std::size_t> byId;
        uint32_t changes = 0;
        bool marked = false;  // listed in changedPanels_
    };
    struct QueuedEvent {
        long long number = 0;
        int panel = 0;
        int control = 0;
        UiEvent event = UiEvent::Commit;
        int data1 = 0;
        int data2 = 0;
    };
    struct ProgressDialog {
        ProgressSnapshot state;
    };
    // Work for the user-interface thread: a queued event or a due tick.
    struct Work {
        QueuedEvent event;
        bool tick = false;
        UiCallback callback;
    };

    // The kinds of control an operation applies to, one bit per kind.
    using Kinds = uint32_t;
    static constexpr Kinds kindsOf(std::initializer_list<ControlKind> kinds) {
        Kinds bits = 0;
        for (ControlKind k : kinds) bits |= Kinds{1} << static_cast<unsigned>(k);
        return bits;
    }
    static constexpr Kinds kAnyKind = ~Kinds{0};

    // Every operation on one control of a panel finds it here, under the lock:
    // `fn(panel, control)` runs on it and its status is returned, or the refusal
    // when the panel is not loaded (kUiBadPanel), has no such control
    // (kUiBadControl) or the control is not of one of `kinds` (kUiWrongKind).
    // A refusal, and a kUiBadArgument from `fn`, is told on standard error when
    // WIRAK_DEBUG=1, named by `operation`: most callers never look at the
    // status. `operation` is the calling function's name, which the compiler
    // (GCC and clang alike) fills in at the call.
    template <typename F>
    int withControl(int panel, int control, Kinds kinds, F fn,
                    const char* operation = __builtin_FUNCTION()) {
        std::lock_guard lock(mutex_);
        int status = kUiOk;
        Control* c = targetLocked(panel, control, kinds, &status, operation);
        if (c == nullptr) return status;
        return checked(fn(*panelLocked(panel), *c), panel, control, *c, operation);
    }
    template <typename F>
    int withControl(int panel, int control, Kinds kinds, F fn,
                    const char* operation = __builtin_FUNCTION()) const {
        std::lock_guard lock(mutex_);
        int status = kUiOk;
        const Control* c = targetLocked(panel, control, kinds, &status, operation);
        if (c == nullptr) return status;
        return checked(fn(*panelLocked(panel), *c), panel, control, *c, operation);
    }
    // Runs `change` on a control under the lock and marks it with `bits`.
    int changeControl(int panel, int control, uint32_t bits,
                      const std::function<void(Control&)>& change,
                      const char* operation = __builtin_FUNCTION());
    // Reads a control under the lock; `fallback` when there is no such control.
    template <typename T, typename F>
    T readControl(int panel, int control, T fallback, F read,
                  const char* operation = __builtin_FUNCTION()) const {
        std::lock_guard lock(mutex_);
        int status = kUiOk;
        const Control* c = targetLocked(panel, control, kAnyKind, &status, operation);
        return c == nullptr ? fallback : read(*c);
    }
    // The control an operation applies to, under the held lock; null with the
    // refusal in *status (told when WIRAK_DEBUG=1), as withControl.
    Control* targetLocked(int panel, int control, Kinds kinds, int* status, const char* operation);
    const Control* targetLocked(int panel, int control, Kinds kinds, int* status,
                                const char* operation) const;
    // Tells a refusal on standard error when WIRAK_DEBUG=1; returns `status`.
    int refused(int status, int panel, int control, const Control* c, const char* operation) const;
    // `status` of an operation that found its control: a kind or an argument it
    // refuses is told.
    template <typename S>
    S checked(S status, int panel, int control, const Control& c, const char* operation) const {
        if (status == kUiWrongKind || status == kUiBadArgument)
            refused(static_cast<int>(status), panel, control, &c, operation);
        return status;
    }

    Panel* panelLocked(int panel);
    const Panel* panelLocked(int panel) const;
    // The plain lookup, for the run-time's own walks where a control that went
    // away is expected (queued events of a discarded panel): never told.
    Control* controlLocked(int panel, int control, int* status);
    const Control* controlLocked(int panel, int control, int* status) const;
    void markLocked(Panel& p, Control* c, uint32_t bits);
    // The edited mark of a confirmed control after its value changed.
    void updateEditedLocked(Control& c);
    static bool matchesBase(const Control& c);
    // Runs the edit observers when a mark changed since they last ran; no lock held.
    void tellEdits();
    // Tells the frontend that marks are pending, once between two takeChanges().
    void announceChangesLocked();
    int createPanelLocked(const PanelDef& def);
    static int validateDefinition(const PanelDef& def);
    void initialiseControl(Control& c, Clock::time_point now);
    // markUnchanged false: a write that leaves the control as it was leaves no mark.
    int setValueLocked(Panel& p, Control& c, double value, bool markUnchanged = true);
    int setTextLocked(Panel& p, Control& c, std::string_view text, bool markUnchanged = true);
    int setListSelectionLocked(Panel& p, Control& c, int index);
    double clampNumeric(const Control& c, double value) const;
    // Adds a plot to a graph; its handle, or the refusal.
    int addPlotTo(int panel, int control, Plot plot, const char* operation = __builtin_FUNCTION());
    // Adds a plot built from the caller's arrays; kUiBadArgument when it could not be built.
    int addPlotOrRefuse(int panel, int control, std::optional<Plot> plot,
                        const char* operation = __builtin_FUNCTION());
    // An operator's action on a control the operator can reach (see
    // operatorTargetLocked): `fn(panel, control)` runs on it under the lock and
    // returns the last queued event's number or a status, told as withControl.
    template <typename F>
    long long withOperatorTarget(int panel, int control, F fn,
                                 const char* operation = __builtin_FUNCTION()) {
        std::lock_guard lock(mutex_);
        Control* c = nullptr;
        int status = operatorTargetLocked(panel, control, &c, operation);
        if (status < 0) return status;
        return checked(static_cast<long long>(fn(*panelLocked(panel), *c)), panel, control, *c,
                       operation);
    }
    int operatorTargetLocked(int panel, int control, Control** out, const char* operation);
    long long queueEventLocked(int panel, int control, UiEvent event, int d1, int d2);
    // What the operator's change of a value raises: value changed, then commit;
    // returns the commit's number.
    long long queueChangeLocked(int panel, int control);
    std::optional<Work> nextWorkLocked(Clock::time_point now,
                                       const std::vector<std::pair<int, int>>* skip);
    void finishWorkLocked(const Work& work);
    void runWork(const Work& work);
    std::optional<Clock::time_point> nextDueLocked() const;
    Clock::time_point nowLocked() const;
    UiFrontend* acquireFrontend();
    void releaseFrontend();
    PopupAnswer ask(const PopupRequest& request);
    int addProgressDialog(const std::string& title, const std::string& label, bool modal,
                          const std::string& abortCaption);
    void tellProgress(int dialog, const ProgressSnapshot& state);

    // WIRAK_DEBUG=1 when the run-time was made: refusals are told on standard error.
    const bool tellRefusals_;

    // Guards everything below: panels, queue, timers, dialogs, change marks, the
    // frontend pointer. Written by every thread that uses the run-time.
    mutable std::mutex mutex_;
    std::condition_variable loopWake_;   // the loop: new work, quit, clock moved
    std::condition_variable stateSeen_;  // waiters: idle reached, event done, frontend free

    std::map<std::string, PanelDef, std::less<>> definitions_;
    std::map<int, Panel> panels_;
    int nextPanel_ = 1;
    std::vector<int> changedPanels_;
    std::vector<int> discardedPanels_;
    std::vector<int> changedProgress_;
    bool changesAnnounced_ = false;  // the frontend was told of marks not yet taken

    std::deque<QueuedEvent> queue_;
    long long nextEvent_ = 1;
    long long lastDequeued_ = 0;
    std::vector<long long> running_;  // events whose callbacks are running (nested)
    bool quit_ = false;
    bool exitRequested_ = false;  // requestExit() was called; the loop runs exitHandler_
    std::function<void()> exitHandler_;
    bool loopRunning_ = false;
    bool idle_ = false;
    std::thread::id uiThread_;
    std::function<Clock::time_point()> clock_;

    std::map<int, ProgressDialog> progress_;
    int nextProgress_ = 1;

    int editedTotal_ = 0;                  // edited controls of every loaded panel
    std::atomic<bool> editsMoved_{false};  // a mark changed since the observers last ran
    std::vector<std::function<void()>> editObservers_;

    UiFrontend* frontend_ = nullptr;
    int frontendUsers_ = 0;  // popup and print calls in progress on frontend_

    // An OK box on screen, and how often it was asked again meanwhile.
    struct ShownMessage {
        std::string title;
        std::string text;
        MessageIcon icon = MessageIcon::None;
        int repeats = 0;
    };
    // A posted box waiting for the popup thread.
    struct PostedMessage {
        std::list<ShownMessage>::iterator shown;
        std::function<void()> closed;
    };
    // Shows a box of shownMessages_ until the operator has closed it and the one
    // box of its repeats, then takes it off the list.
    void showCounted(std::list<ShownMessage>::iterator shown);
    void runPostedMessages();  // the popup thread
    void endPopupThread();     // joins it once it has shown what was posted

    // Guards shownMessages_, posted_ and the popup thread: written by every
    // thread that shows a box. Taken before mutex_ where both are held.
    std::mutex messagesMutex_;
    std::list<ShownMessage> shownMessages_;  // on screen, or posted and waiting
    std::deque<PostedMessage> posted_;
    std::thread popupThread_;
    bool popupThreadRunning_ = false;  // it has not yet found posted_ empty
};

// The program's run-time.
Runtime& runtime();

// The boxes of the link and the command engine, for the shell to connect (any
// thread; the caller waits). An OK box without an icon, which also serves as
// the link's error sink:
void showMessageBox(const std::string& title, const std::string& text);
// A Retry/Cancel box with an error icon; true for Retry.
bool askRetryBox(const std::string& title, const std::string& text);

}  // namespace wirak
