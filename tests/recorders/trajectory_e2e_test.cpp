// The live trajectory view against a simulated unit: the path of a variant-4
// record with its marks, cursors, flags and zoom, what a new record and a reset do
// to it, closing and reopening, printing, and units without a trajectory.

#include "recorders/trajectory_view.h"
#include "tests/registers/criteria_fixture.h"
#include "ui/trajectory_view.h"

using namespace wirak;
using namespace wirak::test;

class TrajectoryOnSim : public CriteriaOnSim {
  protected:
    void openTrajectory() {
        operatorHand.press("criteria.trajectory");
        ASSERT_TRUE(until([&] { return trajectoryPanel >= 0; }));
        ASSERT_TRUE(operatorHand.waitIdle());
        ASSERT_TRUE(runtime().isPanelVisible(trajectoryPanel));
    }
    GraphState trajectory() {
        return runtime().graphSnapshot(trajectoryPanel, kTrajGraph).value_or(GraphState{});
    }
    double shown(int control) { return runtime().getValue(trajectoryPanel, control); }
    using CriteriaOnSim::shown;
};

TEST_F(TrajectoryOnSim, AVariant4RecordIsDrawnAsAPathWithItsMarksCursorsAndFlags) {
    startUnit(4, 3);
    openAndList(3);
    pickRecord(2);
    openTrajectory();
    const CriteriaRecord r = criteriaRecord(2);
    const GraphState g = trajectory();

    EXPECT_EQ(runtime().label(trajectoryPanel, kTrajGraph),
              runtime().label(panel(), kRecCurrentGraph));
    ASSERT_EQ(g.plots.size(), 5u);
    const Plot& level = *g.plots[0];
    EXPECT_EQ(level.kind, PlotKind::Line);
    EXPECT_EQ(level.colour, 0xFFFFFF);
    EXPECT_EQ(level.x, (std::vector<double>{r.LevelX, r.LevelX}));
    EXPECT_EQ(level.y, (std::vector<double>{-20000, 20000}));
    const Plot& line = *g.plots[1];
    const Plot& marks = *g.plots[2];
    EXPECT_EQ(line.colour, 0x000080);
    EXPECT_EQ(line.style, PlotStyle::Line);
    EXPECT_EQ(marks.colour, 0xFFFF00);
    EXPECT_EQ(marks.style, PlotStyle::Points);
    ASSERT_EQ(marks.x.size(), 100u);
    for (size_t n = 0; n < 100; ++n) {
        EXPECT_EQ(marks.x[n], r.PlaneX[n]) << n;
        EXPECT_EQ(marks.y[n], r.PlaneY[n]) << n;
        EXPECT_EQ(line.x[n], r.PlaneX[n]) << n;
    }
    struct Mark {
        const Plot& plot;
        const char* text;
        size_t sample;
    } texts[] = {{*g.plots[3], "P", 0}, {*g.plots[4], "K", 99}};
    for (const Mark& m : texts) {
        EXPECT_EQ(m.plot.kind, PlotKind::Text);
        EXPECT_EQ(m.plot.text, m.text);
        EXPECT_EQ(m.plot.colour, 0xFF0000);
        EXPECT_EQ(m.plot.font, "NIAppMetaFont");
        EXPECT_EQ(m.plot.backColour, -1);  // transparent
        EXPECT_EQ(m.plot.x[0], r.PlaneX[m.sample]);
        EXPECT_EQ(m.plot.y[0], r.PlaneY[m.sample]);
    }
    EXPECT_EQ(g.cursors[0].plot, marks.handle);
    EXPECT_EQ(g.cursors[0].sample, 0);
    EXPECT_EQ(g.cursors[1].plot, marks.handle);
    EXPECT_EQ(g.cursors[1].sample, 20);
    EXPECT_EQ(shown(kTrajX1), r.PlaneX[0]);
    EXPECT_EQ(shown(kTrajY1), r.PlaneY[0]);
    EXPECT_EQ(shown(kTrajTime1), 0);
    EXPECT_EQ(shown(kTrajX2), r.PlaneX[20]);
    EXPECT_EQ(shown(kTrajY2), r.PlaneY[20]);
    EXPECT_DOUBLE_EQ(shown(kTrajTime2), 0.4);
    EXPECT_EQ(shown(kTrajFlag0), r.Flag0[0] != 0);

    // Cursor 2 onto sample 37: its displays and the flags of that sample; cursor 1 stays.
    size_t withFlags = 37;
    while (withFlags < 100 && (r.Flag0[withFlags] == 0 || r.Flag7[withFlags] == 0)) ++withFlags;
    ASSERT_LT(withFlags, 100u);
    for (size_t n : {size_t(37), withFlags}) {
        operatorHand.moveCursor("trajectory.graph", 2, int(n));
        ASSERT_TRUE(operatorHand.waitIdle());
        EXPECT_EQ(shown(kTrajX2), r.PlaneX[n]) << n;
        EXPECT_EQ(shown(kTrajY2), r.PlaneY[n]) << n;
        EXPECT_DOUBLE_EQ(shown(kTrajTime2), n * 0.02) << n;
        EXPECT_EQ(shown(kTrajFlag0), r.Flag0[n] != 0) << n;
        EXPECT_EQ(shown(kTrajFlag1), r.Flag1[n] != 0) << n;
        EXPECT_EQ(shown(kTrajFlag7), r.Flag7[n] != 0) << n;
        EXPECT_EQ(shown(kTrajX1), r.PlaneX[0]);
    }
    EXPECT_DOUBLE_EQ(shown(kTrajTime2), withFlags * 0.02);
    operatorHand.moveCursor("trajectory.graph", 1, 5);
    ASSERT_TRUE(operatorHand.waitIdle());
    EXPECT_EQ(shown(kTrajX1), r.PlaneX[5]);
    EXPECT_EQ(shown(kTrajX2), r.PlaneX[withFlags]);

    // Centre and half-width set the square of the plane shown.
    struct Zoom {
        double x0, y0, r;
    } zooms[] = {{0, 0, 50}, {30, -10, 12.5}};
    for (const Zoom& z : zooms) {
        operatorHand.setValue("trajectory.centreX", z.x0);
        operatorHand.setValue("trajectory.centreY", z.y0);
        operatorHand.setValue("trajectory.halfWidth", z.r);
        ASSERT_TRUE(operatorHand.waitIdle());
        const GraphState zoomed = trajectory();
        EXPECT_TRUE(zoomed.axes[int(Axis::X)].manual);
        EXPECT_DOUBLE_EQ(zoomed.axes[int(Axis::X)].minimum, z.x0 - z.r);
        EXPECT_DOUBLE_EQ(zoomed.axes[int(Axis::X)].maximum, z.x0 + z.r);
        EXPECT_DOUBLE_EQ(zoomed.axes[int(Axis::Left)].minimum, z.y0 - z.r);
        EXPECT_DOUBLE_EQ(zoomed.axes[int(Axis::Left)].maximum, z.y0 + z.r);
    }
}

