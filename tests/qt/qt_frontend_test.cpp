// The Qt frontend offscreen: every control kind drawn from the gallery panel,
// the operator's hand going back to the run-time, cursors dragged with the
// mouse, and every popup kind asked from a program thread.

#include "qt/qt_frontend.h"
#include "platform/preferences.h"
#include "qt/gallery_panel.h"
#include "qt/graph_view.h"
#include "qt/led_widget.h"
#include "qt/panel_window.h"
#include "qt/remembered_places.h"
#include "runtime/runtime_fixture.h"
#include "settings/settings_printout.h"
#include "support/qt_events.h"

#include <qcustomplot.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <future>

using namespace wirak;
using namespace wirak::testing;
using namespace wirak::test;
using namespace std::chrono_literals;

namespace {

// The text of a PDF file, as poppler's pdftotext reads it (the set-up installs it).
std::string pdfText(const std::string& pdf) {
    std::string text;
    if (FILE* p = ::popen(("pdftotext '" + pdf + "' -").c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
        ::pclose(p);
    }
    return text;
}

class QtFrontendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureQtApplication();
        frontend_ = std::make_unique<QtFrontend>(rt_);
        frontend_->start();
        panel_ = rt_.loadPanel(galleryPanel(seen_.recorder()));
        fillGallery(rt_, panel_);
        rt_.showPanel(panel_);
        frontend_->syncNow();
        window_ = frontend_->window(panel_);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        loop_.reset();
        frontend_.reset();
    }
    template <typename T>
    T* widget(int control) {
        return dynamic_cast<T*>(window_->controlWidget(control));
    }
    GraphView* graph() { return static_cast<GraphView*>(window_->view(kGalleryGraph)); }
    void startLoop() { loop_ = std::make_unique<UiLoop>(rt_); }

    Runtime rt_;
    Deliveries seen_;
    std::unique_ptr<QtFrontend> frontend_;
    std::unique_ptr<UiLoop> loop_;
    int panel_ = 0;
    PanelWindow* window_ = nullptr;
};

}  // namespace

TEST_F(QtFrontendTest, EveryControlKindIsDrawnWithItsNaturalWidget) {
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(window_->windowTitle(), "Wirak – galeria kontrolek");
    EXPECT_EQ(widget<QDoubleSpinBox>(kGalleryPort)->value(), 3);
    EXPECT_EQ(widget<QDoubleSpinBox>(kGalleryCurrent)->decimals(), 2);
    EXPECT_TRUE(widget<QDoubleSpinBox>(kGalleryQuality)->isReadOnly());
    EXPECT_EQ(widget<QComboBox>(kGalleryBank)->currentText(), "Bank 1");
    EXPECT_EQ(widget<QLineEdit>(kGallerySwitch)->text(), "Zamknięty");  // an indicator ring
    EXPECT_EQ(widget<QLineEdit>(kGalleryName)->maxLength(), 10);
    EXPECT_EQ(widget<QPushButton>(kGalleryReading)->text(), "Włączony");
    EXPECT_TRUE(widget<QPushButton>(kGalleryReading)->isChecked());
    EXPECT_EQ(widget<QCheckBox>(kGalleryClear)->text(), "Zeruj rejestr zdarzeń");
    EXPECT_TRUE(widget<QPlainTextEdit>(kGalleryNotes)->toPlainText().startsWith("Nastawy"));
    EXPECT_EQ(widget<QLabel>(kGalleryMessage)->text(), "Błąd RS232 – brak odpowiedzi");
    EXPECT_EQ(widget<QGroupBox>(kGalleryFrameLink)->title(), "Łączność");
    EXPECT_FALSE(widget<QPushButton>(kGalleryRead)->isEnabled());  // dimmed
    auto* led = widget<LedWidget>(kGalleryError);
    EXPECT_TRUE(led->isOn());
    EXPECT_EQ(led->shownColour(), QColor(0xE0, 0x20, 0x20));
    EXPECT_EQ(window_->controlWidget(kGalleryTimer), nullptr);  // a timer has no widget

    auto* list = widget<QAbstractItemView>(kGalleryEvents);
    QAbstractItemModel* rows = list->model();
    ASSERT_EQ(rows->rowCount(), 12);
    // Rows of one fixed height, placed by arithmetic: a long list stays fluid.
    auto* table = qobject_cast<QTableView*>(list);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_EQ(rows->data(rows->index(0, 0)).toString(), " 05-11-12 14:30:00 ");
    EXPECT_EQ(rows->data(rows->index(0, 0), Qt::ForegroundRole).value<QColor>(),
              QColor(0xFF, 0xFF, 0x00));
    EXPECT_EQ(rows->data(rows->index(7, 0), Qt::ForegroundRole).value<QColor>(),
              QColor(0xFF, 0x00, 0x00));
    EXPECT_EQ(list->currentIndex().row(), 11);

    QCustomPlot* plot = graph()->plot();
    EXPECT_EQ(graph()->shownPlots(), rt_.plotCount(panel_, kGalleryGraph));
    EXPECT_TRUE(plot->yAxis2->visible());
    EXPECT_DOUBLE_EQ(plot->yAxis->range().lower, -10);
    EXPECT_DOUBLE_EQ(plot->yAxis2->range().upper, 6);
}

