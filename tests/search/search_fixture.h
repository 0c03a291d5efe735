#pragma once
// The program against simulated units for the device search and the conflict
// removal: the search panel opened from the main panel, a search started by its
// button and followed through its progress dialog, as an operator would.

#include <string>
#include <vector>

#include "engine/codes.h"
#include "engine/flags.h"
#include "link/READER.h"
#include "search/search_state.h"
#include "tests/shell/shell_fixture.h"
#include "ui/search_panel.h"

namespace wirak::test {

// A radio search of a few dozen numbers takes several seconds; these tests wait long.
inline constexpr auto kSearchLong = std::chrono::seconds(200);

class SearchOnSim : public ShellOnSim {
  protected:
    // A test that failed half-way may leave a search running or the conflict
    // dialog up; both keep the exit button from the operator.
    void TearDown() override {
        operatorHand.setAutoAnswerMessages(true);
        while (operatorHand.hasWaitingPopup()) operatorHand.answer({});
        const bool running = !runtime().progressDialogs().empty() || ReplyWaitMode != 0;
        for (int dialog : runtime().progressDialogs()) runtime().operatorAbortProgress(dialog);
        if (running) searchEnded();
        if (conflictPanel > 0) operate(operatorHand.press("Konflikt.close"));
        ShellOnSim::TearDown();
    }

    static sim::Options radio(std::vector<sim::UnitSpec> specs) {
        sim::Options o = units(std::move(specs));
        o.line = sim::LineKind::radio;
        return o;
    }

    // The program on port 5 connected to `unit`, whose name is shown.
    void connect(sim::Options options, int unit, const std::string& name) {
        startSim(std::move(options));
        startProgram(5, unit);
        ASSERT_TRUE(until([&] { return showsUnit(name); }));
    }

    // The operator's action and the end of its callback.
    bool operate(long long event) { return event > 0 && runtime().waitForEvent(event, kLong); }

    void openSearchPanel() {
        ASSERT_TRUE(operatorHand.press("Wrakl_v01.search") > 0);
        ASSERT_TRUE(until([] { return searchPanel > 0 && runtime().isPanelVisible(searchPanel); }));
    }

    // Presses a search button and waits until its progress dialog is up.
    void startSearch(const char* button) {
        ASSERT_TRUE(operatorHand.press(button) > 0);
        ASSERT_TRUE(
            until([] { return !runtime().progressDialogs().empty() && ReplyWaitMode != 0; }));
    }

    // The search has moved past this number (the current number is restored at its end).
    bool searchedPast(int number) {
        return until([&] { return ReplyWaitMode == 0 || adres_urzadzenia > number; },
                     kSearchLong) &&
               ReplyWaitMode != 0;
    }

    // The search is over: its dialog gone, reply-wait mode left, its callback returned.
    bool searchEnded() {
        return until(
            [] {
                return runtime().progressDialogs().empty() && ReplyWaitMode == 0 &&
                       runtime().waitUntilIdle(std::chrono::milliseconds(0));
            },
            kSearchLong);
    }

    int percent() {
        const auto dialogs = runtime().progressDialogs();
        return dialogs.empty() ? -1 : runtime().progressSnapshot(dialogs.back()).percent;
    }

    // What unit button i (0-7) shows, and whether it can be pressed.
    std::string caption(int i) {
        return runtime().controlSnapshot(searchPanel, kSearchFirstUnit + i).onText;
    }
    bool unitDimmed(int i) { return runtime().isDimmed(searchPanel, kSearchFirstUnit + i); }

    // The numbers that were asked for their identification (command 1).
    std::vector<int> identified() {
        std::vector<int> out;
        for (const auto& f : sim->receivedFrames())
            if (f.outcome == sim::ReceiveOutcome::frame && f.code == kCmdReadSettings)
                if (out.empty() || out.back() != f.address) out.push_back(f.address);
        return out;
    }
    // The numbers probed (command 0x12), each once.
    std::vector<int> probed() {
        std::vector<int> out;
        for (const auto& f : sim->receivedFrames())
            if (f.outcome == sim::ReceiveOutcome::frame && f.code == kCmdSearch)
                if (out.empty() || out.back() != f.address) out.push_back(f.address);
        return out;
    }

    size_t popupsTitled(const std::string& title) {
        size_t n = 0;
        for (const auto& p : operatorHand.popups()) n += p.request.title == title;
        return n;
    }
};

}  // namespace wirak::test
