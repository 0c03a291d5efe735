/*
 * Stands in for the screen and the operator, so the program can run with text alone. Operator
 * actions name a control as PANEL.CONTROL; the name is resolved to handles and the action goes to
 * the runtime, whose status or event number comes back to the caller. In the other direction,
 * popups, printouts, launches and progress dialogs become report lines. A popup blocks the thread
 * that raised it until another thread answers or shutdown() releases it. mutex_ guards the popup
 * records, the answers and the callbacks, and changed_ wakes the threads that wait on them.
 */
#include "runtime/headless_frontend.h"

#include "runtime/text.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace wirak {

// Writes text as one quoted word on one line, with the escapes the driver's tokenize() reads back,
// so output can be fed in again as a command argument. A line break becomes \n and byte 7 becomes
// \x07.
std::string quoteText(std::string_view text) {
    std::string out = "\"";
    // The bytes are taken as unsigned so that those from 0x80 up, the parts of UTF-8 characters,
    // pass through unchanged. As a signed char they would be negative, fall below 0x20 and be
    // escaped.
    for (unsigned char ch : text) {
        switch (ch) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (ch < 0x20 || ch == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02x", ch);
                    out += buf;
                } else {
                    out += static_cast<char>(ch);
                }
        }
    }
    return out + "\"";
}

// The result brings its own leading space, so the caller can append it directly; a popup without
// an icon adds nothing to its line.
static const char* iconName(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return " icon=information";
        case MessageIcon::Warning:
            return " icon=warning";
        case MessageIcon::Error:
            return " icon=error";
        case MessageIcon::None:
            break;
    }
    return "";
}

// A text of the program's, quoted, in the operator's language.
static std::string shownQuoted(std::string_view text) {
    return quoteText(shownText(text));
}

// Texts meant for reading go through shownQuoted(), while file names, filters and folders are
// quoted exactly as the program gave them.
std::string describePopup(const PopupRequest& r) {
    switch (r.kind) {
        case PopupKind::Message:
            return "popup message " + shownQuoted(r.title) + " " + shownQuoted(r.text) +
                   iconName(r.icon);
        case PopupKind::RetryCancel:
            return "popup retry " + shownQuoted(r.title) + " " + shownQuoted(r.text) +
                   iconName(r.icon);
        case PopupKind::YesNo:
            return "popup confirm " + shownQuoted(r.title) + " " + shownQuoted(r.text);
        case PopupKind::FileSelect: {
            const FileSelectRequest& f = r.file;
            std::string line = "popup file ";
            line += f.mode == FileDialogMode::Save     ? "save "
                    : f.mode == FileDialogMode::Folder ? "folder "
                                                       : "open ";
            // An empty filter list falls back to the default pattern, so the filter field shows
            // what the request really limits the choice to.
            line += shownQuoted(f.title) + " name=" + quoteText(f.proposedName) +
                    " filter=" + quoteText(f.filterList.empty() ? f.defaultPattern : f.filterList) +
                    " folder=" + quoteText(f.startFolder);
            return line;
        }
        case PopupKind::PrintDialog:
            return "popup print " + r.panelName;
    }
    return "popup ?";
}

HeadlessFrontend::HeadlessFrontend(Runtime& model) : runtime_(model) {}

HeadlessFrontend::~HeadlessFrontend() {
    shutdown();
}

void HeadlessFrontend::setReporter(std::function<void(const std::string&)> reporter) {
    std::lock_guard lock(mutex_);
    reporter_ = std::move(reporter);
}

// Called with mutex_ held, so that lines come out in the order things happen.
void HeadlessFrontend::report(const std::string& line) {
    if (reporter_) reporter_(line);
}

// ---- The operator's hand ----

ControlRef HeadlessFrontend::resolve(std::string_view name) const {
    // The name is split at its first dot: "MAIN.a.b" means control "a.b" on panel "MAIN". A name
    // without a dot returns the reference as constructed. When the panel is unknown, its negative
    // status stays in ref.panel, which is how lookupStatus() tells the two failures apart.
    ControlRef ref;
    std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return ref;
    ref.panel = runtime_.findPanel(name.substr(0, dot));
    if (ref.panel < 0) return ref;
    ref.control = runtime_.findControl(ref.panel, name.substr(dot + 1));
    return ref;
}