TEST_F(QtFrontendTest, ChangesFromProgramThreadsAreDrawnByTheRedrawTimer) {
    std::thread program([&] {
        for (int i = 1; i <= 500; ++i) {
            rt_.setValue(panel_, kGalleryPort, i);
            rt_.appendListItem(panel_, kGalleryEvents,
                               "\x1b"
                               "fgFF0000 nowy",
                               i);
        }
        rt_.setDimmed(panel_, kGalleryWrite, true);
        rt_.setLabel(panel_, kGalleryClose, "Koniec");
        rt_.setTextColour(panel_, kGalleryQuality, 0xFFFF00);
        rt_.setVisible(panel_, kGalleryNotes, false);
        rt_.setRingIndex(panel_, kGalleryBank, 1);
        rt_.setOnOffText(panel_, kGalleryReading, "Tak", "Nie");
        rt_.setValue(panel_, kGalleryReading, 0);
        std::vector<float> y = {1, 2, 3};
        rt_.plotY(panel_, kGalleryGraph, std::span<const float>(y), 0x00FF00);
    });
    program.join();
    // No syncNow(): told that marks are pending, the frontend brings the panel up to date.
    ASSERT_TRUE(spinUntil([&] { return widget<QDoubleSpinBox>(kGalleryPort)->value() == 500; }));
    ASSERT_TRUE(spinUntil(
        [&] { return widget<QAbstractItemView>(kGalleryEvents)->model()->rowCount() == 512; }));
    EXPECT_FALSE(widget<QPushButton>(kGalleryWrite)->isEnabled());
    EXPECT_EQ(widget<QPushButton>(kGalleryClose)->text(), "Koniec");
    EXPECT_EQ(widget<QWidget>(kGalleryQuality)->palette().color(QPalette::Text),
              QColor(0xFF, 0xFF, 0x00));
    EXPECT_FALSE(widget<QWidget>(kGalleryNotes)->isVisible());
    EXPECT_EQ(widget<QComboBox>(kGalleryBank)->currentText(), "Bank 2");
    EXPECT_EQ(widget<QPushButton>(kGalleryReading)->text(), "Nie");
    EXPECT_EQ(graph()->shownPlots(), rt_.plotCount(panel_, kGalleryGraph));

    rt_.deletePlot(panel_, kGalleryGraph, kAllPlots);
    rt_.clearList(panel_, kGalleryEvents);
    ASSERT_TRUE(spinUntil([&] { return graph()->shownPlots() == 0; }));
    ASSERT_TRUE(spinUntil(
        [&] { return widget<QAbstractItemView>(kGalleryEvents)->model()->rowCount() == 0; }));

    rt_.discardPanel(panel_);
    ASSERT_TRUE(spinUntil([&] { return frontend_->window(panel_) == nullptr; }));
}

TEST_F(QtFrontendTest, NothingIsArmedWhileNothingChangesAndAChangeIsDrawnOnItsOwn) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(spinUntil([&] { return !frontend_->redrawArmed(); }));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(frontend_->redrawArmed());  // an idle program leaves the Qt thread asleep

    std::thread program([&] {
        for (int i = 0; i < 200; ++i) rt_.setValue(panel_, kGalleryPort, i);
    });
    program.join();
    // Told of the marks, the frontend draws them without a tick of its own.
    ASSERT_TRUE(spinUntil([&] { return widget<QDoubleSpinBox>(kGalleryPort)->value() == 199; }));
    EXPECT_FALSE(frontend_->redrawArmed());
}

TEST_F(QtFrontendTest, TheOperatorsHandReachesCallbacksOnTheUserInterfaceThread) {
    startLoop();
    widget<QDoubleSpinBox>(kGalleryPort)->setValue(5000);  // the spin box keeps to 999
    widget<QPushButton>(kGalleryWrite)->click();
    emit widget<QComboBox>(kGalleryBank)->activated(1);
    widget<QCheckBox>(kGalleryClear)->click();
    QLineEdit* name = widget<QLineEdit>(kGalleryName);
    name->setText("Łączność7");
    name->setModified(true);
    emit name->editingFinished();
    QTest::mouseClick(
        widget<QAbstractItemView>(kGalleryEvents)->viewport(), Qt::RightButton, {},
        widget<QAbstractItemView>(kGalleryEvents)
            ->visualRect(widget<QAbstractItemView>(kGalleryEvents)->model()->index(3, 0))
            .center());
    QTest::keyClick(widget<QAbstractItemView>(kGalleryEvents), Qt::Key_Return);

    ASSERT_TRUE(
        eventually([&] { return seen_.of(kGalleryEvents, UiEvent::KeyPress).size() == 1; }));
    ASSERT_TRUE(rt_.waitUntilIdle(20s));
    EXPECT_EQ(rt_.getInt(panel_, kGalleryPort), 999);
    EXPECT_EQ(seen_.of(kGalleryPort, UiEvent::Commit).size(), 1u);
    EXPECT_EQ(seen_.of(kGalleryWrite, UiEvent::Commit).size(), 1u);
    EXPECT_EQ(rt_.getInt(panel_, kGalleryBank), 2);
    EXPECT_EQ(rt_.getInt(panel_, kGalleryClear), 1);
    EXPECT_EQ(rt_.getText(panel_, kGalleryName), "Łączność7");
    std::vector<Delivery> right = seen_.of(kGalleryEvents, UiEvent::RightClick);
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(right[0].data1, 3);
    EXPECT_EQ(rt_.listIndex(panel_, kGalleryEvents), 3);
    EXPECT_EQ(seen_.of(kGalleryEvents, UiEvent::KeyPress)[0].data1, kKeyEnter);
    for (const Delivery& d : seen_.all()) EXPECT_EQ(d.thread, loop_->id());

    // A dimmed control ignores the operator.
    rt_.setDimmed(panel_, kGalleryWrite, true);
    frontend_->syncNow();
    widget<QPushButton>(kGalleryWrite)->click();
    ASSERT_TRUE(rt_.waitUntilIdle(20s));
    EXPECT_EQ(seen_.of(kGalleryWrite, UiEvent::Commit).size(), 1u);
}

