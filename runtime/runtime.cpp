// Panels, controls, values and attributes of the user-interface run-time.

#include "runtime/runtime.h"

#include "runtime/text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

namespace wirak {

// The local static is initialised once even if several threads make the first call together.
Runtime& runtime() {
    // Never destroyed: threads of the program may still use it while the
    // process ends.
    static Runtime* instance = new Runtime;
    return *instance;
}

// WIRAK_DEBUG=1 asks for a line on standard error for every refused control.
static bool refusalsRequested() {
    const char* value = std::getenv("WIRAK_DEBUG");
    return value != nullptr && std::string_view(value) == "1";
}

Runtime::Runtime() : tellRefusals_(refusalsRequested()) {}
Runtime::~Runtime() {
    // A std::thread that is destroyed while still joinable ends the process, so the popup thread
    // is joined first. This matters for instances other than the one runtime() keeps.
    endPopupThread();
}

// The switch has no default, so that a compiler can warn when a new kind is left out; the "?" is
// for values outside the enumeration.
const char* controlKindName(ControlKind kind) {
    switch (kind) {
        case ControlKind::Numeric:
            return "numeric";
        case ControlKind::Ring:
            return "ring";
        case ControlKind::Toggle:
            return "toggle";
        case ControlKind::CheckBox:
            return "checkbox";
        case ControlKind::TextBox:
            return "textbox";
        case ControlKind::ListBox:
            return "listbox";
        case ControlKind::Led:
            return "led";
        case ControlKind::Button:
            return "button";
        case ControlKind::TextDisplay:
            return "text";
        case ControlKind::Timer:
            return "timer";
        case ControlKind::Graph:
            return "graph";
        case ControlKind::Decoration:
            return "decoration";
    }
    return "?";
}

const char* uiEventName(UiEvent event) {
    switch (event) {
        case UiEvent::Commit:
            return "commit";
        case UiEvent::ValueChanged:
            return "valuechanged";
        case UiEvent::LeftClick:
            return "leftclick";
        case UiEvent::LeftDoubleClick:
            return "leftdoubleclick";
        case UiEvent::RightClick:
            return "rightclick";
        case UiEvent::KeyPress:
            return "keypress";
        case UiEvent::LostFocus:
            return "lostfocus";
        case UiEvent::TimerTick:
            return "timertick";
    }
    return "?";
}

// ---- Lookups and change marks (mutex_ held) ----

Runtime::Panel* Runtime::panelLocked(int panel) {
    auto it = panels_.find(panel);
    return it == panels_.end() ? nullptr : &it->second;
}

const Runtime::Panel* Runtime::panelLocked(int panel) const {
    auto it = panels_.find(panel);
    return it == panels_.end() ? nullptr : &it->second;
}

// Returns null and the reason in status, which must not be null. The pointer is good only while
// mutex_ is held, since discardPanel destroys the controls along with the panel.
Runtime::Control* Runtime::controlLocked(int panel, int control, int* status) {
    Panel* p = panelLocked(panel);
    if (p == nullptr) {
        *status = kUiBadPanel;
        return nullptr;
    }
    auto it = p->byId.find(control);
    if (it == p->byId.end()) {
        *status = kUiBadControl;
        return nullptr;
    }
    *status = kUiOk;
    return &p->controls[it->second];
}

const Runtime::Control* Runtime::controlLocked(int panel, int control, int* status) const {
    // The cast lets both forms share one lookup; the lookup itself changes nothing in the
    // run-time.
    return const_cast<Runtime*>(this)->controlLocked(panel, control, status);
}

// Adds two things to controlLocked: the kind must be one of those in the kinds mask, and a refusal
// is reported through refused. With a mask for rings only, a timer gives kUiWrongKind and a null
// pointer, although the control exists.
Runtime::Control* Runtime::targetLocked(int panel, int control, Kinds kinds, int* status,
                                        const char* operation) {
    Control* c = controlLocked(panel, control, status);
    if (c == nullptr) {
        refused(*status, panel, control, nullptr, operation);
        return nullptr;
    }
    if ((kinds & kindsOf({c->def.kind})) == 0) {
        *status = refused(kUiWrongKind, panel, control, c, operation);
        return nullptr;
    }
    return c;
}

const Runtime::Control* Runtime::targetLocked(int panel, int control, Kinds kinds, int* status,
                                              const char* operation) const {
    return const_cast<Runtime*>(this)->targetLocked(panel, control, kinds, status, operation);
}

// Hands status back unchanged, so callers can report and return in one expression. The text is
// built only when WIRAK_DEBUG asked for it at construction; c may be null, when there is no
// control to name.
int Runtime::refused(int status, int panel, int control, const Control* c,
                     const char* operation) const {
    if (!tellRefusals_) return status;
    std::string reason;
    switch (status) {
        case kUiBadPanel:
            reason = "no panel with this handle is loaded";
            break;
        case kUiBadControl:
            reason = "the panel has no control with this id";
            break;
        case kUiWrongKind:
            reason = "the operation does not apply to this kind of control";
            if (c != nullptr) reason += std::string(" (") + controlKindName(c->def.kind) + ")";
            break;
        case kUiBadArgument:
            reason = "index, plot, cursor or value out of bounds";
            break;
        default:
            reason = "status " + std::to_string(status);
            break;
    }
    std::fprintf(stderr, "wirak: %s refused control %d on panel %d: %s\n", operation, control,
                 panel, reason.c_str());
    return status;
}

void Runtime::markLocked(Panel& p, Control* c, uint32_t bits) {
    // A new value on a confirmed control ends the hold that confirmValue may have put on it. From
    // then on only the comparison with the base decides whether it is edited. Changes of
    // attributes alone leave the hold in place.
    if (c != nullptr && (bits & kChangeValue) != 0 && c->base.confirmed) {
        c->base.held = false;
        updateEditedLocked(*c);
    }
    if (c != nullptr)
        c->changes |= bits;
    else
        p.changes |= bits;
    // The flag keeps a panel to one entry in changedPanels_ however many marks it gathers;
    // takeChanges clears it.
    if (!p.marked) {
        p.marked = true;
        changedPanels_.push_back(p.handle);
    }
    announceChangesLocked();
}

// The frontend hears of the first mark only, and then nothing until takeChanges or setFrontend
// resets the flag. With no frontend the flag stays down, so the marks just collect. changesPending
// runs with mutex_ held: an implementation should note the news and read the changes later,
// because takeChanges takes the same lock.
void Runtime::announceChangesLocked() {
    if (changesAnnounced_ || frontend_ == nullptr) return;
    changesAnnounced_ = true;
    frontend_->changesPending();
}

// ---- Definitions and panels ----

static bool isStableName(const std::string& name) {
    if (name.empty()) return false;
    // The parameter is unsigned char because isalnum is undefined for negative values, which bytes
    // of UTF-8 text can be as plain char.
    return std::all_of(name.begin(), name.end(), [](unsigned char ch) {
        return std::isalnum(ch) != 0 || ch == '_' || ch == '-';
    });
}

// Checks the whole definition before anything is stored. Ids must be positive and unique, since
// byId finds controls by them; names must be non-empty and unique, since findControl returns the
// first match.
int Runtime::validateDefinition(const PanelDef& def) {
    if (!isStableName(def.name)) return kUiBadDefinition;
    std::set<int> ids;
    std::set<std::string> names;
    for (const ControlDef& c : def.controls) {
        if (c.id <= 0 || !ids.insert(c.id).second) return kUiBadDefinition;
        if (!isStableName(c.name) || !names.insert(c.name).second) return kUiBadDefinition;
        // Written as a negation so that a NaN bound is refused too, as each comparison with NaN is
        // false.
        if (c.kind == ControlKind::Numeric && !(c.minimum <= c.maximum)) return kUiBadDefinition;
        if (c.kind == ControlKind::Graph && (c.cursors < 0 || c.cursors > 2))
            return kUiBadDefinition;
    }
    // An empty closeControl means none; otherwise it must name a control of this same panel, which
    // is why the check waits until all names are collected.
    if (!def.closeControl.empty() && names.count(def.closeControl) == 0) return kUiBadDefinition;
    return kUiOk;
}

int Runtime::registerPanel(const PanelDef& def) {
    int status = validateDefinition(def);
    if (status < 0) return status;
    std::lock_guard lock(mutex_);
    // Replaces an earlier definition of the same name. Panels already loaded from it are
    // untouched, because createPanelLocked gave each its own copy.
    definitions_.insert_or_assign(def.name, def);
    return kUiOk;
}

std::vector<PanelDef> Runtime::registeredPanels() const {
    std::lock_guard lock(mutex_);
    std::vector<PanelDef> out;
    for (const auto& [name, def] : definitions_) out.push_back(def);
    return out;
}

// Sets a control's starting state from its definition, before the panel is in panels_, so nothing
// is marked here. The definition stays in c.def, where later calls still look up ranges, items and
// lengths.
void Runtime::initialiseControl(Control& c, Clock::time_point now) {
    const ControlDef& d = c.def;
    c.dimmed = d.dimmed;
    c.visible = d.visible;
    c.textColour = d.textColour;
    c.backColour = d.backColour;
    c.onColour = d.onColour;
    c.offColour = d.offColour;
    c.label = d.label;
    c.onText = d.onText;
    c.offText = d.offText;
    switch (d.kind) {
        case ControlKind::Numeric:
            c.value = clampNumeric(c, d.initial);
            break;
        case ControlKind::Toggle:
        case ControlKind::CheckBox:
        case ControlKind::Led:
            c.value = d.initial != 0 ? 1 : 0;
            break;
        case ControlKind::Ring:
            // For a ring the initial number is an index, not an item's value as in setValue. It is
            // forced into range: 7 with three items selects index 2. Without items the index is
            // -1, which getValue and getText read as nothing selected.
            c.ringIndex = d.items.empty() ? -1
                                          : std::clamp(static_cast<int>(d.initial), 0,
                                                       static_cast<int>(d.items.size()) - 1);
            break;
        case ControlKind::TextBox:
            c.text = d.maxLength > 0 ? utf8Truncate(d.initialText, d.maxLength) : d.initialText;
            break;
        case ControlKind::TextDisplay:
            c.text = d.initialText;
            break;
        case ControlKind::Timer:
            // The floor of one millisecond keeps a zero or negative interval from making the timer
            // due all the time.
            c.timer.interval = std::max(d.interval, 0.001);
            c.timer.enabled = d.enabled;
            c.timer.due = now + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(c.timer.interval));
            break;
        case ControlKind::Graph:
            c.graph = std::make_unique<GraphState>();
            c.graph->cursorCount = d.cursors;
            break;
        default:
            break;
    }
}