// The status of a failed lookup: an unknown panel or an unknown control.
static long long lookupStatus(const ControlRef& ref) {
    return ref.panel < 0 ? kUiBadPanel : kUiBadControl;
}

// The result follows the convention of the other operator actions: negative is a kUi status, while
// the driver takes a positive number as an event to wait for and zero as nothing to wait for.
long long HeadlessFrontend::press(std::string_view name) {
    ControlRef ref = resolve(name);
    if (!ref.valid()) return lookupStatus(ref);
    return runtime_.operatorPress(ref.panel, ref.control);
}

long long HeadlessFrontend::setValue(std::string_view name, double value) {
    ControlRef ref = resolve(name);
    if (!ref.valid()) return lookupStatus(ref);
    return runtime_.operatorSetValue(ref.panel, ref.control, value);
}

// The kind of control decides how the text is read, and the order of the tests matters. A text box
// takes "2,5" literally, while another control gets the number 2.5. Only a text that is no number
// is compared with ring labels, so a ring item labelled "10" is not found by its label here: 10 is
// set as a value.
long long HeadlessFrontend::setText(std::string_view name, std::string_view text) {
    ControlRef ref = resolve(name);
    if (!ref.valid()) return lookupStatus(ref);
    ControlSnapshot s = runtime_.controlSnapshot(ref.panel, ref.control);
    if (s.kind == ControlKind::TextBox)
        return runtime_.operatorSetText(ref.panel, ref.control, text);
    // A number takes a decimal comma as well as a point, as the operator types it.
    if (std::optional<double> value = parseDecimal(text))
        return runtime_.operatorSetValue(ref.panel, ref.control, *value);
    if (s.kind == ControlKind::Ring) {
        // A ring item may also be picked by its label, as written or as shown.
        for (std::size_t i = 0; i < s.ringItems.size(); ++i)
            if (s.ringItems[i].label == text || shownText(s.ringItems[i].label) == text)
                return runtime_.operatorPickRing(ref.panel, ref.control, static_cast<int>(i));
    }
    return kUiBadArgument;
}

// The same index means an item of a ring or a row of a list box; the range is left for the runtime
// to judge.
long long HeadlessFrontend::pick(std::string_view name, int index) {
    ControlRef ref = resolve(name);
    if (!ref.valid()) return lookupStatus(ref);
    ControlSnapshot s = runtime_.controlSnapshot(ref.panel, ref.control);
    if (s.kind == ControlKind::Ring)
        return runtime_.operatorPickRing(ref.panel, ref.control, index);
    if (s.kind == ControlKind::ListBox)
        return runtime_.operatorSelectRow(ref.panel, ref.control, index);
    return kUiWrongKind;
}

// The row travels as the first data value of the event. The driver sends 0 when the command names
// no row.
long long HeadlessFrontend::click(std::string_view name, UiEvent event, int row) {
    ControlRef ref = resolve(name);
    if (!ref.valid()) return lookupStatus(ref);
    return runtime_.operatorEvent(ref.panel, ref.control, event, row, 0);
}

// The key code takes the place that click() uses for the row, so a callback must look at the event
// kind before it reads the value.
long long HeadlessFrontend::key(std::string_view name, int keyCode) {
    ControlRef ref = resolve(name);
    if (!ref.valid()) return lookupStatus(ref);
    return runtime_.operatorEvent(ref.panel, ref.control, UiEvent::KeyPress, keyCode, 0);
}

long long HeadlessFrontend::leave(std::string_view name) {
    ControlRef ref = resolve(name);
    if (!ref.valid()) return lookupStatus(ref);
    return runtime_.operatorEvent(ref.panel, ref.control, UiEvent::LostFocus, 0, 0);
}

long long HeadlessFrontend::moveCursor(std::string_view name, int cursor, int sample) {
    ControlRef ref = resolve(name);
    if (!ref.valid()) return lookupStatus(ref);
    return runtime_.operatorMoveCursor(ref.panel, ref.control, cursor, 0, sample, true);
}

long long HeadlessFrontend::closePanel(std::string_view panelName) {
    int panel = runtime_.findPanel(panelName);
    // findPanel() already returns a negative status for an unknown name, so it is passed on as it
    // is.
    if (panel < 0) return panel;
    return runtime_.operatorClosePanel(panel);
}

int HeadlessFrontend::abortProgress() {
    std::vector<int> dialogs = runtime_.progressDialogs();
    if (dialogs.empty()) return kUiBadArgument;
    // With several progress dialogs open, the last one in the runtime's list gets the abort.
    return runtime_.operatorAbortProgress(dialogs.back());
}

