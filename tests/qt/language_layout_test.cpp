// The program's panels drawn offscreen in each language: every caption, button,
// box, frame and ring item is measured against its widget (QFontMetrics), and
// none may be cut, nor lie outside its window. The panels are laid out for the
// Polish texts; the English ones are longer, and the widgets grow to fit them.
#include "platform/i18n.h"
#include "qt/panel_window.h"
#include "shell/Wrakl_v01.h"
#include "support/qt_events.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <gtest/gtest.h>

#include <string>

using namespace wirak;
using namespace wirak::test;

namespace {

int widest(const QWidget* w, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split('\n'))
        widest = std::max(widest, w->fontMetrics().horizontalAdvance(line));
    return widest;
}

// What the widget needs for its text to be read whole; 0 without text.
int neededWidth(const QWidget* w) {
    if (auto* b = qobject_cast<const QPushButton*>(w))
        return b->text().isEmpty() ? 0 : widest(b, b->text()) + 8;
    if (auto* c = qobject_cast<const QCheckBox*>(w))
        return c->text().isEmpty()
                   ? 0
                   : widest(c, c->text()) + c->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                         c->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title().isEmpty() ? 0 : widest(g, g->title()) + 12;
    if (auto* r = qobject_cast<const QComboBox*>(w)) {
        int needed = 0;
        for (int i = 0; i < r->count(); ++i)
            needed = std::max(needed, widest(r, r->itemText(i)) + 20);
        return needed;
    }
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text().isEmpty() ? 0 : widest(l, l->text());
    return 0;
}

QString textOf(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    if (auto* r = qobject_cast<const QComboBox*>(w)) return r->itemText(0);
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    return {};
}

class LanguageLayout : public ::testing::TestWithParam<Language> {};

TEST_P(LanguageLayout, NoTextOfAnyPanelIsCut) {
    ensureQtApplication();
    setLanguage(GetParam());
    registerProgramPanels({});
    QtFrontend frontend(runtime());
    frontend.start();
    std::string cut;
    int measured = 0;
    for (const PanelDef& def : runtime().registeredPanels()) {
        const int panel = runtime().loadPanel(def.name);
        ASSERT_GE(panel, 0) << def.name;
        runtime().showPanel(panel);
        frontend.syncNow();
        PanelWindow* window = frontend.window(panel);
        ASSERT_NE(window, nullptr) << def.name;
        // The controls stand on the panel's page, inside the window's scroll area.
        const QWidget* page = window->page();
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (w->parentWidget() != page) continue;  // the parts of a control
            const int needed = neededWidth(w);
            if (needed == 0) continue;
            ++measured;
            const std::string where = def.name + ": \"" + textOf(w).toStdString() + "\"";
            if (w->width() < needed)
                cut += where + " needs " + std::to_string(needed) + " px, has " +
                       std::to_string(w->width()) + "\n";
            if (w->x() + needed > page->width()) cut += where + " runs past the page's edge\n";
        }
        runtime().discardPanel(panel);
        frontend.syncNow();
    }
    EXPECT_GT(measured, 300);
    EXPECT_EQ(cut, "") << cut;
}

// What a panel's texts need that is not there: one line per text cut.
std::string cutTexts(PanelWindow* window) {
    const QWidget* page = window->page();
    std::string cut;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (w->parentWidget() != page) continue;
        const int needed = neededWidth(w);
        if (needed == 0) continue;
        if (w->width() < needed || w->x() + needed > page->width())
            cut += "\"" + textOf(w).toStdString() + "\" needs " + std::to_string(needed) +
                   " px at " + std::to_string(w->x()) + ", has " + std::to_string(w->width()) +
                   " in " + std::to_string(page->width()) + "\n";
    }
    return cut;
}

// A panel laid out as tight as its Polish texts allow, as a panel of a later
// feature may be: the English texts are longer, and nothing of them is cut.
TEST(LanguageLayoutTight, APanelLaidOutForItsPolishGrowsForItsEnglish) {
    ensureQtApplication();
    QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    auto fits = [&](const char* polish, int padding) {
        return metrics.horizontalAdvance(QString::fromUtf8(polish)) + padding;
    };
    PanelDef def{.name = "tight", .title = "Pomiary", .width = 0, .height = 200};
    const int button = fits("Pomiary", 12);
    const int frame = fits("Rozłącznik", 20);
    const int toggle = fits("Sygnalizacja", 12);
    const int ring = fits("Lokalne", 28);
    def.controls.push_back({.id = 1,
                            .name = "button",
                            .kind = ControlKind::Button,
                            .label = "Pomiary",
                            .rect = {10, 10, button, 28}});
    def.controls.push_back({.id = 2,
                            .name = "frame",
                            .kind = ControlKind::Decoration,
                            .label = "Rozłącznik",
                            .rect = {10, 50, frame, 40}});
    def.controls.push_back({.id = 3,
                            .name = "toggle",
                            .kind = ControlKind::Toggle,
                            .label = "Sygnalizacja",
                            .rect = {10, 120, toggle, 26},
                            .onText = "Sygnalizacja",
                            .offText = "Sygnalizacja"});
    def.controls.push_back({.id = 4,
                            .name = "ring",
                            .kind = ControlKind::Ring,
                            .label = "Sterowanie",
                            .rect = {10, 170, ring, 24},
                            .items = {{"Lokalne", 0}, {"Zdalne", 1}}});
    def.width = 10 + std::max({button, frame, toggle, ring}) + 10;
    for (Language language : {Language::Polish, Language::English}) {
        setLanguage(language);
        Runtime rt;
        QtFrontend frontend(rt);
        frontend.start();
        const int panel = rt.loadPanel(def);
        ASSERT_GE(panel, 0);
        rt.showPanel(panel);
        frontend.syncNow();
        PanelWindow* window = frontend.window(panel);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(cutTexts(window), "") << languageCode(language);
        // The Polish keeps its layout: no control grew.
        for (const ControlDef& c : def.controls) {
            const int width = window->controlWidget(c.id)->width();
            if (language == Language::Polish) {
                EXPECT_EQ(width, c.rect.width) << c.name;
            }
        }
    }
}

// Qt's own buttons and dialogs (the question's Yes and No) speak the language the
// program was started in. Each case is a process of its own: the application
// takes its translator when it starts.
TEST(QtOwnTexts, AreEnglishInEnglish) {
    setLanguage(Language::English);
    ensureQtApplication();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Yes");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

TEST(QtOwnTexts, ArePolishInPolish) {
    setLanguage(Language::Polish);
    ensureQtApplication();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Tak");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Anuluj");
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageLayout,
                         ::testing::Values(Language::Polish, Language::English),
                         [](const auto& info) {
                             return std::string(info.param == Language::Polish ? "Polish"
                                                                               : "English");
                         });

}  // namespace