// The definition must have passed validateDefinition, because ids are entered in byId without a
// check for duplicates. The index kept there stays right only while p.controls keeps its order and
// size. Handles count upwards, so a discarded panel's handle does not come to mean a newer panel.
int Runtime::createPanelLocked(const PanelDef& def) {
    Panel p;
    p.handle = nextPanel_++;
    p.def = def;
    p.title = def.title;
    Clock::time_point now = nowLocked();
    p.controls.resize(def.controls.size());
    for (std::size_t i = 0; i < def.controls.size(); ++i) {
        p.controls[i].def = def.controls[i];
        initialiseControl(p.controls[i], now);
        p.byId[def.controls[i].id] = i;
    }
    p.def.controls.clear();  // each control keeps its own definition
    int handle = p.handle;
    Panel& stored = panels_.emplace(handle, std::move(p)).first->second;
    markLocked(stored, nullptr, kChangeLoaded);
    loopWake_.notify_all();  // its timers count from now
    return handle;
}

// Each call makes a further panel with its own handle and values, even if one of that name is
// already loaded.
int Runtime::loadPanel(std::string_view name) {
    std::lock_guard lock(mutex_);
    auto it = definitions_.find(name);
    if (it == definitions_.end()) return kUiBadPanel;
    return createPanelLocked(it->second);
}

