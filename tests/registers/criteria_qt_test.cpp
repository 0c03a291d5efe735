// The desktop program offscreen against a simulated unit, driven through real
// widget events: the criteria panel opened from the main panel, an entry picked
// with Enter, a cursor dragged on each graph, a zoom typed, the trajectory view.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>

#include <qcustomplot.h>
#include <QAbstractItemView>
#include <QDoubleSpinBox>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTest>

#include "qt/graph_view.h"
#include "recorders/trajectory_view.h"
#include "registers/criteria_feature.h"
#include "registers/criteria_plot.h"
#include "registers/criteria_register.h"
#include "tests/registers/criteria_fixture.h"
#include "tests/support/desktop_on_sim.h"
#include "ui/criteria_panel.h"
#include "ui/trajectory_view.h"

using namespace wirak;
using namespace wirak::test;
using namespace std::chrono_literals;

class CriteriaOnQt : public DesktopOnSim {
  protected:
    void SetUp() override {
        makeFolders();
        sim::Options options;
        options.units = {{.number = 5, .variant = 4, .name = "Qt"}};
        startSimulator(options);
        sim_->withUnit(0, [](sim::UnitState& u) {
            u.banks[0].ct_ratio = test::kTestCtRatio;
            u.criteria.clear();
            for (int k = 0; k < 3; ++k) u.criteria.add(test::testEntry(k));
            return 0;
        });
        startProgram(5, 5, [] {
            return runtime().getText(panelHandle, kMainName) == "Qt" &&
                   !runtime().isDimmed(panelHandle, kMainPort);
        });
    }

    GraphView* graph(int panel, int control) {
        return static_cast<GraphView*>(window(panel)->view(control));
    }

    // Drags cursor 1 of a graph from one sample of a plot to another, as a mouse does.
    void drag(int panel, int control, int plotIndex, int from, int to) {
        GraphView* view = graph(panel, control);
        view->plot()->replot();
        const GraphState g = runtime().graphSnapshot(panel, control).value();
        const Plot& p = *g.plots.at(size_t(plotIndex));
        const QPoint a = view->pixelOf(p.x[size_t(from)], p.y[size_t(from)], p.axis).toPoint();
        const QPoint b = view->pixelOf(p.x[size_t(to)], p.y[size_t(to)], p.axis).toPoint();
        QTest::mousePress(view->plot(), Qt::LeftButton, {}, a);
        QTest::mouseMove(view->plot(), b);
        QTest::mouseRelease(view->plot(), Qt::LeftButton, {}, b);
    }

    // What a shell command prints.
    static std::string run(const std::string& command) {
        std::string out;
        if (FILE* p = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
            ::pclose(p);
        }
        return out;
    }

    int cursorSample(int panel, int control, int cursor = 1) {
        int sample = -1;
        runtime().getCursorSample(panel, control, cursor, nullptr, &sample);
        return sample;
    }
};

