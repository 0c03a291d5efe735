#pragma once
// An OperatorInterface that records every box and indicator change, answers questions by
// a rule the test sets, and lets a test wait for what it expects.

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
    void setCommunicationLed(bool on) override { set(led, on); }
    void setLinkQuality(int count) override {
        std::lock_guard lock(mutex_);
        linkQuality.push_back(count);
        changed_.notify_all();
    }
    void setLinkQualityColour(uint32_t rgb) override {
        std::lock_guard lock(mutex_);
        colours.push_back(rgb);
    }
    void setSwitchPosition(int v) override { set(switchPosition, v); }
    void setControlMode(int v) override { set(controlMode, v); }
    void setBit4Indicator(int v) override { set(bit4, v); }
    void setActiveBank(int v) override { set(activeBank, v); }
    void setActiveBankDimmed(bool v) override { set(activeBankDimmed, v); }
    void setPollTimerEnabled(bool v) override { set(pollTimer, v); }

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

    // Indicator values (unset: never written). Read with get().
    std::optional<bool> led, activeBankDimmed, pollTimer;
    std::optional<int> switchPosition, controlMode, bit4, activeBank;
    std::vector<int> linkQuality;
    std::vector<uint32_t> colours;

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