TEST_F(QtFrontendTest, DraggingACursorCommitsTheSampleUnderIt) {
    startLoop();
    QCustomPlot* plot = graph()->plot();
    plot->replot();
    int imaxPlot = 0, sample = -1;
    rt_.getCursorSample(panel_, kGalleryGraph, 1, &imaxPlot, &sample);
    ASSERT_EQ(sample, 40);
    std::optional<GraphState> g = rt_.graphSnapshot(panel_, kGalleryGraph);
    const Plot* imax = findPlot(*g, imaxPlot);
    QPoint from = graph()->pixelOf(40, imax->y[40], YAxis::Left).toPoint();
    QPoint to = graph()->pixelOf(60, imax->y[60] + 40, YAxis::Left).toPoint();  // off the trace
    QTest::mousePress(plot, Qt::LeftButton, {}, from);
    QTest::mouseMove(plot, to);
    QTest::mouseRelease(plot, Qt::LeftButton, {}, to);

    ASSERT_TRUE(eventually([&] { return !seen_.of(kGalleryGraph, UiEvent::Commit).empty(); }));
    std::vector<Delivery> commits = seen_.of(kGalleryGraph, UiEvent::Commit);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].data1, 1);   // the cursor
    EXPECT_EQ(commits[0].data2, 60);  // its new sample, on the plot it sits on
    int onPlot = 0;
    rt_.getCursorSample(panel_, kGalleryGraph, 1, &onPlot, &sample);
    EXPECT_EQ(onPlot, imaxPlot);
    EXPECT_EQ(sample, 60);
    EXPECT_FALSE(seen_.of(kGalleryGraph, UiEvent::ValueChanged).empty());  // while dragging
}

namespace {

// One notch of the wheel (up zooms in) at a pixel of the plot, with modifiers.
void wheelAt(QWidget* w, QPointF pos, int notches, Qt::KeyboardModifiers modifiers = {}) {
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                  modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

std::pair<double, double> rangeOf(QCPAxis* axis) {
    return {axis->range().lower, axis->range().upper};
}

}  // namespace

TEST_F(QtFrontendTest, TheWheelZoomsADragPansAndADoubleClickGoesBackToTheProgramsRanges) {
    QCustomPlot* plot = graph()->plot();
    plot->replot();
    const std::pair<double, double> wholeX{0, 100}, wholeLeft{-10, 350};
    ASSERT_EQ(rangeOf(plot->xAxis), wholeX);

    // Zoomed about the pointer: the point under it stays where it is.
    QPointF at = graph()->pixelOf(30, 100, YAxis::Left);
    wheelAt(plot, at, 2);
    EXPECT_LT(plot->xAxis->range().size(), 80);
    EXPECT_LT(plot->yAxis->range().size(), 300);
    EXPECT_NEAR(plot->xAxis->pixelToCoord(at.x()), 30, 0.5);
    EXPECT_NEAR(plot->yAxis->pixelToCoord(at.y()), 100, 1);
    // With Ctrl only the time axis zooms.
    const auto left = rangeOf(plot->yAxis);
    const double xSize = plot->xAxis->range().size();
    wheelAt(plot, at, 1, Qt::ControlModifier);
    EXPECT_LT(plot->xAxis->range().size(), xSize);
    EXPECT_EQ(rangeOf(plot->yAxis), left);

    // The operator's view holds while the program draws, and a range the
    // program sets anew takes its axis back.
    const auto zoomedX = rangeOf(plot->xAxis);
    rt_.plotPoint(panel_, kGalleryGraph, 50, 50, 0x00FF00);
    rt_.setAxisRange(panel_, kGalleryGraph, Axis::Right, true, -1, 8);
    frontend_->syncNow();
    EXPECT_EQ(rangeOf(plot->xAxis), zoomedX);
    EXPECT_EQ(rangeOf(plot->yAxis), left);
    EXPECT_EQ(rangeOf(plot->yAxis2), std::make_pair(-1.0, 8.0));

    // A drag with Ctrl pans: the point grabbed follows the pointer.
    plot->replot();
    QPoint from = graph()->pixelOf(40, 100, YAxis::Left).toPoint();
    QPoint to = from + QPoint(60, 0);
    QTest::mousePress(plot, Qt::LeftButton, Qt::ControlModifier, from);
    QTest::mouseMove(plot, to);
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::ControlModifier, to);
    EXPECT_NEAR(plot->xAxis->pixelToCoord(to.x()), 40, 0.5);
    EXPECT_NEAR(plot->xAxis->range().size(), zoomedX.second - zoomedX.first, 1e-9);

    // A double click goes back to what the program set.
    QTest::mouseDClick(plot, Qt::LeftButton, {}, graph()->pixelOf(50, 100, YAxis::Left).toPoint());
    EXPECT_EQ(rangeOf(plot->xAxis), wholeX);
    EXPECT_EQ(rangeOf(plot->yAxis), wholeLeft);

    // A drag with Shift zooms to the rectangle drawn, and moves no cursor.
    int cursorPlot = 0, before = -1, after = -1;
    rt_.getCursorSample(panel_, kGalleryGraph, 1, &cursorPlot, &before);
    plot->replot();
    const QPoint corner1 = graph()->pixelOf(20, 300, YAxis::Left).toPoint();
    const QPoint corner2 = graph()->pixelOf(60, 100, YAxis::Left).toPoint();
    QTest::mousePress(plot, Qt::LeftButton, Qt::ShiftModifier, corner1);
    QTest::mouseMove(plot, corner2);
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::ShiftModifier, corner2);
    EXPECT_NEAR(plot->xAxis->range().lower, 20, 0.5);
    EXPECT_NEAR(plot->xAxis->range().upper, 60, 0.5);
    EXPECT_NEAR(plot->yAxis->range().lower, 100, 2);
    EXPECT_NEAR(plot->yAxis->range().upper, 300, 2);
    rt_.getCursorSample(panel_, kGalleryGraph, 1, &cursorPlot, &after);
    EXPECT_EQ(after, before);
    QTest::mouseDClick(plot, Qt::LeftButton, {}, graph()->pixelOf(50, 100, YAxis::Left).toPoint());
    EXPECT_EQ(rangeOf(plot->xAxis), wholeX);
    EXPECT_EQ(rangeOf(plot->yAxis2), std::make_pair(-1.0, 8.0));
}

