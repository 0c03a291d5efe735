#pragma once
// For tests of the Qt frontend: one application, offscreen, and the Qt event loop
// run while a test waits, because drawing and popups live there.

#include <QApplication>
#include <QDialog>

#include <gtest/gtest.h>
#include <QTimer>

#include <chrono>
#include <functional>
#include <thread>

#include "qt/qt_frontend.h"

namespace wirak::test {

// One application for the whole test program, offscreen unless the environment
// chooses a platform.
inline void ensureQtApplication() {
    if (QApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "wirak-test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    setUpApplication();
}

// Runs the Qt event loop until the condition holds; false after the deadline
// (long enough for a search on the simulated radio line).
inline bool spinUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds deadline = std::chrono::seconds(120)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Answers the next modal dialog of type T as soon as it shows (a dialog runs its
// own event loop, so the answer comes from a timer).
template <typename T>
void answerWhenShown(std::function<void(T*)> answer) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start(10);
}

// Goes on from a panel printout's preview to the print dialog, as its
// "Drukuj..." button does.
inline void passPrintPreview() {
    answerWhenShown<QDialog>([](QDialog* preview) {
        EXPECT_EQ(preview->objectName(), "printPreview");
        preview->accept();
    });
}

}  // namespace wirak::test
