// The oscillograph against a simulated unit, one poll tick at a time: the
// sweep of a block-sending unit and of a point-by-point one, a unit without
// samples ready, the zoom, stopping, closing and the poll intervals.

#include <algorithm>
#include <optional>

#include "engine/codes.h"
#include "recorders/oscillograph_sweep.h"
#include "runtime/graph_model.h"
#include "tests/shell/ticked_shell_fixture.h"
#include "ui/oscillograph_panel.h"

using namespace wirak;
using namespace wirak::test;

namespace {

class OscillographOnSim : public TickedShellOnSim {
  protected:
    void open() {
        ASSERT_TRUE(operate(operatorHand.press("Wrakl_v01.oscillograph")));
        ASSERT_GT(oscillographPanel.load(), 0);
    }

    GraphState graph() {
        std::optional<GraphState> g = runtime().graphSnapshot(oscillographPanel, kOscGraph);
        return g ? *g : GraphState{};
    }

    // The sample indices the unit was asked for, in order.
    std::vector<int> askedIndices() {
        std::vector<std::vector<uint8_t>> payloads;
        received(kCmdReadOscillograph, &payloads);
        std::vector<int> out;
        for (const auto& p : payloads) out.push_back(p.empty() ? -1 : p[0]);
        return out;
    }

    double pollInterval() { return runtime().timerInterval(panelHandle, kMainPollTimer); }
};

// The sweep as drawn after `blocks` blocks: one trace per channel in its colour,
// samples 0 to 16 blocks - 1 one after the other. `before` is the graph after the
// previous block: the traces went on from it, the points drawn before unchanged.
void expectSweep(const GraphState& g, size_t blocks, const GraphState* before = nullptr) {
    ASSERT_EQ(g.plots.size(), 4u) << "after block " << blocks;
    for (size_t ch = 0; ch < 4; ++ch) {
        const Plot& p = *g.plots[ch];
        EXPECT_EQ(p.kind, PlotKind::Trace);
        EXPECT_EQ(p.colour, kOscChannelColours[ch]) << "block " << blocks;
        ASSERT_EQ(p.x.size(), 16 * blocks) << "block " << blocks;
        for (size_t i = 0; i < p.x.size(); ++i) ASSERT_EQ(p.x[i], double(i));
        if (before != nullptr) {
            const Plot& was = *before->plots[ch];
            EXPECT_EQ(p.handle, was.handle);
            ASSERT_EQ(was.x.size(), 16 * (blocks - 1));
            EXPECT_TRUE(std::equal(was.y.begin(), was.y.end(), p.y.begin())) << "block " << blocks;
        }
    }
}

// The legend names the four channels in their colours, and the time axis reads
// seconds at the sweep's pace: its last tick, at sample 160, is `sweepSeconds`.
void expectLegendAndSeconds(const GraphState& g, const char* sweepSeconds) {
    ASSERT_EQ(g.legend.size(), 4u);
    for (size_t ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(g.legend[ch].colour, kOscChannelColours[ch]);
        EXPECT_EQ(g.legend[ch].text, "Kanał " + std::to_string(ch + 1) + " [-]");
    }
    const std::vector<AxisLabel>& ticks = g.labels[int(Axis::X)];
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front().value, 0);
    EXPECT_EQ(ticks.front().text, "0,0");
    EXPECT_EQ(ticks.back().value, 160);
    EXPECT_EQ(ticks.back().text, sweepSeconds);
}

}  // namespace

TEST_F(OscillographOnSim, AVariant4SweepIsDrawnInJoinedBlocksAndStartsAgainAfter160) {
    connect(4);
    open();
    EXPECT_EQ(askedIndices(), std::vector<int>{160});  // the first request lands past the sweep
    EXPECT_EQ(pollInterval(), 0.1);
    expectLegendAndSeconds(graph(), "1,0");  // ten blocks of 16 samples, one each 0.1 s

    // The first tick clears the graph and asks for the sweep from the start.
    ASSERT_TRUE(tick());
    expectSweep(graph(), 1);
    // Each block goes on at the end of the four traces, which stay four.
    for (size_t block = 2; block <= 10; ++block) {
        const GraphState before = graph();
        ASSERT_TRUE(tick());
        expectSweep(graph(), block, &before);
    }
    const GraphState full = graph();
    // The sweep is written from real samples, not a flat line.
    double lo = 1e9, hi = -1e9;
    for (const auto& p : full.plots)
        for (double y : p->y) lo = std::min(lo, y), hi = std::max(hi, y);
    EXPECT_GT(hi - lo, 20);
    EXPECT_EQ(OscSampleIndex.load(), 160);

    // After 160 the next tick asks for 160, clears the graph and starts at 0.
    ASSERT_TRUE(tick());
    const std::vector<int> asked = askedIndices();
    const std::vector<int> expected = {160, 176, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160};
    EXPECT_EQ(asked, expected);
    expectSweep(graph(), 1);
    EXPECT_NE(graph().plots[0]->handle, full.plots[0]->handle);
}

