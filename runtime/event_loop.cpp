// The event loop of the program's user-interface thread and the operator's
// actions that feed it.

#include "runtime/runtime.h"
#include "runtime/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

namespace wirak {

Runtime::Clock::time_point Runtime::nowLocked() const {
    return clock_ ? clock_() : Clock::now();
}

void Runtime::setClockForTesting(std::function<Clock::time_point()> now) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(now);
    loopWake_.notify_all();
}

void Runtime::wakeEventLoop() {
    std::lock_guard lock(mutex_);
    loopWake_.notify_all();
}

void Runtime::adoptUiThread() {
    std::lock_guard lock(mutex_);
    uiThread_ = std::this_thread::get_id();
}

bool Runtime::isUiThread() const {
    std::lock_guard lock(mutex_);
    return uiThread_ == std::this_thread::get_id();
}

static Runtime::Clock::duration seconds(double s) {
    return std::chrono::duration_cast<Runtime::Clock::duration>(std::chrono::duration<double>(s));
}

// The next piece of work: the oldest queued event that still has a callback,
// else the timer that has been due longest. Events for discarded panels or
// controls without a callback are dropped on the way. `skip` lists timers that
// must not tick again (those already ticked by one processPendingEvents call).
std::optional<Runtime::Work> Runtime::nextWorkLocked(Clock::time_point now,
                                                     const std::vector<std::pair<int, int>>* skip) {
    while (!queue_.empty()) {
        QueuedEvent e = queue_.front();
        queue_.pop_front();
        lastDequeued_ = e.number;
        int status = kUiOk;
        Control* c = controlLocked(e.panel, e.control, &status);
        if (c == nullptr || !c->def.callback) {
            stateSeen_.notify_all();
            continue;
        }
        running_.push_back(e.number);
        return Work{e, false, c->def.callback};
    }
    Control* best = nullptr;
    int bestPanel = 0;
    for (auto& [handle, panel] : panels_) {
        for (Control& c : panel.controls) {
            if (c.def.kind != ControlKind::Timer || !c.timer.enabled || c.timer.ticking) continue;
            if (c.timer.due > now) continue;
            if (skip != nullptr && std::find(skip->begin(), skip->end(),
                                             std::make_pair(handle, c.def.id)) != skip->end())
                continue;
            if (best == nullptr || c.timer.due < best->timer.due) {
                best = &c;
                bestPanel = handle;
            }
        }
    }
    if (best == nullptr) return std::nullopt;
    // Ticks never pile up: a timer that fell behind ticks once and then keeps
    // its interval from now.
    best->timer.due += seconds(best->timer.interval);
    if (best->timer.due <= now) best->timer.due = now + seconds(best->timer.interval);
    if (!best->def.callback) return nextWorkLocked(now, skip);
    best->timer.ticking = true;
    QueuedEvent tick{0, bestPanel, best->def.id, UiEvent::TimerTick, 0, 0};
    return Work{tick, true, best->def.callback};
}

void Runtime::finishWorkLocked(const Work& work) {
    if (work.tick) {
        int status = kUiOk;
        Control* c = controlLocked(work.event.panel, work.event.control, &status);
        if (c != nullptr) c->timer.ticking = false;
    } else {
        auto it = std::find(running_.begin(), running_.end(), work.event.number);
        if (it != running_.end()) running_.erase(it);
    }
    stateSeen_.notify_all();
}

void Runtime::runWork(const Work& work) {
    const QueuedEvent& e = work.event;
    // A fault in one callback must not end the user-interface thread of the
    // whole program; it is reported and the loop goes on.
    try {
        work.callback(e.panel, e.control, e.event, e.data1, e.data2);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "wirak: callback of control %d on panel %d failed: %s\n", e.control,
                     e.panel, ex.what());
    } catch (...) {
        std::fprintf(stderr, "wirak: callback of control %d on panel %d failed\n", e.control,
                     e.panel);
    }
}

std::optional<Runtime::Clock::time_point> Runtime::nextDueLocked() const {
    std::optional<Clock::time_point> due;
    for (const auto& [handle, panel] : panels_)
        for (const Control& c : panel.controls)
            if (c.def.kind == ControlKind::Timer && c.timer.enabled && !c.timer.ticking &&
                (!due || c.timer.due < *due))
                due = c.timer.due;
    return due;
}

int Runtime::runUserInterface() {
    std::unique_lock lock(mutex_);
    uiThread_ = std::this_thread::get_id();
    loopRunning_ = true;
    while (!quit_) {
        if (exitRequested_) {
            exitRequested_ = false;
            if (!exitHandler_) break;
            std::function<void()> handler = exitHandler_;
            Work exit{{}, false, [handler](int, int, UiEvent, int, int) {
                          handler();
                          return 0;
                      }};
            lock.unlock();
            runWork(exit);
            lock.lock();
            finishWorkLocked(exit);
            continue;
        }
        if (std::optional<Work> work = nextWorkLocked(nowLocked(), nullptr)) {
            lock.unlock();
            runWork(*work);
            lock.lock();
            finishWorkLocked(*work);
            continue;
        }
        idle_ = true;
        stateSeen_.notify_all();
        if (std::optional<Clock::time_point> due = nextDueLocked())
            loopWake_.wait_for(lock, *due - nowLocked());
        else
            loopWake_.wait(lock);
        idle_ = false;
    }
    quit_ = false;  // a quit ends one run; the next run starts afresh
    loopRunning_ = false;
    stateSeen_.notify_all();
    return 0;
}

