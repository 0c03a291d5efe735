// The desktop program offscreen against a simulated unit, driven through its
// widgets as the operator's hand drives them: a settings file saved and loaded
// through the file dialogs, and the service record read and written on the
// service panel.

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "app/Wrakl_v01.h"
#include "app/runtime/ui_runtime.h"
#include "qt/led_widget.h"
#include "qt/panel_window.h"
#include "qt/qt_frontend.h"
#include "settings/service_settings.h"
#include "sim/simulator.h"
#include "ui/main_panel.h"
#include "ui/service_panel.h"

using namespace wirak;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

void ensureApplication() {
    if (QApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_qt_settings";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    setUpApplication();
}

// Runs the Qt event loop until the condition holds; false after the deadline.
bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 40s) {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Answers the next modal dialog of type T as soon as it shows (a dialog runs
// its own event loop, so the answer comes from a timer).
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

// Types a whole number into a spin box and confirms it with Enter.
void typeNumber(QDoubleSpinBox* spin, const QString& number) {
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, number);
    QTest::keyClick(spin, Qt::Key_Return);
}

class DesktopSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureApplication();
        char pattern[] = "/tmp/wirak-qt-program-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ + "/run");
        fs::create_directories(dir_ + "/files");
        ::setenv("WIRAK_PORT_DIR", dir_.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
        previousFolder_ = fs::current_path();
        fs::current_path(dir_ + "/files");  // the dialogs start in the current folder

        sim::Options options;
        options.units = {{.number = 5, .variant = 4, .name = "Slup12"}};
        sim_ = std::make_unique<sim::Simulator>(options);
        std::string error;
        ASSERT_TRUE(sim_->start(&error)) << error;
        ASSERT_TRUE(sim_->linkPort(5, dir_, &error)) << error;

        frontend_ = std::make_unique<QtFrontend>(ui());
        frontend_->start();
        program_ = std::thread([this] {
            Wrakl_v01_main({5, 5});
            ended_ = true;
        });
        ASSERT_TRUE(spinUntil([&] {
            main_ = panelHandle > 0 ? frontend_->window(panelHandle) : nullptr;
            return main_ != nullptr && main_->isVisible() &&
                   mainWidget<QLineEdit>(kMainName)->text() == "Slup12" &&
                   mainWidget<QDoubleSpinBox>(kMainEarthCurrent)->isEnabled();
        }));
    }

    void TearDown() override {
        if (program_.joinable()) {
            // "Koniec" closes the port and ends the program.
            if (main_ != nullptr) click(mainWidget<QPushButton>(kMainExit));
            if (!spinUntil([&] { return ended_.load(); }, 20s)) ui().quitUserInterface();
            program_.join();
        }
        frontend_.reset();
        if (sim_) sim_->stop();
        fs::current_path(previousFolder_);
        fs::remove_all(dir_);
    }

    template <typename T>
    T* mainWidget(int control) {
        return dynamic_cast<T*>(main_->controlWidget(control));
    }
    template <typename T>
    T* serviceWidget(int control) {
        PanelWindow* w = frontend_->window(servicePanel);
        return w ? dynamic_cast<T*>(w->controlWidget(control)) : nullptr;
    }
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

    std::string dir_;
    fs::path previousFolder_;
    std::unique_ptr<sim::Simulator> sim_;
    std::unique_ptr<QtFrontend> frontend_;
    std::thread program_;
    std::atomic<bool> ended_{false};  // set by the program's thread when it has ended
    PanelWindow* main_ = nullptr;
};

}  // namespace

TEST_F(DesktopSettings, ASettingsFileIsSavedAndLoadedThroughTheDialogs) {
    const double shown = mainWidget<QDoubleSpinBox>(kMainEarthCurrent)->value();
    const std::string saved = dir_ + "/files/Slup12.nst";

    // Save: the dialog proposes the unit's name in the current folder; Enter takes it.
    answerWhenShown<QFileDialog>([](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Zapis Nast. - Wrakl");
        auto* name = d->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), "Slup12.nst");
        QTest::keyClick(name, Qt::Key_Return);
    });
    click(mainWidget<QPushButton>(kMainSaveFile));
    ASSERT_TRUE(spinUntil([&] { return fs::exists(saved) && fs::file_size(saved) == 500; }));

    // The operator changes a value, then loads the file back.
    typeNumber(mainWidget<QDoubleSpinBox>(kMainEarthCurrent), "77");
    ASSERT_TRUE(spinUntil([&] { return ui().getValue(panelHandle, kMainEarthCurrent) == 77; }));
    answerWhenShown<QFileDialog>([](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Odczyt Nastawienia - Wirak");
        auto* name = d->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->clear();
        QTest::keyClicks(name, "Slup12.nst");
        QTest::keyClick(name, Qt::Key_Return);
    });
    answerWhenShown<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->windowTitle(), "Komunikat");
        EXPECT_EQ(box->text(), " Odczyt danych z pliku - poprawny");
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    click(mainWidget<QPushButton>(kMainLoadFile));
    ASSERT_TRUE(spinUntil([&] { return mainWidget<LedWidget>(kMainFileLed)->isOn(); }));
    ASSERT_TRUE(spinUntil([&] {
        return mainWidget<QDoubleSpinBox>(kMainEarthCurrent)->value() == shown &&
               mainWidget<QLabel>(kMainSettingsSource)->text() == "Nastawy: plik Slup12.nst";
    }));
}

TEST_F(DesktopSettings, TheServicePanelReadsTheRecordAndWritesItWithANewUnitNumber) {
    sim_->withUnit(0, [](sim::UnitState& u) {
        u.service.block_current = 600.0f;
        u.service.unit_number = 5;
        return 0;
    });
    click(mainWidget<QPushButton>(kMainService));
    ASSERT_TRUE(spinUntil([&] {
        auto* block = serviceWidget<QDoubleSpinBox>(kServiceBlockCurrent);
        return block != nullptr && block->isVisible() && block->isEnabled() &&
               block->value() == 600.0;
    }));
    EXPECT_EQ(serviceWidget<QDoubleSpinBox>(kServiceUnitNumber)->value(), 5);

    typeNumber(serviceWidget<QDoubleSpinBox>(kServiceBlockCurrent), "650");
    typeNumber(serviceWidget<QDoubleSpinBox>(kServiceUnitNumber), "7");
    ASSERT_TRUE(spinUntil([&] { return ui().getValue(servicePanel, kServiceUnitNumber) == 7; }));
    click(serviceWidget<QPushButton>(kServiceWrite));

    ASSERT_TRUE(spinUntil([&] {
        return sim_->withUnit(0, [](sim::UnitState& u) {
            return u.number == 7 && u.service.block_current == 650.0f;
        });
    }));
    // The main panel follows the unit to its new number.
    EXPECT_TRUE(spinUntil([&] { return mainWidget<QDoubleSpinBox>(kMainUnit)->value() == 7; }));
    EXPECT_TRUE(spinUntil([&] {
        return serviceWidget<QDoubleSpinBox>(kServiceBlockCurrent)->isEnabled() &&
               serviceWidget<QDoubleSpinBox>(kServiceUnitNumber)->value() == 7;
    }));

    click(serviceWidget<QPushButton>(kServiceClose));
    EXPECT_TRUE(spinUntil([&] { return !frontend_->window(servicePanel)->isVisible(); }));
}