// ---- Popups ----

void HeadlessFrontend::setAutoAnswerMessages(bool on) {
    std::lock_guard lock(mutex_);
    autoAnswerMessages_ = on;
}

// The rule is asked before queued answers and automatic ones. It returns no value for a popup it
// leaves to them. It runs with mutex_ held, so it must not call back into methods that take that
// lock.
void HeadlessFrontend::setStandingAnswer(StandingAnswer rule) {
    std::lock_guard lock(mutex_);
    standingAnswer_ = std::move(rule);
}

// Answers may come before or after their popup. If popups 3 and 4 wait, the answer goes to 3, the
// oldest; if none waits, it is kept, in order, for popups still to come.
void HeadlessFrontend::queueAnswer(const PopupAnswer& answer) {
    std::lock_guard lock(mutex_);
    if (!waiting_.empty()) {
        // A popup already waits: this is its answer.
        std::size_t index = waiting_.front();
        // Leaving the queue at once makes the next answer go to the next popup, even if the
        // answered thread has not woken yet.
        waiting_.pop_front();
        popups_[index].answer = answer;
        popups_[index].answered = true;
        // All waiters are woken because popup threads and waitForPopup() share changed_ but test
        // different conditions; waking just one could pick a thread that has nothing to do.
        changed_.notify_all();
        return;
    }
    queuedAnswers_.push_back(answer);
}

// Unlike queueAnswer(), this never stores an answer: with no popup waiting it returns false and
// the answer is dropped.
bool HeadlessFrontend::answer(const PopupAnswer& answer) {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) return false;
    std::size_t index = waiting_.front();
    waiting_.pop_front();
    popups_[index].answer = answer;
    popups_[index].answered = true;
    changed_.notify_all();
    return true;
}

// Takes the popup that began to wait last, for a popup raised while an older one is still open.
bool HeadlessFrontend::answerNewest(const PopupAnswer& answer) {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) return false;
    std::size_t index = waiting_.back();
    waiting_.pop_back();
    popups_[index].answer = answer;
    popups_[index].answered = true;
    changed_.notify_all();
    return true;
}

// Returns at once if a popup already waits. The request copied out is the oldest one, the same
// that answer() would settle next; it stays waiting.
bool HeadlessFrontend::waitForPopup(std::chrono::milliseconds timeout, PopupRequest* request) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return !waiting_.empty(); })) return false;
    if (request != nullptr) *request = popups_[waiting_.front()].request;
    return true;
}

bool HeadlessFrontend::hasWaitingPopup() const {
    std::lock_guard lock(mutex_);
    return !waiting_.empty();
}

// Returns a copy, so the caller can look through the records without the lock while more popups
// arrive.
std::vector<PopupRecord> HeadlessFrontend::popups() const {
    std::lock_guard lock(mutex_);
    return popups_;
}

std::vector<PrintRecord> HeadlessFrontend::printouts() const {
    std::lock_guard lock(mutex_);
    return printouts_;
}

std::vector<std::string> HeadlessFrontend::launched() const {
    std::lock_guard lock(mutex_);
    return launched_;
}

// Releases the waiting popups with their untouched default answer, the same one the driver's
// "cancel" sends. shutdown_ is not cleared again here, so later popups return at once. Calling it
// twice does no harm, which matters because exitRequested(), runHeadless() and the destructor all
// come here. It wakes the blocked threads but does not wait for them; runHeadless() joins its
// thread before the frontend goes away.
void HeadlessFrontend::shutdown() {
    std::lock_guard lock(mutex_);
    shutdown_ = true;
    for (std::size_t index : waiting_) popups_[index].answered = true;  // as cancelled
    waiting_.clear();
    queuedAnswers_.clear();
    changed_.notify_all();
}

void HeadlessFrontend::exitRequested() {
    shutdown();
}