int Runtime::loadPanel(const PanelDef& def) {
    int status = validateDefinition(def);
    if (status < 0) return status;
    std::lock_guard lock(mutex_);
    definitions_.insert_or_assign(def.name, def);
    return createPanelLocked(def);
}

// Also turns a modal panel back into an ordinary one. Unlike a value, the state is marked even
// when it was already so.
int Runtime::showPanel(int panel) {
    std::lock_guard lock(mutex_);
    Panel* p = panelLocked(panel);
    if (p == nullptr) return kUiBadPanel;
    p->visible = true;
    p->modal = false;
    markLocked(*p, nullptr, kChangeShown);
    return kUiOk;
}

int Runtime::showPanelModal(int panel) {
    std::lock_guard lock(mutex_);
    Panel* p = panelLocked(panel);
    if (p == nullptr) return kUiBadPanel;
    p->visible = true;
    p->modal = true;
    markLocked(*p, nullptr, kChangeShown);
    return kUiOk;
}

int Runtime::hidePanel(int panel) {
    std::lock_guard lock(mutex_);
    Panel* p = panelLocked(panel);
    if (p == nullptr) return kUiBadPanel;
    p->visible = false;
    p->modal = false;
    markLocked(*p, nullptr, kChangeShown);
    return kUiOk;
}