TEST_F(OscillographOnSim, AVariant2SweepIsDrawnPointByPointJoinedToThePreviousSample) {
    connect(2);
    open();
    EXPECT_EQ(pollInterval(), 0.16);
    expectLegendAndSeconds(graph(), "25,6");  // a sample each 0.16 s
    ASSERT_TRUE(tick());                      // clears what the first answer drew past the sweep
    // Sample 0: four points and no joining line.
    GraphState g = graph();
    ASSERT_EQ(g.plots.size(), 4u);
    for (size_t ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(g.plots[ch]->kind, PlotKind::Point);
        EXPECT_EQ(g.plots[ch]->x, std::vector<double>{0});
        EXPECT_EQ(g.plots[ch]->colour, kOscChannelColours[ch]);
    }
    for (int x = 1; x <= 3; ++x) {
        ASSERT_TRUE(tick());
        g = graph();
        ASSERT_EQ(g.plots.size(), 4u + 8u * x);
        // Each later sample: a point per channel, then a line from the previous one.
        for (size_t ch = 0; ch < 4; ++ch) {
            const size_t first = 4 + 8 * (x - 1);
            const Plot& point = *g.plots[first + 2 * ch];
            const Plot& line = *g.plots[first + 2 * ch + 1];
            EXPECT_EQ(point.kind, PlotKind::Point);
            EXPECT_EQ(point.x.front(), x);
            ASSERT_EQ(line.kind, PlotKind::Line);
            EXPECT_EQ(line.colour, kOscChannelColours[ch]);
            EXPECT_EQ(line.x, (std::vector<double>{x - 1.0, double(x)}));
            EXPECT_EQ(line.y.back(), point.y.front());
            // The line starts where the channel's previous point stands.
            const Plot& previous = x == 1 ? *g.plots[ch] : *g.plots[first - 8 + 2 * ch];
            EXPECT_EQ(line.y.front(), previous.y.front());
        }
    }
    EXPECT_EQ(askedIndices(), (std::vector<int>{160, 161, 1, 2, 3}));
}

TEST_F(OscillographOnSim, AnAnswerWithoutSamplesStartsTheSweepAgainOverTheTracesDrawn) {
    connect(4);
    open();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(tick());
    expectSweep(graph(), 3);

    sim->withUnit(0, [](sim::UnitState& u) { u.oscNotReady = 1; });
    ASSERT_TRUE(tick());  // asks for 48, the unit has nothing
    expectSweep(graph(), 3);
    EXPECT_EQ(OscSampleIndex.load(), 0);

    // Asks for 0 and draws the first block over the old traces, as traces of its own.
    ASSERT_TRUE(tick());
    EXPECT_EQ(askedIndices().back(), 0);
    ASSERT_TRUE(tick());
    const GraphState g = graph();
    ASSERT_EQ(g.plots.size(), 8u);
    for (size_t ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(g.plots[ch]->x.size(), 48u);
        EXPECT_EQ(g.plots[4 + ch]->x.front(), 0);
        EXPECT_EQ(g.plots[4 + ch]->x.size(), 32u);
    }
}

TEST_F(OscillographOnSim, TheZoomStoppingAndClosingSetTheAxisTheRequestsAndThePollInterval) {
    connect(4);
    open();
    operatorHand.setValue("Oscylograf.zoom", 4);
    ASSERT_TRUE(settle());
    bool manual = false;
    double lo = 0, hi = 0;
    runtime().getAxisRange(oscillographPanel, kOscGraph, Axis::Left, &manual, &lo, &hi);
    EXPECT_TRUE(manual);
    EXPECT_DOUBLE_EQ(lo, -25);
    EXPECT_DOUBLE_EQ(hi, 25);

    for (int i = 0; i < 3; ++i) ASSERT_TRUE(tick());
    // Off: one last request whose answer is not drawn, then none; the traces stay.
    ASSERT_TRUE(operate(operatorHand.press("Oscylograf.run")));
    const size_t asked = askedIndices().size();
    const size_t plots = graph().plots.size();
    EXPECT_EQ(OscillographStopped.load(), 1u);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(tick());
    EXPECT_EQ(askedIndices().size(), asked);
    EXPECT_EQ(graph().plots.size(), plots);

    // On again: the sweep goes on where it stood.
    const size_t points = graph().plots.back()->x.size();
    ASSERT_TRUE(operate(operatorHand.press("Oscylograf.run")));
    ASSERT_TRUE(tick());
    EXPECT_EQ(graph().plots.size(), plots);
    EXPECT_GT(graph().plots.back()->x.size(), points);

    // Closing a block-sending unit's panel leaves the poll at 0.01 s.
    ASSERT_TRUE(operate(operatorHand.closePanel("Oscylograf")));
    EXPECT_EQ(oscillographPanel.load(), -1);
    EXPECT_EQ(OscillographStopped.load(), 1u);
    EXPECT_EQ(pollInterval(), 0.01);
    const size_t afterClose = askedIndices().size();
    ASSERT_TRUE(tick());
    EXPECT_EQ(askedIndices().size(), afterClose);
}

TEST_F(OscillographOnSim, ClosingAPointByPointUnitsPanelSetsThePollTo0333) {
    connect(2);
    open();
    ASSERT_TRUE(tick());
    ASSERT_TRUE(operate(operatorHand.press("Oscylograf.close")));
    EXPECT_EQ(pollInterval(), 0.333);
    // Opened again: a fresh panel, asking from past the sweep again.
    open();
    EXPECT_EQ(askedIndices().back(), 160);
    EXPECT_EQ(pollInterval(), 0.16);
}