// Called on the thread that raises the popup. The sources of an answer are tried in a fixed order:
// shutdown, standing rule, queued answers, automatic answer for messages, and last the operator. A
// queued answer thus goes to the next popup even if it is a message with automatic answers on:
// after a queued "yes", a message uses it up and the confirmation behind it waits.
PopupAnswer HeadlessFrontend::runPopup(const PopupRequest& request) {
    std::unique_lock lock(mutex_);
    popups_.push_back(PopupRecord{request, {}, false});
    // The record is kept by index, not by reference, since popups_ may grow and move its elements
    // while this thread waits.
    std::size_t index = popups_.size() - 1;
    report(describePopup(request));
    std::optional<PopupAnswer> standing;
    if (standingAnswer_ && !shutdown_) standing = standingAnswer_(request);
    if (shutdown_) {
        popups_[index].answered = true;
    } else if (standing) {
        popups_[index].answer = *standing;
        popups_[index].answered = true;
    } else if (!queuedAnswers_.empty()) {
        popups_[index].answer = queuedAnswers_.front();
        popups_[index].answered = true;
        queuedAnswers_.pop_front();
    } else if (request.kind == PopupKind::Message && autoAnswerMessages_) {
        popups_[index].answer.accepted = true;
        popups_[index].answered = true;
    } else {
        // The index is queued before the wait, which gives up mutex_ while it sleeps; that is what
        // lets the operator's thread take the lock and answer.
        waiting_.push_back(index);
        changed_.notify_all();
        // Only this thread waits: the operator (another thread) answers it.
        changed_.wait(lock, [&] { return popups_[index].answered; });
    }
    return popups_[index].answer;
}

int HeadlessFrontend::printPanel(int panel, const PanelPrintRequest& request) {
    std::string name = runtime_.panelName(panel);
    // The dialog runs before mutex_ is taken, because runPopup() locks it itself and may block for
    // long. A cancelled dialog leaves no printout and no print line.
    if (request.showDialog) {
        PopupRequest dialog;
        dialog.kind = PopupKind::PrintDialog;
        dialog.title = request.title;
        dialog.panelName = name;
        if (!runPopup(dialog).accepted) return kPrintCancelled;
    }
    // The panel is read after the dialog has closed, so the printout holds the values at the
    // moment of printing, not those when it was asked for.
    PrintRecord record{true, name, request.title, readPanel(name), request.outputFile};
    std::lock_guard lock(mutex_);
    printouts_.push_back(record);
    std::string line = "print panel " + name + " " + shownQuoted(request.title);
    if (!request.outputFile.empty()) line += " file=" + quoteText(request.outputFile);
    report(line);
    return kUiOk;
}

void HeadlessFrontend::setTextPrintsFail(bool fail) {
    std::lock_guard lock(mutex_);
    textPrintsFail_ = fail;
}

// A failure set by setTextPrintsFail() is still reported, but adds no record to printouts_.
int HeadlessFrontend::printText(const std::string& text, const std::string& title) {
    std::lock_guard lock(mutex_);
    if (textPrintsFail_) {
        report("print text " + shownQuoted(title) + " failed");
        return kUiBadArgument;
    }
    printouts_.push_back(PrintRecord{false, {}, title, text, {}});
    report("print text " + shownQuoted(title) + " " + quoteText(text));
    return kUiOk;
}

// Nothing is opened: the path is recorded and reported, and the program is told that it worked.
int HeadlessFrontend::openWithDesktop(const std::string& path) {
    std::lock_guard lock(mutex_);
    launched_.push_back(path);
    report("launch " + quoteText(path));
    return kUiOk;
}

void HeadlessFrontend::setGraphImageWriter(GraphImageWriter writer) {
    std::lock_guard lock(mutex_);
    graphImages_ = std::move(writer);
}

// The writer is copied under the lock and called outside it, so a concurrent setGraphImageWriter()
// cannot replace it in the middle of a drawing. With no writer set, the base class decides the
// result.
int HeadlessFrontend::saveGraphImage(int panel, const std::vector<int>& graphs,
                                     const std::string& path) {
    GraphImageWriter writer;
    {
        std::lock_guard lock(mutex_);
        writer = graphImages_;
    }
    // Drawn without the lock: the drawing reads the run-time, and popups may come.
    return writer ? writer(panel, graphs, path) : UiFrontend::saveGraphImage(panel, graphs, path);
}

void HeadlessFrontend::progressDialogChanged(int dialog, const ProgressState& state) {
    std::lock_guard lock(mutex_);
    // A closed dialog is named by its number alone; the other branch writes the full state at
    // every call in which the dialog exists.
    if (!state.exists) {
        report("progress close " + std::to_string(dialog));
        return;
    }
    report("progress open " + std::to_string(dialog) + " " + shownQuoted(state.title) + " " +
           shownQuoted(state.label) + " abort=" + shownQuoted(state.abortCaption) +
           (state.modal ? " modal" : ""));
}