int Runtime::discardPanel(int panel) {
    std::unique_lock lock(mutex_);
    const Panel* p = panelLocked(panel);
    if (p == nullptr) return kUiBadPanel;
    // Its edited values go with it.
    for (const Control& c : p->controls)
        if (c.edited) --editedTotal_;
    // Set even if nothing was edited; observers then get one call without a change in the count.
    editsMoved_ = true;
    panels_.erase(panel);
    // The handle moves from the changed list to the discarded one, so takeChanges reports the
    // panel as gone rather than as changed.
    std::erase(changedPanels_, panel);
    discardedPanels_.push_back(panel);
    announceChangesLocked();
    // Released first, because tellEdits takes mutex_ again and then runs observers that may call
    // back into the run-time.
    lock.unlock();
    tellEdits();
    // Events already queued for the panel are dropped when their turn comes.
    return kUiOk;
}

int Runtime::setPanelTitle(int panel, std::string_view title) {
    std::lock_guard lock(mutex_);
    Panel* p = panelLocked(panel);
    if (p == nullptr) return kUiBadPanel;
    p->title = title;
    markLocked(*p, nullptr, kChangeTitle);
    return kUiOk;
}

std::string Runtime::panelTitle(int panel) const {
    std::lock_guard lock(mutex_);
    const Panel* p = panelLocked(panel);
    return p == nullptr ? std::string() : p->title;
}

bool Runtime::isPanelLoaded(int panel) const {
    std::lock_guard lock(mutex_);
    return panelLocked(panel) != nullptr;
}

bool Runtime::isPanelVisible(int panel) const {
    std::lock_guard lock(mutex_);
    const Panel* p = panelLocked(panel);
    return p != nullptr && p->visible;
}

std::string Runtime::panelName(int panel) const {
    std::lock_guard lock(mutex_);
    const Panel* p = panelLocked(panel);
    return p == nullptr ? std::string() : p->def.name;
}

std::vector<int> Runtime::loadedPanels() const {
    std::lock_guard lock(mutex_);
    std::vector<int> out;
    for (const auto& [handle, p] : panels_) out.push_back(handle);
    return out;
}

std::optional<PanelDef> Runtime::panelDefinition(int panel) const {
    std::lock_guard lock(mutex_);
    const Panel* p = panelLocked(panel);
    if (p == nullptr) return std::nullopt;
    PanelDef def = p->def;
    // Puts back the list that createPanelLocked emptied. As each control's definition is the live
    // one, a range changed by setRange shows here, unlike in registeredPanels.
    for (const Control& c : p->controls) def.controls.push_back(c.def);
    return def;
}

int Runtime::findPanel(std::string_view name) const {
    std::lock_guard lock(mutex_);
    // Searches from the highest handle down, so among several panels of one name the latest loaded
    // wins.
    for (auto it = panels_.rbegin(); it != panels_.rend(); ++it)
        if (it->second.def.name == name) return it->first;
    return kUiBadPanel;
}

int Runtime::findControl(int panel, std::string_view name) const {
    std::lock_guard lock(mutex_);
    const Panel* p = panelLocked(panel);
    if (p == nullptr) return kUiBadPanel;
    for (const Control& c : p->controls)
        if (c.def.name == name) return c.def.id;
    return kUiBadControl;
}

// ---- Values ----

double Runtime::clampNumeric(const Control& c, double value) const {
    // NaN is kept as it is. Other values are held to the range and, for integers, rounded with
    // halves away from zero: in 0 to 100, 130 becomes 100 and 7.5 becomes 8.
    if (std::isnan(value)) return value;
    value = std::clamp(value, c.def.minimum, c.def.maximum);
    if (c.def.numericType == NumericType::Integer) value = std::round(value);
    return value;
}