TEST_F(QtFrontendTest, ACursorDraggedWhileZoomedLandsOnTheSampleUnderThePointer) {
    startLoop();
    QCustomPlot* plot = graph()->plot();
    plot->replot();
    int imaxPlot = 0, sample = -1;
    rt_.getCursorSample(panel_, kGalleryGraph, 1, &imaxPlot, &sample);
    ASSERT_EQ(sample, 40);
    std::optional<GraphState> g = rt_.graphSnapshot(panel_, kGalleryGraph);
    const Plot* imax = findPlot(*g, imaxPlot);
    // Zoomed into samples about 35 .. 55, where one sample is many pixels wide.
    wheelAt(plot, graph()->pixelOf(45, imax->y[45], YAxis::Left), 10, Qt::ControlModifier);
    ASSERT_LT(plot->xAxis->range().size(), 25);
    plot->replot();
    QPoint from = graph()->pixelOf(40, imax->y[40], YAxis::Left).toPoint();
    QPoint to = graph()->pixelOf(47, imax->y[47], YAxis::Left).toPoint();
    QTest::mousePress(plot, Qt::LeftButton, {}, from);
    QTest::mouseMove(plot, (from + to) / 2);
    // The screen is redrawn in the middle of the drag, as the redraw tick does.
    ASSERT_TRUE(rt_.waitUntilIdle(20s));
    frontend_->syncNow();
    QTest::mouseMove(plot, to);
    QTest::mouseRelease(plot, Qt::LeftButton, {}, to);

    ASSERT_TRUE(eventually([&] { return !seen_.of(kGalleryGraph, UiEvent::Commit).empty(); }));
    EXPECT_EQ(seen_.of(kGalleryGraph, UiEvent::Commit).back().data2, 47);
    rt_.getCursorSample(panel_, kGalleryGraph, 1, &imaxPlot, &sample);
    EXPECT_EQ(sample, 47);
    EXPECT_LT(plot->xAxis->range().size(), 25);  // still zoomed
}

TEST_F(QtFrontendTest, SaveImageWritesAPngTwiceTheScreensSizeAndAPdfThatRenders) {
    QTemporaryDir dir;
    QCustomPlot* plot = graph()->plot();
    for (const char* name : {"wykres.png", "wykres.pdf"}) {
        const std::string path = (dir.path() + "/" + name).toStdString();
        answerWhenShown<QFileDialog>([&](QFileDialog* d) {
            EXPECT_EQ(d->windowTitle(), "Zapisz obraz");
            EXPECT_EQ(d->nameFilters(), QStringList({"*.png", "*.pdf", "*"}));
            QMetaObject::invokeMethod(d, "accept");
        });
        auto saved = std::async(std::launch::async,
                                [&] { return rt_.saveGraphImage(panel_, {kGalleryGraph}, path); });
        ASSERT_TRUE(spinUntil([&] { return saved.wait_for(0s) == std::future_status::ready; }));
        ASSERT_EQ(saved.get(), kUiOk) << name;
    }
    QImage png(dir.path() + "/wykres.png");
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), plot->size() * 2);
    // The picture is the plot: the black plot area with the yellow IMAX trace.
    bool yellow = false;
    for (int x = 0; x < png.width() && !yellow; ++x)
        for (int y = 0; y < png.height() && !yellow; ++y)
            yellow = png.pixelColor(x, y) == QColor(0xFF, 0xFF, 0x00);
    EXPECT_TRUE(yellow);

    const QString pdf = dir.path() + "/wykres.pdf";
    const QString page = dir.path() + "/strona";
    ASSERT_EQ(std::system(("pdftoppm -png -r 48 -singlefile '" + pdf + "' '" + page + "'")
                              .toLocal8Bit()
                              .constData()),
              0);
    QImage rendered(page + ".png");
    ASSERT_FALSE(rendered.isNull());
    // A page the plot's shape: 96 pixels an inch drawn at 48.
    EXPECT_NEAR(rendered.width(), plot->width() / 2.0, 2);
    EXPECT_NEAR(rendered.height(), plot->height() / 2.0, 2);
    EXPECT_NE(pdfText(pdf.toStdString()).find("Próbka"), std::string::npos);  // text, not a bitmap
}

namespace {

// How many pixels of the plot's picture are yellow, in a band of rows.
int yellowPixels(const QImage& image, int top, int bottom) {
    int n = 0;
    for (int y = std::max(0, top); y <= std::min(image.height() - 1, bottom); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() > 120 && c.green() > 120 && c.blue() < 80;
        }
    return n;
}

}  // namespace

TEST_F(QtFrontendTest, PlotsReadOnTheirBackgroundAndALineOnTheBorderStaysInSight) {
    QCustomPlot* plot = graph()->plot();
    // A dark red and a navy trace on the black plot area, and a level line
    // exactly on the top of the left axis (-10 .. 350).
    std::vector<float> low(100, 20.0f), lower(100, 10.0f);
    rt_.plotY(panel_, kGalleryGraph, std::span<const float>(low), 0x800000);
    rt_.plotY(panel_, kGalleryGraph, std::span<const float>(lower), 0x000080);
    // A level a hair above the top of the axis, as a scaled level of 400.0002
    // under a zoom to 400.
    const double hair = 1.5 * 360 / plot->axisRect()->height();  // a pixel and a half
    rt_.plotLine(panel_, kGalleryGraph, 0, 350 + hair, 100, 350 + hair, 0xFFFF00);
    frontend_->syncNow();
    plot->replot();
    const QImage image = plot->grab().toImage();
    const int top = int(graph()->pixelOf(0, 350, YAxis::Left).y());
    // It is drawn on the plot area's top row, in its own colour.
    EXPECT_GT(yellowPixels(image, top, top + 3), plot->width() / 2);
    // The dark traces are drawn lighter, in their own hue; the gallery's own
    // colours read already and are drawn as they are.
    std::map<int, QColor> drawn;  // the plot's y level -> its pen
    for (int i = 0; i < plot->graphCount(); ++i) {
        QCPGraph* g = plot->graph(i);
        if (g->dataCount() == 100) drawn[int(g->data()->at(50)->value)] = g->pen().color();
    }
    ASSERT_EQ(drawn.count(20), 1u);
    ASSERT_EQ(drawn.count(10), 1u);
    for (auto [level, hue] : {std::pair{20, 0}, std::pair{10, 240}}) {
        EXPECT_GE(drawn[level].lightnessF(), 0.38) << drawn[level].name().toStdString();
        EXPECT_EQ(drawn[level].hslHue(), hue) << level;
    }
    EXPECT_EQ(plot->graph(0)->pen().color(), QColor(0xFF, 0x00, 0x00));  // Io, red
}

