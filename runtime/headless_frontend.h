#pragma once
// The headless frontend: an operator without a screen. Tests drive it directly
// (press, type, pick, move cursors, answer popups, read controls); the text
// driver of `wirak --headless` drives it line by line. Popups, printouts and
// launched programs are recorded, and each is reported as a line of text.
//
// Controls are named "panel.control" by the stable names of their definitions;
// the name of a panel means its newest loaded instance.

#include "runtime/runtime.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wirak {

struct PopupRecord {
    PopupRequest request;
    PopupAnswer answer;
    bool answered = false;
};

struct PrintRecord {
    bool panel = false;     // true: a panel image; false: a text printout
    std::string panelName;  // panel image: the panel's name
    std::string title;
    std::string text;        // text printout: the text; panel image: the panel as read
    std::string outputFile;  // panel image into a file
};

// A control found by its stable name.
struct ControlRef {
    int panel = kUiBadPanel;
    int control = kUiBadControl;
    bool valid() const { return panel > 0 && control > 0; }
};

class HeadlessFrontend : public UiFrontend {
  public:
    explicit HeadlessFrontend(Runtime& model = runtime());
    // Answers every popup still waiting as cancelled.
    ~HeadlessFrontend() override;

    Runtime& model() { return runtime_; }

    // ---- The operator's hand. Each returns what the run-time's operator action
    // returned: the number of the last event queued (see waitForEvent), 0, or a
    // negative status (kUiBadPanel/kUiBadControl for an unknown name). ----
    long long press(std::string_view name);
    long long setValue(std::string_view name, double value);
    long long setText(std::string_view name, std::string_view text);
    long long pick(std::string_view name, int index);  // ring item or list row
    long long click(std::string_view name, UiEvent event, int row = 0);
    long long key(std::string_view name, int key);
    long long leave(std::string_view name);  // the control loses the focus
    long long moveCursor(std::string_view name, int cursor, int sample);
    long long closePanel(std::string_view panelName);
    int abortProgress();  // the newest progress dialog's abort button

    // ---- Popups ----
    // OK-only message boxes are answered at once while this is on (the default).
    void setAutoAnswerMessages(bool on);
    // Keeps an answer for the next popup that asks.
    void queueAnswer(const PopupAnswer& answer);
    // A standing answer for the in-process tests: each popup the rule answers
    // (it returns an answer) is recorded as answered at once and never waits.
    using StandingAnswer = std::function<std::optional<PopupAnswer>(const PopupRequest&)>;
    void setStandingAnswer(StandingAnswer rule);
    // Answers the oldest popup that waits; false when none waits.
    bool answer(const PopupAnswer& answer);
    // Answers the popup that came last of those waiting: the box on top of the
    // others, as an operator at a desktop answers it first.
    bool answerNewest(const PopupAnswer& answer);
    // Waits until a popup waits for its answer; false after the time-out.
    bool waitForPopup(std::chrono::milliseconds timeout, PopupRequest* request = nullptr);
    bool hasWaitingPopup() const;
    std::vector<PopupRecord> popups() const;
    std::vector<PrintRecord> printouts() const;
    // A printer that fails every text printout from now on (or works again).
    void setTextPrintsFail(bool fail);
    std::vector<std::string> launched() const;
    // Answers every waiting popup as cancelled and every later one at once.
    void shutdown();

    // ---- Reading ----
    ControlRef resolve(std::string_view name) const;
    // What the operator reads on a control: a number, 0/1, an item index and
    // label, a quoted text; see the README's headless section.
    std::string read(std::string_view name) const;
    std::string readPanel(std::string_view panelName) const;
    bool waitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until the condition holds, looking every few milliseconds.
    bool waitUntil(const std::function<bool()>& condition,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Each popup, printout, launch and progress dialog as a line of text.
    void setReporter(std::function<void(const std::string&)> reporter);

    // ---- UiFrontend ----
    PopupAnswer runPopup(const PopupRequest& request) override;
    int printPanel(int panel, const PanelPrintRequest& request) override;
    int printText(const std::string& text, const std::string& title) override;
    int openWithDesktop(const std::string& path) override;
    void progressDialogChanged(int dialog, const ProgressState& state) override;
    void exitRequested() override;  // as shutdown()

  private:
    void report(const std::string& line);

    Runtime& runtime_;
    // Guards everything below; written by the threads that open popups and by
    // the operator's side (tests or the text driver).
    mutable std::mutex mutex_;
    std::condition_variable changed_;  // a popup arrived or was answered
    bool autoAnswerMessages_ = true;
    bool textPrintsFail_ = false;
    bool shutdown_ = false;
    std::deque<PopupAnswer> queuedAnswers_;
    StandingAnswer standingAnswer_;
    std::vector<PopupRecord> popups_;
    std::deque<std::size_t> waiting_;  // popups_ indices that wait for an answer
    std::vector<PrintRecord> printouts_;
    std::vector<std::string> launched_;
    std::function<void(const std::string&)> reporter_;
};

// Texts of the headless language: a quoted text with C escapes, and the line
// that reports a popup.
std::string quoteText(std::string_view text);
std::string describePopup(const PopupRequest& request);

}  // namespace wirak