// Applies a value by the kind of control and marks it. With markUnchanged the mark is left even if
// the stored value is the same; without it only a real difference counts. For a ring or list a
// value that no item has is refused before anything changes.
int Runtime::setValueLocked(Panel& p, Control& c, double value, bool markUnchanged) {
    const double oldValue = c.value;
    const int oldRing = c.ringIndex;
    switch (c.def.kind) {
        case ControlKind::Numeric:
            c.value = clampNumeric(c, value);
            break;
        case ControlKind::Toggle:
        case ControlKind::CheckBox:
        case ControlKind::Led:
            c.value = value != 0 ? 1 : 0;
            break;
        case ControlKind::Ring: {
            const auto& items = c.def.items;
            // Compared exactly, and the first match wins: with item values 10, 20, 20 a value of
            // 20 selects index 1.
            auto it = std::find_if(items.begin(), items.end(),
                                   [value](const RingItem& r) { return r.value == value; });
            if (it == items.end()) return kUiBadArgument;
            c.ringIndex = static_cast<int>(it - items.begin());
            break;
        }
        case ControlKind::ListBox: {
            const auto& items = c.list.items;
            auto it = std::find_if(items.begin(), items.end(),
                                   [value](const ListItem& r) { return r.value == value; });
            if (it == items.end()) return kUiBadArgument;
            return setListSelectionLocked(p, c, static_cast<int>(it - items.begin()));
        }
        default:
            return kUiWrongKind;
    }
    // Compares what was stored, not what was passed in. Writing 130 to a numeric that already
    // stands at its maximum of 100 therefore leaves no mark.
    if (!markUnchanged && c.value == oldValue && c.ringIndex == oldRing) return kUiOk;
    markLocked(p, &c, kChangeValue);
    return kUiOk;
}

int Runtime::setValue(int panel, int control, double value) {
    // The program writes the same values on every poll: only a change is marked,
    // so that a frontend is not woken to draw what it already shows.
    const int status = withControl(panel, control, kAnyKind, [&](Panel& p, Control& c) {
        return setValueLocked(p, c, value, false);
    });
    // Called after withControl, because tellEdits takes mutex_ itself. It does nothing unless an
    // edited state has moved.
    tellEdits();
    return status;
}

// A ring or list with nothing selected gives 0, which cannot be told from an item whose value is
// 0. Text is read as far as it is a number: "12 V" gives 12 and "abc" gives 0, whereas setText
// refuses such text for a numeric.
double Runtime::getValue(int panel, int control) const {
    return readControl(panel, control, 0.0, [](const Control& c) -> double {
        switch (c.def.kind) {
            case ControlKind::Numeric:
            case ControlKind::Toggle:
            case ControlKind::CheckBox:
            case ControlKind::Led:
                return c.value;
            case ControlKind::Ring:
                return c.ringIndex < 0 ? 0 : c.def.items[c.ringIndex].value;
            case ControlKind::ListBox:
                return c.list.selected < 0 ? 0 : c.list.items[c.list.selected].value;
            case ControlKind::TextBox:
            case ControlKind::TextDisplay:
                return std::strtod(c.text.c_str(), nullptr);
            default:
                return 0;
        }
    });
}

// NaN and infinities give 0, while finite values beyond the range of int stop at its ends; the
// clamp comes before the conversion because lround is not defined for a result that does not fit.
int Runtime::getInt(int panel, int control) const {
    double v = getValue(panel, control);
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::lround(std::clamp(v, -2147483648.0, 2147483647.0)));
}

int Runtime::setTextLocked(Panel& p, Control& c, std::string_view text, bool markUnchanged) {
    const double oldValue = c.value;
    // The copy is only needed for the comparison at the end, so it is spared when a mark is left
    // in any case.
    const std::string oldText = markUnchanged ? std::string() : c.text;
    switch (c.def.kind) {
        case ControlKind::TextBox:
            c.text = c.def.maxLength > 0 ? utf8Truncate(text, c.def.maxLength) : std::string(text);
            break;
        case ControlKind::TextDisplay:
            c.text = text;
            break;
        case ControlKind::Numeric: {
            // The whole text must be a number; a value read from part of it
            // ("155" of "155,5") would be a wrong value, not a refusal.
            std::optional<double> v = parseDecimal(text);
            if (!v) return kUiBadArgument;
            c.value = clampNumeric(c, *v);
            break;
        }
        default:
            return kUiWrongKind;
    }
    // The text compared is the one after truncation, so a longer text that is cut to the same
    // content is not a change.
    if (!markUnchanged && c.value == oldValue && c.text == oldText) return kUiOk;
    markLocked(p, &c, kChangeValue);
    return kUiOk;
}

int Runtime::setText(int panel, int control, std::string_view text) {
    const int status = withControl(panel, control, kAnyKind, [&](Panel& p, Control& c) {
        return setTextLocked(p, c, text, false);  // as setValue
    });
    tellEdits();
    return status;
}