TEST_F(TrajectoryOnSim, ANewRecordRedrawsTheViewAndAResetClearsIt) {
    startUnit(4, 3);
    openAndList(3);
    pickRecord(0);
    openTrajectory();
    operatorHand.moveCursor("trajectory.graph", 2, 60);
    ASSERT_TRUE(operatorHand.waitIdle());

    pickRecord(1);
    ASSERT_TRUE(operatorHand.waitIdle());
    const CriteriaRecord r = criteriaRecord(1);
    EXPECT_EQ(runtime().label(trajectoryPanel, kTrajGraph),
              runtime().label(panel(), kRecCurrentGraph));
    EXPECT_EQ(trajectory().plots.at(2)->x[10], r.PlaneX[10]);
    EXPECT_EQ(trajectory().cursors[1].sample, 20);
    EXPECT_EQ(shown(kTrajX2), r.PlaneX[20]);

    operatorHand.moveCursor("trajectory.graph", 1, 99);
    ASSERT_TRUE(operatorHand.waitIdle());
    operatorHand.press("criteria.clear");
    ASSERT_TRUE(operatorHand.waitIdle());
    EXPECT_EQ(trajectory().plots.size(), 0u);
    EXPECT_EQ(runtime().label(trajectoryPanel, kTrajGraph), " Zdarzenie nr. xxxx ");
    for (int c : {kTrajX1, kTrajY1, kTrajTime1, kTrajX2, kTrajY2, kTrajTime2, kTrajFlag0,
                  kTrajFlag1, kTrajFlag7})
        EXPECT_EQ(shown(c), 0) << c;
}

