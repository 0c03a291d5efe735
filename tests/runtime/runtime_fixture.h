#pragma once
// Helpers shared by the run-time's tests: a panel with a control of every kind,
// and the run-time's event loop on a thread of its own.

#include "runtime/headless_frontend.h"
#include "runtime/runtime.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace wirak::testing {

enum TestControl {
    kCount = 1,  // integer numeric 1-999
    kLevel,      // real numeric 0-100, two decimals
    kBank,       // ring of three items
    kRun,        // toggle
    kClear,      // check box
    kName,       // text box of ten characters
    kEvents,     // list box
    kLink,       // LED
    kWrite,      // command button
    kStatus,     // text display
    kPoll,       // timer, 1 s, enabled
    kPlot,       // graph with two cursors and a right axis
    kReading,    // numeric indicator
};

// Every control of the panel calls `callback` (when given).
inline PanelDef testPanel(UiCallback callback = {}) {
    PanelDef p;
    p.name = "test";
    p.title = "Nastawy";
    auto add = [&](ControlDef c) {
        c.callback = callback;
        p.controls.push_back(std::move(c));
    };
    add({.id = kCount,
         .name = "count",
         .kind = ControlKind::Numeric,
         .label = "Port",
         .minimum = 1,
         .maximum = 999,
         .initial = 5});
    add({.id = kLevel,
         .name = "level",
         .kind = ControlKind::Numeric,
         .label = "Poziom",
         .numericType = NumericType::Real,
         .minimum = 0,
         .maximum = 100,
         .precision = 2});
    add({.id = kBank,
         .name = "bank",
         .kind = ControlKind::Ring,
         .label = "Bank",
         .items = {{"Bank 1", 1}, {"Bank 2", 2}, {"???", 7}}});
    add({.id = kRun,
         .name = "run",
         .kind = ControlKind::Toggle,
         .label = "Odczyt",
         .onText = "Włączony",
         .offText = "Wyłączony"});
    add({.id = kClear, .name = "clear", .kind = ControlKind::CheckBox, .label = "Zeruj"});
    add({.id = kName,
         .name = "name",
         .kind = ControlKind::TextBox,
         .label = "Nazwa",
         .initialText = "Wraklv1",
         .maxLength = 10});
    add({.id = kEvents, .name = "events", .kind = ControlKind::ListBox, .label = "Zdarzenia"});
    add({.id = kLink, .name = "link", .kind = ControlKind::Led, .label = "Łączność"});
    add({.id = kWrite, .name = "write", .kind = ControlKind::Button, .label = "Zapis"});
    add({.id = kStatus, .name = "status", .kind = ControlKind::TextDisplay, .label = "Stan"});
    add({.id = kPoll, .name = "poll", .kind = ControlKind::Timer, .interval = 1.0});
    add({.id = kPlot,
         .name = "plot",
         .kind = ControlKind::Graph,
         .label = "Przebiegi",
         .cursors = 2,
         .rightAxis = true});
    add({.id = kReading,
         .name = "reading",
         .kind = ControlKind::Numeric,
         .label = "Odczyt",
         .numericType = NumericType::Real,
         .precision = 3,
         .indicator = true});
    p.closeControl = "write";
    return p;
}

// Runs a run-time's event loop on a thread of its own for the life of the object.
class UiLoop {
  public:
    explicit UiLoop(Runtime& rt) : rt_(rt), thread_([this] { rt_.runUserInterface(); }) {}
    ~UiLoop() {
        rt_.quitUserInterface();
        thread_.join();
    }
    std::thread::id id() const { return thread_.get_id(); }

  private:
    Runtime& rt_;
    std::thread thread_;
};

// One delivered callback, as a test's callback records it.
struct Delivery {
    int control = 0;
    UiEvent event = UiEvent::Commit;
    int data1 = 0;
    int data2 = 0;
    std::thread::id thread;
};

// A thread-safe list of deliveries.
class Deliveries {
  public:
    UiCallback recorder(std::function<void(const Delivery&)> also = {}) {
        return [this, also](int, int control, UiEvent event, int d1, int d2) {
            Delivery d{control, event, d1, d2, std::this_thread::get_id()};
            {
                std::lock_guard lock(mutex_);
                list_.push_back(d);
            }
            if (also) also(d);
            return 0;
        };
    }
    std::vector<Delivery> all() const {
        std::lock_guard lock(mutex_);
        return list_;
    }
    std::vector<Delivery> of(int control, UiEvent event) const {
        std::vector<Delivery> out;
        for (const Delivery& d : all())
            if (d.control == control && d.event == event) out.push_back(d);
        return out;
    }

  private:
    mutable std::mutex mutex_;  // guards list_; written by the user-interface thread
    std::vector<Delivery> list_;
};

// Waits for a condition with a generous deadline; never asserts a duration.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A clock the test moves by hand.
class ManualClock {
  public:
    std::function<Runtime::Clock::time_point()> source() {
        return [this] {
            std::lock_guard lock(mutex_);
            return now_;
        };
    }
    void advance(Runtime& rt, std::chrono::milliseconds by) {
        {
            std::lock_guard lock(mutex_);
            now_ += by;
        }
        rt.wakeEventLoop();
    }

  private:
    std::mutex mutex_;  // guards now_; written by the test thread
    Runtime::Clock::time_point now_{std::chrono::hours(1)};
};

}  // namespace wirak::testing