TEST_F(QtFrontendTest, CursorLinesGoWithThePlotsTheySitOn) {
    QCustomPlot* plot = graph()->plot();
    auto cursorLines = [&] {
        int shown = 0;
        for (int i = 0; i < plot->itemCount(); ++i)
            if (auto* line = qobject_cast<QCPItemStraightLine*>(plot->item(i)))
                shown += line->visible();
        return shown;
    };
    EXPECT_EQ(cursorLines(), 4);  // two cursors, each a vertical and a horizontal line
    rt_.deletePlot(panel_, kGalleryGraph, kAllPlots);
    ASSERT_TRUE(spinUntil([&] { return graph()->shownPlots() == 0; }));
    EXPECT_EQ(cursorLines(), 0);
    std::vector<float> y(100, 5.0f);
    const int trace = rt_.plotY(panel_, kGalleryGraph, std::span<const float>(y), 0xFFFF00);
    rt_.setCursorSample(panel_, kGalleryGraph, 1, trace, 30);
    frontend_->syncNow();
    EXPECT_EQ(cursorLines(), 2);  // the cursor put on the new plot
}

// On screen a plot keeps its colour on the oscillograph's grey (the colours
// name the signals) and only a colour lost on black is drawn lighter.
TEST(PlotColours, KeepTheirMeaningOnGreyAndReadOnBlack) {
    const QColor grey(140, 140, 140);
    for (QColor c : {QColor(255, 0, 0), QColor(255, 255, 0), QColor(0, 0, 255), QColor(0, 0, 0)})
        EXPECT_EQ(shownOn(c, grey), c) << c.name().toStdString();
    EXPECT_EQ(shownOn(QColor(255, 0, 0), Qt::black), QColor(255, 0, 0));  // reads there already
    for (QColor lost : {QColor(0, 0, 128), QColor(128, 0, 0)}) {
        const QColor shown = shownOn(lost, Qt::black);
        EXPECT_GT(shown.lightnessF(), lost.lightnessF()) << lost.name().toStdString();
        EXPECT_EQ(shown.hslHue(), lost.hslHue()) << lost.name().toStdString();
    }
}

TEST_F(QtFrontendTest, ALegendNamesTheSignalsInTheirColoursAndTicksCanReadAsTimes) {
    QCustomPlot* plot = graph()->plot();
    EXPECT_FALSE(plot->legend->visible());
    rt_.setGraphLegend(
        panel_, kGalleryGraph,
        {{0xFF0000, "Kanał 1 [-]"}, {0xFFFF00, "Kanał 2 [-]"}, {0x000080, "Kanał 3 [-]"}});
    rt_.setAxisLabels(panel_, kGalleryGraph, Axis::X, {{0, "0,0"}, {50, "0,5"}, {100, "1,0"}});
    frontend_->syncNow();
    ASSERT_TRUE(plot->legend->visible());
    ASSERT_EQ(plot->legend->itemCount(), 3);
    const char* names[] = {"Kanał 1 [-]", "Kanał 2 [-]", "Kanał 3 [-]"};
    for (int i = 0; i < 3; ++i) {
        auto* item = qobject_cast<QCPPlottableLegendItem*>(plot->legend->item(i));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->plottable()->name(), names[i]);
        EXPECT_EQ(item->plottable()->interface1D()->dataCount(), 0);  // a name, not a plot
    }
    EXPECT_EQ(
        qobject_cast<QCPPlottableLegendItem*>(plot->legend->item(0))->plottable()->pen().color(),
        QColor(0xFF, 0x00, 0x00));
    auto ticks = qSharedPointerDynamicCast<QCPAxisTickerText>(plot->xAxis->ticker());
    ASSERT_TRUE(ticks);
    EXPECT_EQ(ticks->ticks().value(50), "0,5");
    // The plots drawn stay out of the legend, and the numbers come back with no labels.
    rt_.plotY(panel_, kGalleryGraph, std::span<const float>(std::vector<float>(100, 1.0f)),
              0x00FF00);
    rt_.setAxisLabels(panel_, kGalleryGraph, Axis::X, {});
    frontend_->syncNow();
    EXPECT_EQ(plot->legend->itemCount(), 3);
    EXPECT_FALSE(qSharedPointerDynamicCast<QCPAxisTickerText>(plot->xAxis->ticker()));
}

