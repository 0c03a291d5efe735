#pragma once
// An OperatorInterface that records every box and what it is told of the link and the unit, answers
// questions by a rule the test sets, and lets a test wait for what it expects.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/operator.h"

namespace wirak::test {

struct ShownBox {
    std::string title;
    std::string text;
    BoxIcon icon = BoxIcon::None;
    bool question = false;  // a Retry/Cancel box
};

class RecordingOperator final : public OperatorInterface {
  public:
    // How questions are answered (default Cancel) and what happens while an OK
    // box is shown (default: closed at once). Set before the engine runs.
    std::function<BoxAnswer(const ShownBox&)> answer = [](const ShownBox&) {
        return BoxAnswer::Cancel;
    };
    std::function<void(const ShownBox&)> whileShown;

    void messageBox(const std::string& title, const std::string& text, BoxIcon icon) override {
        ShownBox box{title, text, icon, false};
        record(box);
        if (whileShown) whileShown(box);
    }
    BoxAnswer retryCancelBox(const std::string& title, const std::string& text) override {
        ShownBox box{title, text, BoxIcon::Error, true};
        record(box);
        return answer(box);
    }
    void linkActivity(bool answered) override { set(activity, answered); }
    void linkQuality(int answered) override {
        std::lock_guard lock(mutex_);
        quality.push_back(answered);
        changed_.notify_all();
    }
    void linkResponding(bool responding) override {
        std::lock_guard lock(mutex_);
        this->responding.push_back(responding);
    }
    // Each field as the last status that spoke of it reported it.
    void unitStatus(const UnitStatus& status) override {
        if (status.switchState) set(switchState, *status.switchState);
        set(controlMode, status.controlMode);
        set(trip, status.trip);
        if (status.activeBank == 0) return;
        set(activeBank, status.activeBank);
        set(activeBankLocked, status.activeBankLocked);
    }
    void activeBankConfirmed(int bank) override { set(activeBank, bank); }
    void pollingStopped() override { set(pollingWasStopped, true); }

    // Copies of what was recorded.
    std::vector<ShownBox> shown() const {
        std::lock_guard lock(mutex_);
        return boxes_;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (auto& b : shown()) out.push_back(b.text);
        return out;
    }
    int countText(const std::string& text) const {
        int n = 0;
        for (auto& b : shown()) n += b.text == text;
        return n;
    }
    int questions() const {
        int n = 0;
        for (auto& b : shown()) n += b.question;
        return n;
    }
    template <class T>
    T get(const T& field) const {
        std::lock_guard lock(mutex_);
        return field;
    }

    // Waits until pred() holds (checked on every change and every 10 ms), at most
    // timeout. Returns whether it held.
    bool waitFor(const std::function<bool()>& pred,
                 std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!pred()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, std::chrono::milliseconds(10));
        }
        return true;
    }
    bool waitForText(const std::string& text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        return waitFor([&] { return countText(text) > 0; }, timeout);
    }

    // What was reported (unset: never). Read with get().
    std::optional<bool> activity, activeBankLocked, pollingWasStopped;
    std::optional<SwitchState> switchState;
    std::optional<ControlMode> controlMode;
    std::optional<TripState> trip;
    std::optional<int> activeBank;
    std::vector<int> quality;
    std::vector<bool> responding;

  private:
    template <class T, class V>
    void set(std::optional<T>& field, V v) {
        std::lock_guard lock(mutex_);
        field = v;
        changed_.notify_all();
    }
    void record(const ShownBox& box) {
        std::lock_guard lock(mutex_);
        boxes_.push_back(box);
        changed_.notify_all();
    }

    mutable std::mutex mutex_;  // guards everything recorded; written by the engine's threads
    std::condition_variable changed_;
    std::vector<ShownBox> boxes_;
};

}  // namespace wirak::test
