// The search panel, the conflict dialog and the DNP3 panel in the desktop
// program offscreen against a simulated radio line, driven through real widget
// events: a search aborted from its progress window, a unit chosen and
// connected, the conflict number refused as the click on the removal takes the
// focus from it, and the DNP3 record read and written.

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include "dnp3/dnp3_feature.h"
#include "dnp3/obsluga_CVI_DNP3.h"
#include "engine/codes.h"
#include "engine/flags.h"
#include "link/READER.h"
#include "search/search_feature.h"
#include "search/search_state.h"
#include "tests/support/desktop_on_sim.h"
#include "ui/conflict_panel.h"
#include "ui/dnp3_panel.h"
#include "ui/search_panel.h"

using namespace wirak;
using namespace wirak::test;
using namespace std::chrono_literals;

namespace {

class DesktopSearch : public DesktopOnSim {
  protected:
    void SetUp() override {
        makeFolders();
        sim::Options options;
        options.line = sim::LineKind::radio;
        options.units = {{.number = 5, .variant = 4, .name = "Okienko"},
                         {.number = 2, .variant = 4, .name = "Drzwi"}};
        startSimulator(options);
        closeMessageBoxes();
        startProgram(5, 5, [] {
            return runtime().getText(panelHandle, kMainName) == "Okienko" &&
                   !runtime().isDimmed(panelHandle, kMainEarthCurrent);
        });
    }

    // A search still running is aborted and the conflict dialog closed, as
    // the operator would before "Koniec".
    void beforeExit() override {
        for (int dialog : runtime().progressDialogs()) runtime().operatorAbortProgress(dialog);
        spinUntil([] { return runtime().progressDialogs().empty() && ReplyWaitMode == 0; });
        if (conflictPanel > 0) runtime().operatorClosePanel(conflictPanel);
        spinUntil([] { return conflictPanel < 0; });
    }
};

}  // namespace

TEST_F(DesktopSearch, ASearchAbortedFromItsWindowAndTheUnitChosenOnItsButton) {
    openFromMain(kMainSearch, searchPanel);
    click(searchPanel, kSearchRadio);
    ASSERT_TRUE(spinUntil([&] {
        const auto dialogs = runtime().progressDialogs();
        return !dialogs.empty() && frontend_->progressWindow(dialogs.back()) != nullptr &&
               adres_urzadzenia > 6;
    }));
    QDialog* progress = frontend_->progressWindow(runtime().progressDialogs().back());
    EXPECT_EQ(progress->windowTitle().toStdString(), "Proszę czekać trzy minuty");
    QPushButton* abort = nullptr;
    for (auto* b : progress->findChildren<QPushButton*>())
        if (b->text() == "Przerwij") abort = b;
    ASSERT_NE(abort, nullptr);
    QTest::mouseClick(abort, Qt::LeftButton);
    ASSERT_TRUE(
        spinUntil([] { return runtime().progressDialogs().empty() && ReplyWaitMode == 0; }));

    // The units on their buttons, the rest dimmed on the screen.
    ASSERT_TRUE(spinUntil([&] {
        return button(searchPanel, kSearchFirstUnit + 1)->text() == "Kelm nr 5.\nOkienko";
    }));
    EXPECT_EQ(button(searchPanel, kSearchFirstUnit)->text().toStdString(), "Kelm nr 2.\nDrzwi");
    EXPECT_FALSE(button(searchPanel, kSearchFirstUnit + 2)->isEnabled());
    click(searchPanel, kSearchFirstUnit);
    ASSERT_TRUE(spinUntil([&] { return button(searchPanel, kSearchFirstUnit)->isChecked(); }));
    click(searchPanel, kSearchClose);
    ASSERT_TRUE(spinUntil([] { return runtime().getText(panelHandle, kMainName) == "Drzwi"; }));
    EXPECT_EQ(runtime().getInt(panelHandle, kMainUnit), 2);
    EXPECT_EQ(searchPanel.load(), -1);
}

TEST_F(DesktopSearch, TheConflictNumberIsCheckedWhenTheClickOnTheRemovalTakesItsFocus) {
    openFromMain(kMainSearch, searchPanel);
    click(searchPanel, kSearchConflict);
    ASSERT_TRUE(spinUntil([&] { return conflictPanel > 0 && window(conflictPanel) != nullptr; }));
    ASSERT_TRUE(spinUntil([&] { return window(conflictPanel)->isVisible(); }));
    EXPECT_TRUE(window(conflictPanel)->isModal());
    activate(conflictPanel);
    auto* field = widget<QLineEdit>(conflictPanel, kConflictNumber);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(spinUntil([&] { return field->text() == "1"; }));
    // The operator clicks into the number and types over it.
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, "12a");
    click(conflictPanel, kConflictRemove);
    ASSERT_TRUE(spinUntil([&] { return boxSaid("Podany tekst nie jest liczbą !"); }));
    ASSERT_TRUE(spinUntil([&] { return field->text() == "12"; }));
    // The click came before the box: nothing starts.
    ASSERT_TRUE(runtime().waitUntilIdle(20s));
    EXPECT_EQ(received(kCmdAddressConflict), 0u);
    EXPECT_EQ(ReplyWaitMode.load(), 0u);
    click(conflictPanel, kConflictClose);
    ASSERT_TRUE(spinUntil([] { return conflictPanel < 0; }));
}

TEST_F(DesktopSearch, TheDnp3RecordIsReadAndWrittenFromItsPanel) {
    answerWriteQuestions();
    closeMessageBoxes();
    openFromMain(kMainDnp3, dnp3Panel);
    click(dnp3Panel, kDnpRead);
    ASSERT_TRUE(spinUntil([] { return runtime().getInt(dnp3Panel, kDnpWord3) == 2000; }));
    ASSERT_TRUE(spinUntil([&] {
        return widget<QAbstractSpinBox>(dnp3Panel, kDnpWord3)->text().toStdString() == "2000";
    }));

    activate(dnp3Panel);
    auto* byte1 = widget<QAbstractSpinBox>(dnp3Panel, kDnpByte1);
    QTest::mouseClick(byte1->findChild<QLineEdit*>(), Qt::LeftButton);
    QTest::keyClick(byte1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(byte1, "200");
    QTest::keyClick(byte1, Qt::Key_Tab);
    ASSERT_TRUE(spinUntil([] { return runtime().getInt(dnp3Panel, kDnpByte1) == 200; }));
    click(dnp3Panel, kDnpWrite);
    ASSERT_TRUE(spinUntil([&] { return received(kCmdWriteDnp3) == 1; }));
    // The unit keeps at most 15 there, and the panel shows it.
    ASSERT_TRUE(spinUntil([&] { return byte1->text() == "15"; }));
    EXPECT_EQ(sim_->withUnit(0, [](sim::UnitState& u) { return int(u.dnp3.DnpByte1); }), 15);
    // The write was asked about, and the value the unit kept otherwise is told after it.
    ASSERT_EQ(writeQuestions_.size(), 1u);
    EXPECT_NE(writeQuestions_[0].find("\nBajt 1 : 3 → 200"), std::string::npos)
        << writeQuestions_[0];
    EXPECT_TRUE(spinUntil([&] {
        return boxSaid(
            "Jednostka przyjęła inne wartości niż wysłane:\nBajt 1 : jednostka "
            "przyjęła 15 zamiast 200");
    }));
}