// What is returned depends on the kind: a numeric's value at its precision, the chosen item's
// text, a toggle's current caption. Kinds without a case of their own, such as a check box or
// button, give their label.
std::string Runtime::getText(int panel, int control) const {
    return readControl(panel, control, std::string(), [](const Control& c) -> std::string {
        switch (c.def.kind) {
            case ControlKind::TextBox:
            case ControlKind::TextDisplay:
                return c.text;
            case ControlKind::Numeric:
                return formatNumber(
                    c.value, c.def.numericType == NumericType::Integer ? 0 : c.def.precision);
            case ControlKind::Ring:
                return c.ringIndex < 0 ? std::string() : c.def.items[c.ringIndex].label;
            case ControlKind::ListBox:
                return c.list.selected < 0 ? std::string() : c.list.items[c.list.selected].text;
            case ControlKind::Toggle:
                return c.value != 0 ? c.onText : c.offText;
            default:
                return c.label;
        }
    });
}

std::string Runtime::getFirstLine(int panel, int control) const {
    return firstLine(getText(panel, control));
}

int Runtime::resetTextBox(int panel, int control, std::string_view text) {
    const int status = withControl(panel, control, kindsOf({ControlKind::TextBox}),
                                   [&](Panel& p, Control& c) { return setTextLocked(p, c, text); });
    tellEdits();
    return status;
}

int Runtime::setRingIndex(int panel, int control, int index) {
    const int status =
        withControl(panel, control, kindsOf({ControlKind::Ring}), [&](Panel& p, Control& c) {
            // The index is checked before it is stored, because getValue and getText use it on the
            // items with only a test for negative. Unlike setValue, choosing the same index again
            // still leaves a mark.
            if (index < 0 || index >= static_cast<int>(c.def.items.size())) return kUiBadArgument;
            c.ringIndex = index;
            markLocked(p, &c, kChangeValue);
            return kUiOk;
        });
    tellEdits();
    return status;
}

// ---- Edited values ----

bool Runtime::matchesBase(const Control& c) {
    const EditBase& b = c.base;
    switch (c.def.kind) {
        case ControlKind::Numeric: {
            // As the operator reads it: a value typed back at the shown precision
            // is the unit's, whatever digits the unit's float had beyond it.
            const int decimals = c.def.numericType == NumericType::Integer ? 0 : c.def.precision;
            // With one decimal, 12.34 from the unit and 12.3 typed by the operator both read 12.3,
            // so the control does not count as edited.
            return formatNumber(c.value, decimals) == formatNumber(b.value, decimals);
        }
        case ControlKind::TextBox:
            return c.text == b.text;
        case ControlKind::Ring:
            return c.ringIndex == b.ringIndex;
        default:
            return c.value == b.value;
    }
}

void Runtime::updateEditedLocked(Control& c) {
    // A control that was never confirmed has no base to differ from and is not edited. Otherwise
    // it is edited while held, or while its value differs from the base.
    const bool edited = c.base.confirmed && (c.base.held || !matchesBase(c));
    if (edited == c.edited) return;
    c.edited = edited;
    // Changed only when the state flips, which keeps the total equal to the number of edited
    // controls without counting them. The bit set below is on the control alone; the caller has to
    // mark the panel, or takeChanges does not visit it.
    editedTotal_ += edited ? 1 : -1;
    c.changes |= kChangeAttributes;
    editsMoved_ = true;
}

// Must be called without mutex_. Several moves before the call are told as one, and of several
// threads only the one that fetches the flag tells them. Observers run on the calling thread from
// a copy of the list, so they may read the run-time or add another observer.
void Runtime::tellEdits() {
    if (!editsMoved_.exchange(false)) return;
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard lock(mutex_);
        observers = editObservers_;
    }
    for (const auto& observer : observers) observer();
}

// Makes the present value the base for later comparisons. With taken set, a control at 5 is
// unedited, becomes edited at 7 and unedited again at 5. Without it the control counts as edited
// although it equals its base, until a new value is marked or it is confirmed again.
int Runtime::confirmValue(int panel, int control, bool taken) {
    const int status = withControl(panel, control, kAnyKind, [&](Panel& p, Control& c) {
        c.base = EditBase{.confirmed = true,
                          .value = c.value,
                          .text = c.text,
                          .ringIndex = c.ringIndex,
                          .held = !taken};
        const bool before = c.edited;
        updateEditedLocked(c);
        // updateEditedLocked has set the control's bit but not listed the panel, so a flip is
        // marked here for the frontend to see it.
        if (c.edited != before) markLocked(p, &c, kChangeAttributes);
        return kUiOk;
    });
    tellEdits();
    return status;
}

