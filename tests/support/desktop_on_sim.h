#pragma once
// The desktop program offscreen against a simulated unit, for tests that drive it
// through real widget events (clicks, typed keys) as the operator's hand does: one
// QApplication for the test program, a folder of its own with the port directory
// and a runtime folder, the simulator linked as a port, the Qt frontend, and the
// program's core on a thread of its own. The test runs the Qt event loop while it
// waits (spinUntil), because drawing and popups live there.

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qt/panel_window.h"
#include "qt/qt_frontend.h"
#include "runtime/runtime.h"
#include "shell/Wrakl_v01.h"
#include "sim/simulator.h"
#include "tests/support/qt_events.h"
#include "ui/main_panel.h"

namespace wirak::test {

class DesktopOnSim : public ::testing::Test {
  protected:
    // The test's folder (the port directory) with a runtime folder of its own; with
    // a work folder, the current folder moves there (file dialogs start in it).
    void makeFolders(const std::string& workFolder = {}) {
        ensureQtApplication();
        char pattern[] = "/tmp/wirak-qt-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::filesystem::create_directories(dir_ + "/run");
        std::filesystem::permissions(dir_ + "/run", std::filesystem::perms::owner_all);
        ::setenv("WIRAK_PORT_DIR", dir_.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
        if (!workFolder.empty()) {
            std::filesystem::create_directories(dir_ + "/" + workFolder);
            previousFolder_ = std::filesystem::current_path();
            std::filesystem::current_path(dir_ + "/" + workFolder);
        }
    }

    // The simulated units, reached as port `port`.
    void startSimulator(sim::Options options, int port = 5) {
        sim_ = std::make_unique<sim::Simulator>(std::move(options));
        std::string error;
        ASSERT_TRUE(sim_->start(&error)) << error;
        ASSERT_TRUE(sim_->linkPort(port, dir_, &error)) << error;
    }

    // Every message box with an OK button is read into texts_ and closed with
    // that button, as the operator would.
    void closeMessageBoxes() {
        boxes_ = new QTimer(qApp);
        QObject::connect(boxes_, &QTimer::timeout, boxes_, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || box->button(QMessageBox::Ok) == nullptr) return;
            texts_.push_back(box->text().toStdString());
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        boxes_->start(10);
    }

    // Every question before a write ("Zapis do Wiraka") is read into
    // writeQuestions_ and answered "Tak" with its button, as by an operator who
    // has read it: for the tests that are about what a write does.
    void answerWriteQuestions() {
        questions_ = new QTimer(qApp);
        QObject::connect(questions_, &QTimer::timeout, questions_, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || box->windowTitle() != "Zapis do Wiraka" ||
                box->button(QMessageBox::Yes) == nullptr)
                return;
            writeQuestions_.push_back(box->text().toStdString());
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        });
        questions_->start(10);
    }

    // The frontend, and the program started at the port and unit given; returns
    // once `ready` holds and the main panel's window is up.
    void startProgram(int port, int unit, const std::function<bool()>& ready) {
        // The handle of an earlier case's main panel would meet `ready` at once,
        // before this program has loaded its own.
        panelHandle = -1;
        frontend_ = std::make_unique<QtFrontend>(runtime());
        frontend_->start();
        program_ = std::thread([this, port, unit] {
            runtime().adoptUiThread();
            result_ = Wrakl_v01_main({port, unit});
            ended_ = true;
        });
        ASSERT_TRUE(spinUntil([&] { return panelHandle > 0 && ready(); }));
        ASSERT_TRUE(spinUntil([&] { return window(panelHandle) != nullptr; }));
    }

    // What a test leaves open that "Koniec" would wait for (a search's progress).
    virtual void beforeExit() {}

    // "Koniec" pressed as the operator presses it, the program's end awaited, then
    // the frontend, the simulator and the folder go.
    void TearDown() override {
        if (program_.joinable()) {
            if (!ended_) {
                beforeExit();
                // Values a case left changed and not written would have "Koniec" ask first.
                for (int panel : runtime().loadedPanels()) runtime().revertEdits(panel);
                if (QPushButton* exit = panelHandle > 0 ? button(panelHandle, kMainExit) : nullptr)
                    QTest::mouseClick(exit, Qt::LeftButton);
                else if (panelHandle > 0)
                    runtime().operatorPress(panelHandle, kMainExit);
            }
            if (!spinUntil([&] { return ended_.load(); })) runtime().quitUserInterface();
            program_.join();
        }
        for (QTimer* timer : {boxes_, questions_})
            if (timer != nullptr) {
                timer->stop();
                delete timer;
            }
        // The program runs once per process: the next case in this process starts,
        // as a fresh one would, with no panel of this run still loaded.
        for (int panel : runtime().loadedPanels()) runtime().discardPanel(panel);
        panelHandle = -1;
        if (frontend_) {
            frontend_->syncNow();
            frontend_->shutdown();
        }
        frontend_.reset();
        if (sim_) sim_->stop();
        std::error_code ignored;
        if (!previousFolder_.empty()) std::filesystem::current_path(previousFolder_, ignored);
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }

    // A panel's window as last drawn from the model.
    PanelWindow* window(int panel) {
        if (!frontend_) return nullptr;
        frontend_->syncNow();
        return frontend_->window(panel);
    }
    template <class W = QWidget>
    W* widget(int panel, int control) {
        PanelWindow* w = window(panel);
        return w == nullptr ? nullptr : qobject_cast<W*>(w->controlWidget(control));
    }
    QPushButton* button(int panel, int control) { return widget<QPushButton>(panel, control); }
    // Clicks a button or toggle once it can be clicked.
    void click(int panel, int control) {
        ASSERT_TRUE(spinUntil([&] {
            QPushButton* b = button(panel, control);
            return b != nullptr && b->isEnabled();
        }));
        QTest::mouseClick(button(panel, control), Qt::LeftButton);
    }
    // Opens a panel by its main-panel button and waits until its window is up.
    void openFromMain(int control, const std::atomic<int>& handle) {
        click(panelHandle, control);
        ASSERT_TRUE(spinUntil([&] { return handle > 0 && window(handle) != nullptr; }));
        ASSERT_TRUE(spinUntil([&] { return window(handle)->isVisible(); }));
    }
    // Keys go to the active window, as on the operator's screen.
    void activate(int panel) {
        window(panel)->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window(panel)));
    }

    bool boxSaid(const std::string& text) const {
        return std::find(texts_.begin(), texts_.end(), text) != texts_.end();
    }
    // The frames of a code the simulated units received whole, with their payloads.
    size_t received(uint8_t code, std::vector<std::vector<uint8_t>>* payloads = nullptr) const {
        size_t n = 0;
        for (const auto& f : sim_->receivedFrames()) {
            if (f.outcome != sim::ReceiveOutcome::frame || f.code != code) continue;
            ++n;
            if (payloads) payloads->push_back(f.payload);
        }
        return n;
    }
    bool programEnded() const { return ended_.load(); }
    int programResult() const { return result_.load(); }

    std::unique_ptr<sim::Simulator> sim_;
    std::unique_ptr<QtFrontend> frontend_;
    std::vector<std::string> texts_;           // the message boxes' texts; Qt thread
    std::vector<std::string> writeQuestions_;  // the write questions answered; Qt thread
    QTimer* questions_ = nullptr;
    std::string dir_;

  private:
    QTimer* boxes_ = nullptr;
    std::thread program_;
    std::atomic<bool> ended_{false};  // written by the program's thread, read by the test
    std::atomic<int> result_{-1};
    std::filesystem::path previousFolder_;
};

}  // namespace wirak::test
