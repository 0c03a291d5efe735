#pragma once
// The program's core with the headless frontend against a simulated unit on a
// pseudo-terminal, as an operator would use it: the port directory and the lock
// files live in a fresh temporary folder.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine/flags.h"
#include "runtime/headless_frontend.h"
#include "runtime/runtime.h"
#include "shell/Wrakl_v01.h"
#include "sim/simulator.h"
#include "ui/main_panel.h"

namespace wirak::test {

inline constexpr auto kLong = std::chrono::seconds(40);

class ShellOnSim : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/wirak-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::filesystem::create_directories(dir_ + "/run");
        ::setenv("WIRAK_PORT_DIR", dir_.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
        runtime().setFrontend(&operatorHand);
        answerWriteQuestions(true);
    }

    void TearDown() override {
        exitProgram();
        answerWriteQuestions(false);
        // The program runs once per process: the next case in this process starts,
        // as a fresh one would, with no panel of this run still loaded.
        for (int panel : runtime().loadedPanels()) runtime().discardPanel(panel);
        panelHandle = -1;
        runtime().setFrontend(nullptr);
        if (sim) sim->stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // A line with the given units, linked as comN.
    void startSim(sim::Options options, int port = 5) {
        sim = std::make_unique<sim::Simulator>(std::move(options));
        std::string error;
        ASSERT_TRUE(sim->start(&error)) << error;
        ASSERT_TRUE(sim->linkPort(port, dir_, &error)) << error;
    }

    // A line of its own on another port, in the same port directory.
    std::unique_ptr<sim::Simulator> startOtherSim(sim::Options options, int port) {
        auto other = std::make_unique<sim::Simulator>(std::move(options));
        std::string error;
        EXPECT_TRUE(other->start(&error)) << error;
        EXPECT_TRUE(other->linkPort(port, dir_, &error)) << error;
        return other;
    }

    static sim::Options units(std::vector<sim::UnitSpec> specs) {
        sim::Options o;
        o.units = std::move(specs);
        return o;
    }

    // Starts the program on its user-interface thread, as `wirak --port P --unit U`.
    void startProgram(int port, int unit) {
        // An earlier case's main panel stays loaded and visible; its handle would
        // meet the wait below before this program has loaded its own.
        panelHandle = -1;
        // Start-up runs on the user-interface thread, as in `wirak --headless`.
        program_ = std::thread([=, this] {
            runtime().adoptUiThread();
            result = Wrakl_v01_main({port, unit});
        });
        ASSERT_TRUE(until([] { return panelHandle > 0 && runtime().isPanelVisible(panelHandle); }));
    }

    void exitProgram() {
        if (!program_.joinable()) return;
        operatorHand.setAutoAnswerMessages(true);
        while (operatorHand.hasWaitingPopup()) operatorHand.answer({});
        // Values a case left changed and not written would have "Koniec" ask first.
        for (int panel : runtime().loadedPanels()) runtime().revertEdits(panel);
        operatorHand.press("Wrakl_v01.exit");
        program_.join();
    }

    // Every question before a write ("Zapis do Wiraka") is answered "Tak" as it
    // comes, as by an operator who has read it: on for the cases that are about
    // what a write does, off for those about the question itself.
    void answerWriteQuestions(bool on) {
        if (!on) {
            operatorHand.setStandingAnswer({});
            return;
        }
        operatorHand.setStandingAnswer([this](const PopupRequest& r) -> std::optional<PopupAnswer> {
            if (r.kind != PopupKind::YesNo || r.title != kWriteQuestionTitle) return std::nullopt;
            ++writeQuestionsAnswered;
            return PopupAnswer{true, {}};
        });
    }
    static constexpr const char* kWriteQuestionTitle = "Zapis do Wiraka";
    std::atomic<int> writeQuestionsAnswered{0};

    bool until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kLong) {
        return operatorHand.waitUntil(condition, timeout);
    }

    double value(int control) { return runtime().getValue(panelHandle, control); }

    // The answer of the unit with this name is shown whole: the name comes first
    // and the settings controls are undimmed last, after every value.
    bool showsUnit(const std::string& name) {
        return text(kMainName) == name && !dimmed(kMainEarthCurrent);
    }
    bool dimmed(int control) { return runtime().isDimmed(panelHandle, control); }
    std::string text(int control) { return runtime().getText(panelHandle, control); }

    // Whether a popup with this title and text has been shown.
    bool shown(const std::string& title, const std::string& textPart) {
        return shownCount(title, textPart) > 0;
    }
    // How many popups with this title and text have been shown.
    size_t shownCount(const std::string& title, const std::string& textPart) {
        size_t n = 0;
        for (const auto& p : operatorHand.popups())
            n += p.request.title == title && p.request.text.find(textPart) != std::string::npos;
        return n;
    }

    // Requests with this command code that the units have received so far.
    size_t received(uint8_t code, std::vector<std::vector<uint8_t>>* payloads = nullptr) {
        return receivedBy(*sim, code, payloads);
    }
    static size_t receivedBy(const sim::Simulator& line, uint8_t code,
                             std::vector<std::vector<uint8_t>>* payloads = nullptr) {
        size_t n = 0;
        for (const auto& f : line.receivedFrames()) {
            if (f.outcome != sim::ReceiveOutcome::frame || f.code != code) continue;
            ++n;
            if (payloads) payloads->push_back(f.payload);
        }
        return n;
    }

    HeadlessFrontend operatorHand{runtime()};
    std::unique_ptr<sim::Simulator> sim;
    int result = -99;

  private:
    std::string dir_;
    std::thread program_;
};

}  // namespace wirak::test