TEST_F(CriteriaOnQt, AnEntryPickedWithEnterIsPlottedAndItsCursorsAndZoomWorkWithTheMouse) {
    widget<QPushButton>(panelHandle, kMainCriteria)->click();
    const int panel = criteriaPanel;
    ASSERT_TRUE(spinUntil([&] { return window(panel) != nullptr && window(panel)->isVisible(); }));
    auto* list = widget<QAbstractItemView>(panel, kCritList);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(spinUntil([&] {
        frontend_->syncNow();
        return runtime().listItemValue(panel, kCritList, 2) == 2 &&
               list->model()->data(list->model()->index(2, 0)).toString().contains("03-02-03");
    }));

    // The operator clicks the third row and presses Enter.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(2, 0)).center());
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] {
        return RecordTransferActive == 0 && RecordSlot == 2 &&
               runtime().plotCount(panel, kRecCurrentGraph) == 5 &&
               runtime().plotCount(panel, kRecBinaryGraph) == 9;
    }));
    ASSERT_TRUE(spinUntil([&] { return graph(panel, kRecCurrentGraph)->shownPlots() == 5; }));
    EXPECT_EQ(graph(panel, kRecBinaryGraph)->shownPlots(), 9);
    EXPECT_TRUE(spinUntil([] { return CriteriaCursorIndex == 15; }));
    const CriteriaRecord r = criteriaRecord(2);
    // The cursor line stands at sample 15, whose values the displays show, and the
    // binary traces are named on their axis.
    frontend_->syncNow();
    for (int control : {kRecCurrentGraph, kRecBinaryGraph}) {
        QCustomPlot* plot = graph(panel, control)->plot();
        auto* line = qobject_cast<QCPItemStraightLine*>(plot->item(0));
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->visible());
        EXPECT_EQ(line->point1->coords().x(), 15) << control;
    }
    auto names = qSharedPointerDynamicCast<QCPAxisTickerText>(
        graph(panel, kRecBinaryGraph)->plot()->yAxis->ticker());
    ASSERT_TRUE(names);
    EXPECT_EQ(names->ticks().value(145), "Binary1");
    EXPECT_EQ(names->ticks().value(-15), "Binary9");

    // A cursor dragged along IMAX brings the binary graph's cursor with it.
    drag(panel, kRecCurrentGraph, 1, 10, 40);
    ASSERT_TRUE(spinUntil([&] { return CriteriaCursorIndex == 40; }));
    ASSERT_TRUE(spinUntil([&] { return cursorSample(panel, kRecBinaryGraph) == 40; }));
    ASSERT_TRUE(spinUntil([&] { return widget<QDoubleSpinBox>(panel, kRecTime)->value() == 0.8; }));
    EXPECT_EQ(runtime().getValue(panel, kRecImax), r.Imax[40]);

    // And the other way round.
    drag(panel, kRecBinaryGraph, 0, 40, 25);
    ASSERT_TRUE(spinUntil([&] { return CriteriaCursorIndex == 25; }));
    ASSERT_TRUE(spinUntil([&] { return cursorSample(panel, kRecCurrentGraph) == 25; }));
    EXPECT_TRUE(spinUntil([&] { return widget<QDoubleSpinBox>(panel, kRecTime)->value() == 0.5; }));

    // A zoom typed into its box sets the left axis the plot draws.
    widget<QDoubleSpinBox>(panel, kRecZoomImax)->setValue(2);
    QCustomPlot* current = graph(panel, kRecCurrentGraph)->plot();
    ASSERT_TRUE(spinUntil([&] {
        frontend_->syncNow();
        return current->yAxis->range().lower == -5 && current->yAxis->range().upper == 50;
    }));
    EXPECT_DOUBLE_EQ(current->xAxis->range().upper, 100);

    // The trajectory view opens from its button and its second cursor follows the mouse.
    widget<QPushButton>(panel, kCritTrajectory)->click();
    ASSERT_TRUE(spinUntil([&] { return trajectoryPanel >= 0 && window(trajectoryPanel); }));
    const int view = trajectoryPanel;
    ASSERT_TRUE(spinUntil([&] { return graph(view, kTrajGraph)->shownPlots() == 5; }));
    // Zoomed in, so that neighbouring samples lie apart under the mouse.
    widget<QDoubleSpinBox>(view, kTrajCentreX)->setValue(-3);
    widget<QDoubleSpinBox>(view, kTrajCentreY)->setValue(2);
    widget<QDoubleSpinBox>(view, kTrajHalfWidth)->setValue(3);
    GraphView* path = graph(view, kTrajGraph);
    ASSERT_TRUE(spinUntil([&] {
        frontend_->syncNow();
        return path->plot()->xAxis->range().lower == -6 && path->plot()->yAxis->range().upper == 5;
    }));
    path->plot()->replot();
    const QPoint at20 = path->pixelOf(r.PlaneX[20], r.PlaneY[20], YAxis::Left).toPoint();
    const QPoint at37 = path->pixelOf(r.PlaneX[37], r.PlaneY[37], YAxis::Left).toPoint();
    QTest::mousePress(path->plot(), Qt::LeftButton, {}, at20);
    QTest::mouseMove(path->plot(), at37);
    QTest::mouseRelease(path->plot(), Qt::LeftButton, {}, at37);
    ASSERT_TRUE(spinUntil([&] { return cursorSample(view, kTrajGraph, 2) == 37; }));
    // The time is shown after X and Y.
    EXPECT_TRUE(spinUntil([&] { return runtime().getValue(view, kTrajTime2) == 37 * 0.02; }));
    EXPECT_EQ(runtime().getValue(view, kTrajX2), r.PlaneX[37]);
    EXPECT_EQ(runtime().getValue(view, kTrajY2), r.PlaneY[37]);

    // "Drukuj" into a PDF file: a landscape document drawn as vectors, the plots on
    // white, under a header that names the unit and what is printed.
    const std::string pdf = dir_ + "/kryterialny.pdf";
    frontend_->printer()->setOutputFormat(QPrinter::PdfFormat);
    frontend_->printer()->setOutputFileName(QString::fromStdString(pdf));
    // First the preview of the page, then the print dialog.
    int previewPages = 0;
    answerWhenShown<QDialog>([&](QDialog* preview) {
        EXPECT_EQ(preview->windowTitle(), "Podgląd wydruku – Rejestr kryterialny");
        if (auto* pages = preview->findChild<QPrintPreviewWidget*>()) {
            pages->updatePreview();
            previewPages = pages->pageCount();
        }
        preview->accept();
    });
    answerWhenShown<QPrintDialog>([](QPrintDialog* d) { d->accept(); });
    widget<QPushButton>(panel, kCritPrint)->click();
    ASSERT_TRUE(
        spinUntil([&] { return std::filesystem::exists(pdf) && runtime().waitUntilIdle(0s); }));
    ASSERT_TRUE(spinUntil([&] { return !run("pdftotext '" + pdf + "' -").empty(); }));
    const std::string text = run("pdftotext -layout '" + pdf + "' -");
    EXPECT_NE(text.find("Wirak nr 5 [Qt]"), std::string::npos) << text;
    EXPECT_NE(text.find("Rejestr kryterialny"), std::string::npos);
    EXPECT_NE(text.find("Wydrukowano:"), std::string::npos);
    // The program's own version, not the text of a build that does not know it.
    EXPECT_TRUE(
        std::regex_search(text, std::regex("Wirak – program serwisowy, wersja [0-9]+\\.[0-9]+")))
        << text;
    EXPECT_NE(text.find("Binary1"), std::string::npos);  // the plots' own texts, as text
    EXPECT_EQ(previewPages, 1);
    // pdfimages lists its two heading lines and no image.
    EXPECT_EQ(run("pdfimages -list '" + pdf + "' | tail -n +3 | wc -l"), "0\n");
    ASSERT_EQ(run("pdftoppm -png -r 40 -singlefile '" + pdf + "' '" + dir_ + "/strona' && echo ok"),
              "ok\n");
    const QImage page(QString::fromStdString(dir_ + "/strona.png"));
    ASSERT_FALSE(page.isNull());
    EXPECT_GT(page.width(), page.height());  // landscape
    int dark = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) dark += page.pixelColor(x, y).lightness() < 40;
    EXPECT_LT(dark, page.width() * page.height() / 50);  // lines and letters, no black areas
    if (const char* keep = std::getenv("WIRAK_KEEP_PRINTOUT"))
        std::filesystem::copy_file(pdf, keep, std::filesystem::copy_options::overwrite_existing);

    // "Kasuj" empties the graphs, and their cursor lines go with the record.
    widget<QPushButton>(panel, kCritClear)->click();
    ASSERT_TRUE(spinUntil([&] {
        frontend_->syncNow();
        return graph(panel, kRecCurrentGraph)->shownPlots() == 0;
    }));
    for (int control : {kRecCurrentGraph, kRecBinaryGraph}) {
        QCustomPlot* plot = graph(panel, control)->plot();
        for (int i = 0; i < plot->itemCount(); ++i) EXPECT_FALSE(plot->item(i)->visible()) << i;
    }
}