// Returns how many controls were put back, or kUiBadPanel. Value, text and index are all restored,
// as the base holds all three whatever the kind. For a held control the value stays the same and
// the revert just ends the hold.
int Runtime::revertEdits(int panel) {
    int reverted = 0;
    {
        std::lock_guard lock(mutex_);
        Panel* p = panelLocked(panel);
        if (p == nullptr) return kUiBadPanel;
        for (Control& c : p->controls) {
            if (!c.edited) continue;
            c.value = c.base.value;
            c.text = c.base.text;
            c.ringIndex = c.base.ringIndex;
            markLocked(*p, &c, kChangeValue);  // clears the mark: the value is the base
            ++reverted;
        }
    }
    tellEdits();
    return reverted;
}

bool Runtime::isEdited(int panel, int control) const {
    return readControl(panel, control, false, [](const Control& c) { return c.edited; });
}

// Ids are collected under the lock and the texts read after it, because getText takes mutex_
// itself. The texts are therefore those at the moment of reading, not of the first pass.
std::vector<std::pair<int, std::string>> Runtime::editedTexts(int panel) const {
    std::vector<int> edited;
    {
        std::lock_guard lock(mutex_);
        const Panel* p = panelLocked(panel);
        if (p == nullptr) return {};
        for (const Control& c : p->controls)
            if (c.edited) edited.push_back(c.def.id);
    }
    std::vector<std::pair<int, std::string>> texts;
    for (int control : edited) texts.emplace_back(control, getText(panel, control));
    return texts;
}

// Takes pairs as editedTexts returns them and compares each with what the control shows now. If
// "7" was sent and the control now reads "5", then 5 becomes the base and the control stays marked
// as edited, so the operator sees that the 7 did not stay.
void Runtime::holdValuesNotTaken(int panel, const std::vector<std::pair<int, std::string>>& sent) {
    for (const auto& [control, text] : sent)
        if (getText(panel, control) != text) confirmValue(panel, control, false);
}

int Runtime::editedCount(int panel) const {
    std::lock_guard lock(mutex_);
    const Panel* p = panelLocked(panel);
    if (p == nullptr) return 0;
    return static_cast<int>(std::count_if(p->controls.begin(), p->controls.end(),
                                          [](const Control& c) { return c.edited; }));
}

// The running total over all panels, kept by updateEditedLocked and discardPanel, so nothing is
// counted here.
int Runtime::editedCount() const {
    std::lock_guard lock(mutex_);
    return editedTotal_;
}

// The observer is not called for edits that exist already; it hears of the next move.
void Runtime::addEditObserver(std::function<void()> observer) {
    std::lock_guard lock(mutex_);
    editObservers_.push_back(std::move(observer));
}

int Runtime::getRingIndex(int panel, int control) const {
    return withControl(panel, control, kindsOf({ControlKind::Ring}),
                       [](const Panel&, const Control& c) { return c.ringIndex; });
}

std::string Runtime::getRingLabel(int panel, int control, int index) const {
    // Reads through readControl and tests the kind itself, so a wrong kind or index gives an empty
    // string rather than a status.
    return readControl(panel, control, std::string(), [index](const Control& c) {
        if (c.def.kind != ControlKind::Ring) return std::string();
        if (index < 0 || index >= static_cast<int>(c.def.items.size())) return std::string();
        return c.def.items[index].label;
    });
}

int Runtime::ringItemCount(int panel, int control) const {
    return withControl(
        panel, control, kindsOf({ControlKind::Ring}),
        [](const Panel&, const Control& c) { return static_cast<int>(c.def.items.size()); });
}

// ---- Attributes ----

int Runtime::changeControl(int panel, int control, uint32_t bits,
                           const std::function<void(Control&)>& change, const char* operation) {
    // What the attribute setters change; a set that changes none of it leaves no
    // mark, so that a frontend is not woken to draw what it already shows.
    const auto attributes = [](const Control& k) {
        // make_tuple copies the fields, which is what lets the state before be compared with the
        // state after. An attribute missing from this list leaves no mark when it alone is
        // changed.
        return std::make_tuple(k.dimmed, k.visible, k.textColour, k.backColour, k.onColour,
                               k.offColour, k.label, k.onText, k.offText, k.value);
    };
    return withControl(
        panel, control, kAnyKind,
        [&](Panel& p, Control& c) {
            const auto before = attributes(c);
            change(c);
            if (before == attributes(c)) return kUiOk;
            markLocked(p, &c, bits);
            return kUiOk;
        },
        operation);
}