void Runtime::quitUserInterface() {
    std::lock_guard lock(mutex_);
    quit_ = true;
    loopWake_.notify_all();
}

void Runtime::setExitHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    exitHandler_ = std::move(handler);
}

void Runtime::requestExit() {
    // The exit is pending before the frontend answers an open question, so the
    // callback that asked it already sees the exit when it goes on.
    {
        std::lock_guard lock(mutex_);
        exitRequested_ = true;
        loopWake_.notify_all();
    }
    if (UiFrontend* frontend = acquireFrontend()) {
        frontend->exitRequested();
        releaseFrontend();
    }
}

bool Runtime::exitPending() const {
    std::lock_guard lock(mutex_);
    return exitRequested_;
}

int Runtime::processPendingEvents() {
    std::size_t budget = 0;
    {
        std::lock_guard lock(mutex_);
        if (uiThread_ != std::this_thread::get_id()) return kUiNotUiThread;
        // What is waiting now, plus one tick per timer: callbacks that queue more
        // events cannot keep this call from returning.
        budget = queue_.size();
        for (const auto& [handle, panel] : panels_)
            for (const Control& c : panel.controls)
                if (c.def.kind == ControlKind::Timer) ++budget;
    }
    std::vector<std::pair<int, int>> ticked;
    int ran = 0;
    for (; budget > 0; --budget) {
        std::optional<Work> work;
        {
            std::lock_guard lock(mutex_);
            work = nextWorkLocked(nowLocked(), &ticked);
        }
        if (!work) break;
        if (work->tick) ticked.emplace_back(work->event.panel, work->event.control);
        runWork(*work);
        ++ran;
        std::lock_guard lock(mutex_);
        finishWorkLocked(*work);
    }
    return ran;
}

bool Runtime::waitUntilIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return stateSeen_.wait_for(lock, timeout,
                               [&] { return idle_ && queue_.empty() && running_.empty(); });
}

bool Runtime::waitForEvent(long long event, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return stateSeen_.wait_for(lock, timeout, [&] {
        return event <= lastDequeued_ &&
               std::find(running_.begin(), running_.end(), event) == running_.end();
    });
}

long long Runtime::lastQueuedEvent() const {
    std::lock_guard lock(mutex_);
    return nextEvent_ - 1;
}

long long Runtime::currentEvent() const {
    std::lock_guard lock(mutex_);
    return running_.empty() ? 0 : running_.back();
}

// ---- Operator actions ----

long long Runtime::queueEventLocked(int panel, int control, UiEvent event, int d1, int d2) {
    long long number = nextEvent_++;
    queue_.push_back(QueuedEvent{number, panel, control, event, d1, d2});
    loopWake_.notify_all();
    return number;
}

// Whether the operator can reach a control at all: its panel is shown and not
// behind a modal popup or a modal progress dialog, and the control is visible
// and not dimmed.
int Runtime::operatorTargetLocked(int panel, int control, Control** out, const char* operation) {
    int status = kUiOk;
    Control* c = targetLocked(panel, control, kAnyKind, &status, operation);
    if (c == nullptr) return status;
    const Panel& p = *panelLocked(panel);
    if (!p.visible || !c->visible || c->dimmed) return kUiRefused;
    for (const auto& [handle, other] : panels_)
        if (handle != panel && other.visible && other.modal && !p.modal) return kUiRefused;
    for (const auto& [handle, dialog] : progress_)
        if (dialog.state.modal) return kUiRefused;
    *out = c;
    return kUiOk;
}

long long Runtime::queueChangeLocked(int panel, int control) {
    queueEventLocked(panel, control, UiEvent::ValueChanged, 0, 0);
    return queueEventLocked(panel, control, UiEvent::Commit, 0, 0);
}

long long Runtime::operatorPress(int panel, int control) {
    const long long result =
        withOperatorTarget(panel, control, [&](Panel& p, Control& c) -> long long {
            switch (c.def.kind) {
                case ControlKind::Button:
                    return queueEventLocked(panel, control, UiEvent::Commit, 0, 0);
                case ControlKind::Toggle:
                case ControlKind::CheckBox:
                    if (c.def.indicator) return kUiRefused;
                    c.value = c.value != 0 ? 0 : 1;
                    markLocked(p, &c, kChangeValue);
                    return queueChangeLocked(panel, control);
                default:
                    return kUiWrongKind;
            }
        });
    tellEdits();
    return result;
}

