// The desktop program offscreen against a simulated unit, driven through its
// widgets as the operator's hand drives them: a settings file saved and loaded
// through the file dialogs, and the service record read and written on the
// service panel.

#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/codes.h"
#include "qt/control_views.h"
#include "qt/led_widget.h"
#include "settings/service_settings.h"
#include "settings/settings_feature.h"
#include "tests/support/desktop_on_sim.h"
#include "ui/service_panel.h"

using namespace wirak;
using namespace wirak::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Types a whole number into a spin box and confirms it with Enter.
void typeNumber(QDoubleSpinBox* spin, const QString& number) {
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, number);
    QTest::keyClick(spin, Qt::Key_Return);
}

class DesktopSettings : public DesktopOnSim {
  protected:
    void SetUp() override {
        makeFolders("files");  // the dialogs start in the current folder
        sim::Options options;
        options.units = {{.number = 5, .variant = 4, .name = "Slup12"}};
        startSimulator(options);
        startProgram(5, 5, [&] {
            main_ = window(panelHandle);
            return main_ != nullptr && main_->isVisible() &&
                   mainWidget<QLineEdit>(kMainName)->text() == "Slup12" &&
                   mainWidget<QDoubleSpinBox>(kMainEarthCurrent)->isEnabled();
        });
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
    ASSERT_TRUE(
        spinUntil([&] { return runtime().getValue(panelHandle, kMainEarthCurrent) == 77; }));
    answerWhenShown<QFileDialog>([](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Odczyt Nastawienia - Wirak");
        auto* name = d->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->clear();
        QTest::keyClicks(name, "Slup12.nst");
        QTest::keyClick(name, Qt::Key_Return);
    });
    // The changed value is not written: the load asks first, and "Tak" drops it.
    answerWhenShown<QMessageBox>([](QMessageBox* question) {
        EXPECT_EQ(question->windowTitle(), "Niezapisane zmiany");
        QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
        answerWhenShown<QMessageBox>([](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), "Komunikat");
            EXPECT_EQ(box->text(), " Odczyt danych z pliku - poprawny");
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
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
    ASSERT_TRUE(
        spinUntil([&] { return runtime().getValue(servicePanel, kServiceUnitNumber) == 7; }));
    // A new number is asked about first, whatever the question is set to.
    std::string question;
    answerWhenShown<QMessageBox>([&](QMessageBox* box) {
        question = box->text().toStdString();
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    click(serviceWidget<QPushButton>(kServiceWrite));
    ASSERT_TRUE(spinUntil([&] { return !question.empty(); }));
    EXPECT_NE(question.find("Numer Wiraka : 5 → 7"), std::string::npos) << question;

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

// A setting edited shows the mark (bold, in a coloured frame) until "Cofnij
// zmiany" puts the unit's value back; edited again and written (the question
// answered with a click), the unit's answer takes the mark off. "Koniec" with a value changed asks,
// and "Nie" keeps the program running.
TEST_F(DesktopSettings, AnEditedSettingIsMarkedUntilUndoneOrWritten) {
    auto* earth = mainWidget<QDoubleSpinBox>(kMainEarthCurrent);
    auto* undo = mainWidget<QPushButton>(kMainUndoEdits);
    auto frame = [&] { return main_->findChild<QWidget*>("earthCurrentEditedFrame"); };
    auto marked = [&] {
        frontend_->syncNow();
        return earth->font().bold() && frame() != nullptr && frame()->isVisible();
    };
    auto unmarked = [&] {
        frontend_->syncNow();
        return !earth->font().bold() && (frame() == nullptr || !frame()->isVisible());
    };
    const double unitsValue = earth->value();
    ASSERT_TRUE(unmarked());
    EXPECT_FALSE(undo->isEnabled());

    typeNumber(earth, "77");
    ASSERT_TRUE(spinUntil(marked));
    EXPECT_TRUE(frame()->styleSheet().contains(kEditedFrameColour.name()));
    EXPECT_TRUE(frame()->geometry().contains(earth->geometry()));
    EXPECT_TRUE(
        mainWidget<QLabel>(kMainSettingsSource)->text().endsWith(", niezapisane zmiany: 1"));
    ASSERT_TRUE(spinUntil([&] { return undo->isEnabled(); }));

    click(undo);
    ASSERT_TRUE(spinUntil(unmarked));
    EXPECT_EQ(earth->value(), unitsValue);
    EXPECT_TRUE(spinUntil([&] { return !undo->isEnabled(); }));

    typeNumber(earth, "77");
    ASSERT_TRUE(spinUntil(marked));
    // "Koniec" asks; "Nie" keeps the value and the program.
    bool asked = false;
    answerWhenShown<QMessageBox>([&asked](QMessageBox* question) {
        EXPECT_EQ(question->windowTitle(), "Niezapisane zmiany");
        asked = true;
        QTest::mouseClick(question->button(QMessageBox::No), Qt::LeftButton);
    });
    click(mainWidget<QPushButton>(kMainExit));
    ASSERT_TRUE(spinUntil([&] { return asked && runtime().waitUntilIdle(10ms); }));
    EXPECT_TRUE(marked());
    EXPECT_FALSE(programEnded());

    // The write asks first; a click on "Tak" sends it, and the unit's answer takes
    // the mark off.
    std::string question;
    answerWhenShown<QMessageBox>([&question](QMessageBox* box) {
        EXPECT_EQ(box->windowTitle(), "Zapis do Wiraka");
        question = box->text().toStdString();
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    click(mainWidget<QPushButton>(kMainWriteBank1));
    ASSERT_TRUE(spinUntil([&] {
        const auto written = sim_->lastSettingsWritten(0);
        return written.has_value() && written->settings.earth_current == 77.0f;
    }));
    EXPECT_NE(question.find("→ 77.0 A"), std::string::npos) << question;
    EXPECT_TRUE(spinUntil(unmarked));
    EXPECT_EQ(earth->value(), 77.0);
}

TEST_F(DesktopSettings, TheBankWriteAsksFirstAndNieSendsNothing) {
    auto writes = [&] {
        size_t n = 0;
        for (const auto& f : sim_->receivedFrames())
            n += f.outcome == sim::ReceiveOutcome::frame && f.code == kCmdWriteSettings;
        return n;
    };
    typeNumber(mainWidget<QDoubleSpinBox>(kMainOvercurrent), "250");
    ASSERT_TRUE(
        spinUntil([&] { return runtime().getValue(panelHandle, kMainOvercurrent) == 250; }));

    // "Nie": the question goes and nothing reaches the unit.
    std::string title, question;
    answerWhenShown<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle().toStdString();
        question = box->text().toStdString();
        QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    });
    click(mainWidget<QPushButton>(kMainWriteBank1));
    ASSERT_TRUE(spinUntil([&] { return !question.empty(); }));
    EXPECT_EQ(title, "Zapis do Wiraka");
    EXPECT_EQ(question,
              "Zapisać do jednostki 5 (Slup12)?\n"
              "Prąd I> : 120.0 A → 250.0 A\n"
              "Stan rozłącznika ts : 0.06 s → 0.1 s (zapis z rozdzielczością 0.1 s)");
    const size_t polls = sim_->receivedFrames().size();
    ASSERT_TRUE(spinUntil([&] { return sim_->receivedFrames().size() >= polls + 3; }));
    EXPECT_EQ(writes(), 0u);
    EXPECT_EQ(mainWidget<QDoubleSpinBox>(kMainOvercurrent)->value(), 250.0) << "left as it is";

    // "Tak": the write goes.
    question.clear();
    answerWhenShown<QMessageBox>([&](QMessageBox* box) {
        question = box->text().toStdString();
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    click(mainWidget<QPushButton>(kMainWriteBank1));
    ASSERT_TRUE(spinUntil([&] { return writes() == 1; }));
    EXPECT_NE(question.find("Prąd I> : 120.0 A → 250.0 A"), std::string::npos) << question;
    EXPECT_TRUE(spinUntil([&] {
        return sim_->withUnit(0,
                              [](sim::UnitState& u) { return u.banks[0].overcurrent == 250.0f; });
    }));
}