int Runtime::setDimmed(int panel, int control, bool dimmed) {
    return changeControl(panel, control, kChangeAttributes, [&](Control& c) { c.dimmed = dimmed; });
}

bool Runtime::isDimmed(int panel, int control) const {
    return readControl(panel, control, false, [](const Control& c) { return c.dimmed; });
}

int Runtime::setVisible(int panel, int control, bool visible) {
    return changeControl(panel, control, kChangeAttributes,
                         [&](Control& c) { c.visible = visible; });
}

bool Runtime::isVisible(int panel, int control) const {
    return readControl(panel, control, false, [](const Control& c) { return c.visible; });
}

int Runtime::setTextColour(int panel, int control, int rgb) {
    return changeControl(panel, control, kChangeAttributes,
                         [&](Control& c) { c.textColour = rgb; });
}

int Runtime::textColour(int panel, int control) const {
    return readControl(panel, control, kDefaultColour,
                       [](const Control& c) { return c.textColour; });
}

int Runtime::setBackColour(int panel, int control, int rgb) {
    return changeControl(panel, control, kChangeAttributes,
                         [&](Control& c) { c.backColour = rgb; });
}

int Runtime::backColour(int panel, int control) const {
    return readControl(panel, control, kDefaultColour,
                       [](const Control& c) { return c.backColour; });
}

// Both colours are set within one change, so a frontend cannot pick up the new one with the old
// other.
int Runtime::setLedColours(int panel, int control, int onRgb, int offRgb) {
    return changeControl(panel, control, kChangeAttributes, [&](Control& c) {
        c.onColour = onRgb;
        c.offColour = offRgb;
    });
}

int Runtime::setLabel(int panel, int control, std::string_view text) {
    return changeControl(panel, control, kChangeAttributes, [&](Control& c) { c.label = text; });
}

std::string Runtime::label(int panel, int control) const {
    return readControl(panel, control, std::string(), [](const Control& c) { return c.label; });
}

int Runtime::setOnOffText(int panel, int control, std::string_view onText,
                          std::string_view offText) {
    return changeControl(panel, control, kChangeAttributes, [&](Control& c) {
        c.onText = onText;
        c.offText = offText;
        c.captionsSet = true;
    });
}

int Runtime::setRange(int panel, int control, double minimum, double maximum) {
    return withControl(panel, control, kindsOf({ControlKind::Numeric}), [&](Panel& p, Control& c) {
        // Refuses a NaN bound as well as a reversed range, before anything is changed. The new
        // range goes into this control's own definition, so the registered one keeps its range.
        if (!(minimum <= maximum)) return kUiBadArgument;
        c.def.minimum = minimum;
        c.def.maximum = maximum;
        // The present value is held to the new range at once: 80 becomes 50 when the maximum drops
        // to 50.
        c.value = clampNumeric(c, c.value);
        markLocked(p, &c, kChangeAttributes | kChangeValue);
        return kUiOk;
    });
}

// ---- Timers ----

int Runtime::setTimerInterval(int panel, int control, double seconds) {
    return withControl(panel, control, kindsOf({ControlKind::Timer}), [&](Panel&, Control& c) {
        // NaN, zero and negative times are refused here, whereas initialiseControl raises them to
        // the floor of one millisecond.
        if (!(seconds > 0)) return kUiBadArgument;
        c.timer.interval = std::max(seconds, 0.001);
        // The time already waited is dropped: the next tick is a full new interval from now. The
        // wake-up lets a waiting loop work out anew how long to sleep.
        c.timer.due = nowLocked() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(c.timer.interval));
        loopWake_.notify_all();
        return kUiOk;
    });
}

double Runtime::timerInterval(int panel, int control) const {
    return readControl(panel, control, 0.0, [](const Control& c) { return c.timer.interval; });
}

int Runtime::setTimerEnabled(int panel, int control, bool enabled) {
    return withControl(panel, control, kindsOf({ControlKind::Timer}), [&](Panel&, Control& c) {
        // Only a timer that was off starts a fresh interval, so it does not tick at once for the
        // time it was off. Enabling one that already runs leaves its due time alone, and repeated
        // calls do not put the tick off.
        if (enabled && !c.timer.enabled)
            c.timer.due = nowLocked() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(c.timer.interval));
        c.timer.enabled = enabled;
        loopWake_.notify_all();
        return kUiOk;
    });
}

bool Runtime::isTimerEnabled(int panel, int control) const {
    return readControl(panel, control, false, [](const Control& c) { return c.timer.enabled; });
}

}  // namespace wirak