TEST_F(TrajectoryOnSim, ClosingDiscardsTheViewAndReopeningLoadsAndDrawsItAfresh) {
    startUnit(4, 3);
    openAndList(3);
    pickRecord(1);
    openTrajectory();
    const int first = trajectoryPanel;
    operatorHand.setValue("trajectory.halfWidth", 7);
    ASSERT_TRUE(operatorHand.waitIdle());

    operatorHand.closePanel("trajectory");  // the window's close box
    ASSERT_TRUE(until([&] { return trajectoryPanel < 0; }));
    EXPECT_FALSE(runtime().isPanelLoaded(first));

    pickRecord(2);
    openTrajectory();
    EXPECT_NE(trajectoryPanel.load(), first);
    EXPECT_EQ(shown(kTrajHalfWidth), 100);  // a fresh panel
    EXPECT_EQ(trajectory().plots.at(2)->x[30], criteriaRecord(2).PlaneX[30]);

    // Pressing the button again only shows the view that is there.
    const int second = trajectoryPanel;
    operatorHand.press("criteria.trajectory");
    ASSERT_TRUE(operatorHand.waitIdle());
    EXPECT_EQ(trajectoryPanel.load(), second);

    // Closing the criteria panel takes the view with it.
    operatorHand.press("criteria.close");
    ASSERT_TRUE(until([&] { return trajectoryPanel < 0; }));
    EXPECT_FALSE(runtime().isPanelLoaded(second));
    EXPECT_FALSE(runtime().isPanelVisible(panel()));
    EXPECT_EQ(CriteriaPollingStopped.load(), 1u);
}

TEST_F(TrajectoryOnSim, ThePrintoutLeavesOutTheZoomAndTheButtons) {
    startUnit(4, 1);
    openAndList(1);
    pickRecord(0);
    openTrajectory();
    operatorHand.press("trajectory.print");
    ASSERT_TRUE(operatorHand.waitForPopup(kLong));
    for (int c : kTrajZoomControls) EXPECT_FALSE(runtime().isVisible(trajectoryPanel, c)) << c;
    for (int c : kTrajButtons) EXPECT_FALSE(runtime().isVisible(trajectoryPanel, c)) << c;
    EXPECT_TRUE(runtime().isVisible(trajectoryPanel, kTrajX1));
    operatorHand.answer({false, ""});  // cancelled: no "Błąd wydruku"
    ASSERT_TRUE(operatorHand.waitIdle());
    for (int c : kTrajZoomControls) EXPECT_TRUE(runtime().isVisible(trajectoryPanel, c)) << c;
    for (int c : kTrajButtons) EXPECT_TRUE(runtime().isVisible(trajectoryPanel, c)) << c;
    EXPECT_FALSE(shown("Uwaga", "Błąd wydruku"));
}

TEST_F(TrajectoryOnSim, AVariant3RecordHasNoLiveViewAndItsFileViewCollapsesToTheOrigin) {
    startUnit(3, 2);
    openAndList(2);
    pickRecord(1);
    EXPECT_FALSE(runtime().isVisible(panel(), kCritTrajectory));
    EXPECT_LT(operatorHand.press("criteria.trajectory"), 0);  // no button to press
    EXPECT_LT(trajectoryPanel.load(), 0);
    const CriteriaRecord r = criteriaRecord(1);
    for (size_t n = 0; n < 100; ++n) ASSERT_EQ(r.PlaneX[n], 0.0f);

    // Saved and read back, a file of variant 3 is drawn: a path at the origin.
    const std::string path = testFile("v3.rkt");
    operatorHand.press("criteria.save");
    ASSERT_TRUE(operatorHand.waitForPopup(kLong));
    operatorHand.answer({true, path});
    ASSERT_TRUE(operatorHand.waitIdle());
    operatorHand.press("criteria.openFile");
    ASSERT_TRUE(until([&] { return fileTrajectoryPanel >= 0; }));
    operatorHand.press("criteriaFile.open");
    ASSERT_TRUE(operatorHand.waitForPopup(kLong));
    operatorHand.answer({true, path});
    ASSERT_TRUE(operatorHand.waitIdle());
    const GraphState g =
        runtime().graphSnapshot(fileTrajectoryPanel, kTrajGraph).value_or(GraphState{});
    ASSERT_EQ(g.plots.size(), 4u);
    EXPECT_EQ(g.plots[0]->x[0], r.LevelX);
    EXPECT_EQ(g.plots[1]->x, std::vector<double>(100, 0.0));
    EXPECT_EQ(g.plots[1]->y, std::vector<double>(100, 0.0));
    EXPECT_EQ(runtime().plotCount(criteriaFilePanel, kRecBinaryGraph), 9);  // with Binary9
}