TEST_F(QtFrontendTest, EveryPopupKindIsAskedFromAProgramThread) {
    QTemporaryDir dir;
    std::string existing = (dir.path() + "/nastawy.nst").toStdString();
    std::FILE* f = std::fopen(existing.c_str(), "w");
    std::fclose(f);

    answerWhenShown<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->windowTitle(), "RS232 Komunikat");
        EXPECT_EQ(box->text(), "Nie można zamknąć portu\n<b>COM3</b>");
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        box->button(QMessageBox::Ok)->click();
    });
    auto message = std::async(std::launch::async, [&] {
        return rt_.messagePopup("RS232 Komunikat", "Nie można zamknąć portu\n<b>COM3</b>");
    });
    ASSERT_TRUE(spinUntil([&] { return message.wait_for(0s) == std::future_status::ready; }));

    answerWhenShown<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        ASSERT_NE(box->button(QMessageBox::Retry), nullptr);
        box->button(QMessageBox::Retry)->click();
    });
    auto retry = std::async(std::launch::async, [&] { return rt_.retryCancelPopup("Błąd", "?"); });
    ASSERT_TRUE(spinUntil([&] { return retry.wait_for(0s) == std::future_status::ready; }));
    EXPECT_TRUE(retry.get());

    answerWhenShown<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
    auto confirm = std::async(std::launch::async,
                              [&] { return rt_.confirmPopup("Uwaga !!!", "Zmienić ???"); });
    ASSERT_TRUE(spinUntil([&] { return confirm.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(confirm.get(), 0);

    // Enter presses Yes, but No in a question whose Yes writes to the unit or
    // drops the operator's changes.
    for (const bool noByDefault : {false, true}) {
        answerWhenShown<QMessageBox>(
            [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
        auto entered = std::async(std::launch::async, [&] {
            return rt_.confirmPopup("Zapis do Wiraka", "Zapisać?", noByDefault);
        });
        ASSERT_TRUE(spinUntil([&] { return entered.wait_for(0s) == std::future_status::ready; }));
        EXPECT_EQ(entered.get(), noByDefault ? 0 : 1) << noByDefault;
    }

    answerWhenShown<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Zapis Nast. - Wrakl");
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(d->nameFilters(), QStringList({"*.nst"}));
        // The dialog fills its folder view in the background and may put the
        // proposed name back after a selection made now, so the proposed name
        // is the existing file itself and the operator only accepts.
        QMetaObject::invokeMethod(d, "accept");  // as the accept button does
    });
    std::string chosen;
    auto file = std::async(std::launch::async, [&] {
        FileSelectRequest r;
        r.mode = FileDialogMode::Save;
        r.title = "Zapis Nast. - Wrakl";
        r.proposedName = "nastawy.nst";
        r.defaultPattern = "*.nst";
        r.startFolder = dir.path().toStdString();
        r.restrictToFilter = true;
        r.allowNewFolders = true;
        return rt_.fileSelectPopup(r, &chosen);
    });
    ASSERT_TRUE(spinUntil([&] { return file.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(file.get(), FileSelection::ExistingFile);
    EXPECT_EQ(chosen, existing);

    // The print dialog: cancelled first, then a printer (a PDF file here).
    passPrintPreview();
    answerWhenShown<QPrintDialog>([](QPrintDialog* d) { d->reject(); });
    auto cancelled = std::async(std::launch::async, [&] {
        return rt_.printPanel(panel_, {"Wydruk", "", true});
    });
    ASSERT_TRUE(spinUntil([&] { return cancelled.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(cancelled.get(), kPrintCancelled);

    std::string pdf = (dir.path() + "/wydruk.pdf").toStdString();
    frontend_->printer()->setOutputFileName(QString::fromStdString(pdf));
    passPrintPreview();
    answerWhenShown<QPrintDialog>([&](QPrintDialog* d) { d->accept(); });
    auto printed = std::async(std::launch::async, [&] {
        int status = rt_.printPanel(panel_, {"Wydruk", "", true});
        return status == kUiOk ? rt_.printTextBuffer(" Nastawy Wiraka\n Io> = 1.25 A\n", "Nastawy")
                               : status;
    });
    ASSERT_TRUE(spinUntil([&] { return printed.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(printed.get(), kUiOk);
    // Into a file, the second job of the printout goes beside the first instead
    // of over it, and the next dialog proposes the chosen file again.
    const std::string second = (dir.path() + "/wydruk-2.pdf").toStdString();
    ASSERT_TRUE(std::filesystem::exists(pdf));
    ASSERT_TRUE(std::filesystem::exists(second));
    EXPECT_EQ(pdfText(pdf).find("Nastawy Wiraka"), std::string::npos);
    EXPECT_NE(pdfText(second).find("Nastawy Wiraka"), std::string::npos);
    EXPECT_EQ(frontend_->printer()->outputFileName().toStdString(), pdf);

    std::string image = (dir.path() + "/Ptmp.pzd").toStdString();
    passPrintPreview();
    answerWhenShown<QPrintDialog>([](QPrintDialog* d) { d->accept(); });
    auto toFile = std::async(std::launch::async, [&] {
        return rt_.printPanel(panel_, {"Nastawy", image, true});
    });
    ASSERT_TRUE(spinUntil([&] { return toFile.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(toFile.get(), kUiOk);
    EXPECT_EQ(QImage(QString::fromStdString(image)).size(), window_->page()->size());
}

TEST_F(QtFrontendTest, ThePrintDialogProposesTheLastFolderPrintedIntoAndLeavesThePrinterAsItWas) {
    QTemporaryDir dir;
    const QString last = dir.path() + "/raporty", other = dir.path() + "/inne";
    ASSERT_TRUE(QDir().mkpath(last));
    ASSERT_TRUE(QDir().mkpath(other));
    preferences().noteFile(kPrintoutFiles, (last + "/stary.pdf").toStdString());
    QPrinter* printer = frontend_->printer();
    printer->setOutputFileName(QString());
    const QPrinter::OutputFormat format = printer->outputFormat();

    // The dialog's file lies in the last folder; the printer is still the one it
    // was. The operator types a file of another folder and prints into it.
    QString proposed, printerFile = "unset";
    QPrinter::OutputFormat formatShown = QPrinter::NativeFormat;
    passPrintPreview();
    answerWhenShown<QPrintDialog>([&](QPrintDialog* d) {
        printerFile = printer->outputFileName();
        formatShown = printer->outputFormat();
        auto* printers = d->findChild<QComboBox*>("printers");
        ASSERT_NE(printers, nullptr);
        printers->setCurrentIndex(printers->count() - 1);  // "Print to File (PDF)", the last
        auto* field = d->findChild<QLineEdit*>("filename");
        ASSERT_NE(field, nullptr);
        proposed = field->text();
        field->selectAll();
        QTest::keyClicks(field, other + "/wydruk.pdf");
        d->accept();
    });
    auto printed = std::async(std::launch::async, [&] {
        return rt_.printPanel(panel_, {"Wydruk", "", true});
    });
    ASSERT_TRUE(spinUntil([&] { return printed.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(printed.get(), kUiOk);
    EXPECT_EQ(proposed.toStdString(), (last + "/Wydruk.pdf").toStdString());
    EXPECT_TRUE(printerFile.isEmpty());
    EXPECT_EQ(formatShown, format);
    // Printing into a PDF file works as before, and its folder is the next one proposed.
    EXPECT_FALSE(pdfText((other + "/wydruk.pdf").toStdString()).empty());
    EXPECT_EQ(preferences().lastFolder(kPrintoutFiles), other.toStdString());
    printer->setOutputFileName(QString());
}

TEST_F(QtFrontendTest, TextPrintoutsArePagedUnderTheHeaderAndTheSettingsFitOnePage) {
    QTemporaryDir dir;
    auto printInto = [&](const std::string& name, const std::string& text) {
        const std::string pdf = (dir.path() + "/" + QString::fromStdString(name)).toStdString();
        frontend_->printer()->setOutputFormat(QPrinter::PdfFormat);
        frontend_->printer()->setOutputFileName(QString::fromStdString(pdf));
        auto printed = std::async(std::launch::async,
                                  [&] { return rt_.printTextBuffer(text, "Nastawy - Wirak -"); });
        EXPECT_TRUE(spinUntil([&] { return printed.wait_for(0s) == std::future_status::ready; }));
        EXPECT_EQ(printed.get(), kUiOk);
        return pdf;
    };
    auto pages = [](const std::string& pdf) {
        std::string info;
        if (FILE* p = ::popen(("pdfinfo '" + pdf + "' | grep '^Pages:'").c_str(), "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, p) != nullptr) info += line;
            ::pclose(p);
        }
        return std::atoi(info.c_str() + info.find_first_of("0123456789"));
    };
    PrintoutValues values;
    values.name = "ABC";
    values.bankLabel = "Bank 1";
    values.withService = true;
    const std::string settings = printInto("nastawy.pdf", settingsPrintout(values));
    EXPECT_EQ(pages(settings), 1);
    const std::string text = pdfText(settings);
    EXPECT_NE(text.find("Nastawy - Wirak -"), std::string::npos);  // what is printed
    EXPECT_NE(text.find("Wydrukowano:"), std::string::npos);

    // A long listing goes on over pages, each under the header and numbered.
    std::string listing;
    for (int i = 0; i < 150; ++i) listing += " Zdarzenie " + std::to_string(i) + "\n";
    const std::string events = printInto("zdarzenia.pdf", listing);
    const int n = pages(events);
    EXPECT_GE(n, 3);
    const std::string all = pdfText(events);
    EXPECT_NE(all.find("Strona " + std::to_string(n) + " z " + std::to_string(n)),
              std::string::npos);
    EXPECT_NE(all.find("Zdarzenie 149"), std::string::npos);
    size_t headers = 0;
    for (size_t at = all.find("Wydrukowano:"); at != std::string::npos;
         at = all.find("Wydrukowano:", at + 1))
        ++headers;
    EXPECT_EQ(headers, size_t(n));
}

TEST_F(QtFrontendTest, APanelLargerThanTheScreenOpensWithinItAndScrollsToEveryControl) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The gallery is drawn on a screen smaller than itself.
    QWidget* page = window_->page();
    ASSERT_GT(page->width(), screen.width());
    EXPECT_LE(window_->width(), screen.width());
    EXPECT_LE(window_->height(), screen.height());
    auto* scroll = window_->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // The control farthest right and down is brought into view.
    QWidget* farthest = nullptr;
    for (QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (farthest == nullptr || w->geometry().right() + w->geometry().bottom() >
                                       farthest->geometry().right() + farthest->geometry().bottom())
            farthest = w;
    ASSERT_NE(farthest, nullptr);
    scroll->ensureWidgetVisible(farthest, 0, 0);
    const QRect inView(farthest->mapTo(scroll->viewport(), QPoint(0, 0)), farthest->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(inView)) << farthest->metaObject()->className();
}

TEST_F(QtFrontendTest, ASweepDrawnBlockByBlockIsOneGraphPerSignal) {
    rt_.deletePlot(panel_, kGalleryGraph, kAllPlots);
    // Three blocks as the oscillograph draws them: 0-15, then 15-31 and 31-47,
    // each starting with the previous block's last sample; a second signal beside.
    std::vector<int> blocks;
    for (int b = 0; b < 3; ++b) {
        const int first = b == 0 ? 0 : 16 * b - 1, count = b == 0 ? 16 : 17;
        std::vector<float> y;
        for (int i = 0; i < count; ++i) y.push_back(float((first + i) % 7));
        blocks.push_back(rt_.plotWaveform(panel_, kGalleryGraph, std::span<const float>(y), 1, 0,
                                          first, 1, 0xFF0000));
        std::vector<float> other(size_t(count), 3.0f);
        rt_.plotWaveform(panel_, kGalleryGraph, std::span<const float>(other), 1, 0, first, 1,
                         0x0000FF);
    }
    frontend_->syncNow();
    QCustomPlot* plot = graph()->plot();
    EXPECT_EQ(graph()->shownPlots(), 6);
    ASSERT_EQ(plot->graphCount(), 2);
    QCPGraph* red = plot->graph(0);
    ASSERT_EQ(red->dataCount(), 48);
    for (int x = 0; x < 48; ++x) {
        EXPECT_EQ(red->data()->at(x)->key, x);
        EXPECT_EQ(red->data()->at(x)->value, x % 7) << x;
    }
    // A block taken away takes its own points only.
    rt_.deletePlot(panel_, kGalleryGraph, blocks[1]);
    frontend_->syncNow();
    EXPECT_EQ(graph()->shownPlots(), 5);
    int redPoints = 0;
    for (int i = 0; i < plot->graphCount(); ++i)
        if (plot->graph(i)->pen().color() == QColor(0xFF, 0, 0))
            redPoints += plot->graph(i)->dataCount();
    EXPECT_EQ(redPoints, 16 + 17);
    rt_.deletePlot(panel_, kGalleryGraph, kAllPlots);
    frontend_->syncNow();
    EXPECT_EQ(plot->graphCount(), 0);
}

TEST_F(QtFrontendTest, ALiveTraceThatGrowsIsDrawnOnAloneAndGoesWithTheSweepsWrapAndKasuj) {
    rt_.deletePlot(panel_, kGalleryGraph, kAllPlots);
    rt_.setAxisRange(panel_, kGalleryGraph, Axis::X, true, 0, 160);
    rt_.setAxisRange(panel_, kGalleryGraph, Axis::Left, true, -100, 100);
    QCustomPlot* plot = graph()->plot();
    int wholeDraws = 0;
    QObject::connect(plot, &QCustomPlot::afterReplot, plot, [&] { ++wholeDraws; });
    auto draw = [&] {
        frontend_->syncNow();
        QCoreApplication::processEvents();
    };
    // The unit's samples of two signals as the oscillograph draws them: a first
    // block of 16, then 16 more at a time on the end of each trace.
    auto sample = [](int sweep, int signal, int x) {
        return int16_t((x * (signal + 3) + 11 * sweep) % 90 - 45);
    };
    auto block = [&](int sweep, int signal, int b) {
        std::vector<int16_t> y;
        for (int i = 0; i < 16; ++i) y.push_back(sample(sweep, signal, 16 * b + i));
        return y;
    };
    const int colours[2] = {0xFF0000, 0x0000FF};
    // The drawn graph of a signal's colour holds exactly its samples 0 to n - 1.
    auto expectDrawn = [&](int sweep, int n) {
        for (int signal = 0; signal < 2; ++signal) {
            std::vector<QCPGraph*> drawn;
            for (int i = 0; i < plot->graphCount(); ++i)
                if (plot->graph(i)->pen().color() == QColor(colours[signal]) &&
                    plot->graph(i)->dataCount() > 0)
                    drawn.push_back(plot->graph(i));
            ASSERT_EQ(drawn.size(), 1u) << "signal " << signal << " at " << n;
            ASSERT_EQ(drawn[0]->dataCount(), n) << "signal " << signal;
            for (int x = 0; x < n; ++x) {
                ASSERT_EQ(drawn[0]->data()->at(x)->key, x);
                ASSERT_EQ(drawn[0]->data()->at(x)->value, sample(sweep, signal, x)) << x;
            }
        }
    };
    for (int sweep = 0; sweep < 2; ++sweep) {
        // A sweep's end (and its start) clears the graph.
        rt_.deletePlot(panel_, kGalleryGraph, kAllPlots);
        int traces[2];
        for (int signal = 0; signal < 2; ++signal) {
            const std::vector<int16_t> y = block(sweep, signal, 0);
            traces[signal] = rt_.plotWaveform(panel_, kGalleryGraph, std::span<const int16_t>(y), 1,
                                              0, 0, 1, colours[signal]);
        }
        draw();
        expectDrawn(sweep, 16);
        const int drawsAtStart = wholeDraws;
        for (int b = 1; b < 10; ++b) {
            for (int signal = 0; signal < 2; ++signal) {
                const std::vector<int16_t> y = block(sweep, signal, b);
                ASSERT_EQ(rt_.extendWaveform(panel_, kGalleryGraph, traces[signal],
                                             std::span<const int16_t>(y), 1, 0, 1),
                          kUiOk);
            }
            draw();
            expectDrawn(sweep, 16 * (b + 1));
        }
        EXPECT_EQ(rt_.plotCount(panel_, kGalleryGraph), 2);
        // The blocks of a sweep drew the traces' layer again, never the whole plot.
        EXPECT_EQ(wholeDraws, drawsAtStart) << "sweep " << sweep;
    }
    // "Kasuj" takes every trace, and the next record's are drawn as they come.
    rt_.deletePlot(panel_, kGalleryGraph, kAllPlots);
    draw();
    for (int i = 0; i < plot->graphCount(); ++i) EXPECT_EQ(plot->graph(i)->dataCount(), 0);
    for (int signal = 0; signal < 2; ++signal) {
        const std::vector<int16_t> y = block(2, signal, 0);
        rt_.plotWaveform(panel_, kGalleryGraph, std::span<const int16_t>(y), 1, 0, 0, 1,
                         colours[signal]);
    }
    draw();
    expectDrawn(2, 16);
}

TEST_F(QtFrontendTest, ProgressDialogShowsItsOwnersProgressAndTellsOfAbort) {
    int dialog = 0;
    std::thread owner([&] {
        dialog = rt_.createProgressDialog("Proszę czekać trzy minuty",
                                          "Postęp wyszukiwania Wiraków", true, "Przerwij");
        rt_.updateProgressDialog(dialog, 42);
    });
    owner.join();
    ASSERT_TRUE(spinUntil([&] { return frontend_->progressWindow(dialog) != nullptr; }));
    QDialog* w = frontend_->progressWindow(dialog);
    EXPECT_EQ(w->windowTitle(), "Proszę czekać trzy minuty");
    EXPECT_TRUE(w->isModal());
    ASSERT_TRUE(spinUntil([&] { return w->findChild<QProgressBar*>()->value() == 42; }));
    QPushButton* abort = w->findChild<QPushButton*>();
    ASSERT_NE(abort, nullptr);
    EXPECT_EQ(abort->text(), "Przerwij");
    w->reject();  // Escape does not close it
    EXPECT_TRUE(w->isVisible());
    abort->click();
    EXPECT_EQ(rt_.updateProgressDialog(dialog, 50), 1);

    int silent = rt_.createProgressDialog("Proszę czekać 5 sekund", "", true, "");
    frontend_->syncNow();
    EXPECT_EQ(frontend_->progressWindow(silent)->findChild<QPushButton*>(), nullptr);
    rt_.discardProgressDialog(dialog);
    rt_.discardProgressDialog(silent);
    ASSERT_TRUE(spinUntil([&] { return frontend_->progressWindow(dialog) == nullptr; }));
}

TEST_F(QtFrontendTest, ShutdownAnswersAWaitingPopupAsCancelled) {
    auto confirm = std::async(std::launch::async,
                              [&] { return rt_.confirmPopup("Uwaga !!!", "Zmienić ???"); });
    // The request is queued for the Qt thread, which does not run it before
    // the frontend shuts down; the asking thread must not wait forever.
    std::this_thread::sleep_for(20ms);
    frontend_->shutdown();
    EXPECT_EQ(confirm.get(), 0);
    EXPECT_EQ(rt_.confirmPopup("Uwaga !!!", "Zmienić ???"), 0);  // detached: answered at once
}