// ---- Reading ----

static std::string describeGraph(const Runtime& rt, const ControlRef& ref) {
    std::optional<GraphState> g = rt.graphSnapshot(ref.panel, ref.control);
    if (!g) return {};
    std::string s = "plots=" + std::to_string(g->plots.size());
    // Cursors are numbered from 1 in the text but from 0 in the array. With two plots and the
    // first cursor on plot 7 at sample 120, the line begins "plots=2 cursor1=7:120"; having no
    // spaces inside, the cursor part can be matched as one word by the driver's "wait".
    for (int i = 0; i < g->cursorCount; ++i)
        s += " cursor" + std::to_string(i + 1) + "=" + std::to_string(g->cursors[i].plot) + ":" +
             std::to_string(g->cursors[i].sample);
    if (g->cursorCount > 0) s += " active=" + std::to_string(g->activeCursor);
    return s;
}

// Gives the reading on a single line, in a form that depends on the kind of control. The driver's
// "wait" compares against the whole text or one word of it, so a change of format here also
// changes what scripts can wait for. An unknown name reads as empty.
std::string HeadlessFrontend::read(std::string_view name) const {
    ControlRef ref = resolve(name);
    if (!ref.valid()) return {};
    ControlSnapshot s = runtime_.controlSnapshot(ref.panel, ref.control);
    switch (s.kind) {
        case ControlKind::Numeric:
            return formatNumber(s.value, s.precision);
        case ControlKind::Ring:
            // A ring showing item 2, "Auto", reads 2 "Auto", so a script can wait for the index or
            // the label. A negative index means no item, and the label is then empty instead of
            // being looked up outside the list.
            return std::to_string(s.ringIndex) + " " +
                   shownQuoted(s.ringIndex < 0 ? std::string() : s.ringItems[s.ringIndex].label);
        case ControlKind::Toggle:
            // A caption the program wrote at run time (a found unit's number and
            // name) is what the operator reads on the button, so it is read too.
            if (s.captionsSet)
                return std::string(s.value != 0 ? "1 " : "0 ") +
                       shownQuoted(s.value != 0 ? s.onText : s.offText);
            return s.value != 0 ? "1" : "0";
        case ControlKind::CheckBox:
        case ControlKind::Led:
            return s.value != 0 ? "1" : "0";
        case ControlKind::TextBox:
        case ControlKind::TextDisplay:
            return shownQuoted(s.text);
        case ControlKind::ListBox:
            return "rows=" + std::to_string(s.listCount) +
                   " selected=" + std::to_string(s.listSelected);
        case ControlKind::Timer:
            return std::string("enabled=") + (s.enabled ? "1" : "0") +
                   " interval=" + formatNumber(s.interval, 3);
        case ControlKind::Graph:
            return describeGraph(runtime_, ref);
        case ControlKind::Button:
        case ControlKind::Decoration:
            return shownQuoted(s.label);
    }
    return {};
}

// Yields one "value" line per control, in the order of the panel's definition, with the same marks
// as the driver's reading of a single control. The controls are read one after another, so a
// running program may change some of them between two lines. An unknown panel gives an empty text.
std::string HeadlessFrontend::readPanel(std::string_view panelName) const {
    int panel = runtime_.findPanel(panelName);
    std::optional<PanelDef> def = runtime_.panelDefinition(panel);
    if (!def) return {};
    std::string out;
    for (const ControlDef& c : def->controls) {
        std::string name = def->name + "." + c.name;
        out += "value " + name + " " + read(name);
        if (runtime_.isDimmed(panel, c.id)) out += " dimmed";
        if (!runtime_.isVisible(panel, c.id)) out += " hidden";
        if (runtime_.isEdited(panel, c.id)) out += " edited";
        out += "\n";
    }
    return out;
}

bool HeadlessFrontend::waitIdle(std::chrono::milliseconds timeout) {
    return runtime_.waitUntilIdle(timeout);
}

// Polls, since the condition may depend on things that do not signal changed_, such as the runtime
// being idle or the program having ended. The condition is tested before the clock: a time-out of
// 0 still tests it once, and a condition found true counts even after the deadline. It is called
// without mutex_, so it may use hasWaitingPopup().
bool HeadlessFrontend::waitUntil(const std::function<bool()>& condition,
                                 std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace wirak