long long Runtime::operatorSetValue(int panel, int control, double value) {
    const long long result =
        withOperatorTarget(panel, control, [&](Panel& p, Control& c) -> long long {
            if (c.def.indicator) return kUiRefused;
            if (!std::isfinite(value)) return kUiBadArgument;
            switch (c.def.kind) {
                case ControlKind::Numeric: {
                    // What the operator types keeps to the control's precision and range.
                    double scale = std::pow(10.0, std::clamp(c.def.precision, 0, 15));
                    if (c.def.numericType == NumericType::Real)
                        value = std::round(value * scale) / scale;
                    c.value = clampNumeric(c, value);
                    break;
                }
                case ControlKind::Toggle:
                case ControlKind::CheckBox:
                    c.value = value != 0 ? 1 : 0;
                    break;
                case ControlKind::Ring: {
                    int status = setValueLocked(p, c, value);
                    if (status < 0) return status;
                    break;
                }
                default:
                    return kUiWrongKind;
            }
            markLocked(p, &c, kChangeValue);
            return queueChangeLocked(panel, control);
        });
    tellEdits();
    return result;
}

long long Runtime::operatorSetText(int panel, int control, std::string_view text) {
    const long long result =
        withOperatorTarget(panel, control, [&](Panel& p, Control& c) -> long long {
            if (c.def.indicator) return kUiRefused;
            if (c.def.kind != ControlKind::TextBox) return kUiWrongKind;
            std::string typed = c.def.lines <= 1 ? firstLine(text) : std::string(text);
            setTextLocked(p, c, typed);
            return queueChangeLocked(panel, control);
        });
    tellEdits();
    return result;
}

long long Runtime::operatorPickRing(int panel, int control, int index) {
    const long long result =
        withOperatorTarget(panel, control, [&](Panel& p, Control& c) -> long long {
            if (c.def.indicator) return kUiRefused;
            if (c.def.kind != ControlKind::Ring) return kUiWrongKind;
            if (index < 0 || index >= static_cast<int>(c.def.items.size())) return kUiBadArgument;
            c.ringIndex = index;
            markLocked(p, &c, kChangeValue);
            return queueChangeLocked(panel, control);
        });
    tellEdits();
    return result;
}

long long Runtime::operatorSelectRow(int panel, int control, int row) {
    return withOperatorTarget(panel, control, [&](Panel& p, Control& c) -> long long {
        if (c.def.kind != ControlKind::ListBox) return kUiWrongKind;
        if (row == c.list.selected) return 0;
        int status = setListSelectionLocked(p, c, row);
        if (status < 0) return status;
        return queueEventLocked(panel, control, UiEvent::ValueChanged, row, 0);
    });
}

long long Runtime::operatorMoveCursor(int panel, int control, int cursor, int plot, int sample,
                                      bool commit) {
    return withOperatorTarget(panel, control, [&](Panel& p, Control& c) -> long long {
        if (c.def.kind != ControlKind::Graph) return kUiWrongKind;
        GraphState& g = *c.graph;
        if (plot == 0) plot = defaultCursorPlot(g, cursor);
        if (!placeCursor(g, cursor, plot, sample)) return kUiBadArgument;
        g.activeCursor = cursor;
        markLocked(p, &c, kChangeGraph);
        long long last = queueEventLocked(panel, control, UiEvent::ValueChanged, cursor, sample);
        if (commit) last = queueEventLocked(panel, control, UiEvent::Commit, cursor, sample);
        return last;
    });
}

long long Runtime::operatorEvent(int panel, int control, UiEvent event, int eventData1,
                                 int eventData2) {
    if (event == UiEvent::TimerTick) return kUiBadArgument;
    return withOperatorTarget(panel, control, [&](Panel& p, Control& c) -> long long {
        bool mouse = event == UiEvent::LeftClick || event == UiEvent::LeftDoubleClick ||
                     event == UiEvent::RightClick;
        if (c.def.kind == ControlKind::ListBox && mouse) {
            // A click lands on a row: the row is selected before the click is told.
            if (eventData1 < 0 || eventData1 >= static_cast<int>(c.list.items.size()))
                return kUiBadArgument;
            if (eventData1 != c.list.selected) {
                setListSelectionLocked(p, c, eventData1);
                queueEventLocked(panel, control, UiEvent::ValueChanged, eventData1, 0);
            }
        }
        long long last = queueEventLocked(panel, control, event, eventData1, eventData2);
        if (c.def.kind == ControlKind::ListBox && event == UiEvent::LeftDoubleClick)
            last = queueEventLocked(panel, control, UiEvent::Commit, eventData1, 0);
        return last;
    });
}

long long Runtime::operatorClosePanel(int panel) {
    int control = kUiBadControl;
    {
        std::lock_guard lock(mutex_);
        const Panel* p = panelLocked(panel);
        if (p == nullptr) return kUiBadPanel;
        for (const Control& c : p->controls)
            if (!p->def.closeControl.empty() && c.def.name == p->def.closeControl)
                control = c.def.id;
    }
    if (control < 0) return 0;
    return withOperatorTarget(panel, control, [&](Panel&, Control&) {
        return queueEventLocked(panel, control, UiEvent::Commit, 0, 0);
    });
}

}  // namespace wirak
