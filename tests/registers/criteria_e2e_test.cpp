// The criteria register against a simulated unit, as an operator uses it: the
// entries in the list, the wrap of the ring, a record transferred and plotted,
// the cursors and the zoom, and what a loss of link and a new unit do to it.

#include "engine/codes.h"
#include "engine/flags.h"
#include "link/INIT.h"
#include "tests/registers/criteria_fixture.h"
#include "ui/main_panel.h"

using namespace wirak;
using namespace wirak::test;

namespace {

constexpr const char* kLinkTitle = "RS232 Komunikat";

std::vector<uint8_t> bytes(std::initializer_list<int> v) {
    return std::vector<uint8_t>(v.begin(), v.end());
}

}  // namespace

class CriteriaPerVariant : public CriteriaOnSim, public ::testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(Variants, CriteriaPerVariant, ::testing::Values(2, 3, 4),
                         [](const auto& info) { return "variant" + std::to_string(info.param); });

TEST_P(CriteriaPerVariant, EntriesOfTheRingAreListedWithTheirRowsAndScaledLevels) {
    const int variant = GetParam();
    startUnit(variant, 5);
    // The ratio the register scales with is the one the main panel shows when the
    // panel is opened.
    operatorHand.setValue("Wrakl_v01.ctRatio", 60);
    openAndList(5);

    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(row(k), testRow(k, k));
        EXPECT_EQ(rowValue(k), k);
        const CriteriaRecord r = criteriaRecord(k);
        const sim::CriteriaEntry e = testEntry(k);
        EXPECT_EQ(r.LevelA, (e.levelA * PhaseScale) * 60.0f) << k;
        EXPECT_EQ(r.LevelB, (e.levelB * PhaseScale) * 60.0f) << k;
        EXPECT_EQ(r.LevelIo, (e.levelIo * EarthScale) * 60.0f) << k;
        EXPECT_EQ(r.LevelX, variant >= 3 ? e.levelX * PlaneScale : 0.0f) << k;
    }
    EXPECT_EQ(row(5), kEmptyCriteriaRow);
    EXPECT_EQ(rowValue(5), -1);
    // Slots 0 to 4 were asked for in order; then slot 5 until the unit records more.
    ASSERT_TRUE(until([&] { return payloads(kCmdReadCriteria).size() >= 6; }));
    const auto asked = payloads(kCmdReadCriteria);
    for (int k = 0; k <= 5; ++k) EXPECT_EQ(asked[size_t(k)], bytes({k}));
}

TEST_P(CriteriaPerVariant, APickedEntrysRecordComesInBlocksAndIsPlotted) {
    const int variant = GetParam();
    startUnit(variant, 5);
    openAndList(5);

    operatorHand.pick("criteria.entries", 2);
    operatorHand.key("criteria.entries", kKeyEnter);
    ASSERT_TRUE(until([&] { return !payloads(kCmdReadRecordSamples).empty(); }));
    EXPECT_TRUE(runtime().isVisible(panel(), kCritProgress) || recordPlotted());
    // The operator looks at another row while the record comes in; the progress
    // display counts the samples received, block by block.
    operatorHand.pick("criteria.entries", 0);
    const int perBlock = variant >= 3 ? 10 : 1;
    std::vector<int> progress;
    ASSERT_TRUE(until([&] {
        if (runtime().isVisible(panel(), kCritProgress)) {
            const int shown = runtime().getInt(panel(), kCritProgress);
            if (progress.empty() || progress.back() != shown) progress.push_back(shown);
        }
        return recordPlotted();
    }));
    waitForRecord();
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    for (int shown : progress) EXPECT_EQ(shown % perBlock, 0) << shown;
    EXPECT_LE(progress.back(), 100);

    // Ten blocks of ten samples, or a hundred of one: each asked for by slot and index.
    const auto blocks = payloads(kCmdReadRecordSamples);
    ASSERT_EQ(blocks.size(), size_t(100 / perBlock));
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[i], bytes({2, int(i) * perBlock})) << i;
    EXPECT_EQ(shownValue(kCritProgress), 100);
    // The entries are asked for again, first by the request without a slot.
    auto entriesAfterRecord = [&] {
        std::vector<std::vector<uint8_t>> after;  // entry requests after the last block
        for (const auto& f : sim->receivedFrames()) {
            if (f.outcome != sim::ReceiveOutcome::frame) continue;
            if (f.code == kCmdReadRecordSamples) after.clear();
            if (f.code == kCmdReadCriteria) after.push_back(f.payload);
        }
        return after;
    };
    ASSERT_TRUE(until([&] { return entriesAfterRecord().size() >= 2; }));
    const auto afterRecord = entriesAfterRecord();
    EXPECT_EQ(afterRecord[0], std::vector<uint8_t>{});
    EXPECT_EQ(afterRecord[1], bytes({5}));
    EXPECT_DOUBLE_EQ(runtime().timerInterval(panelHandle, kMainPollTimer), 0.333);

    // Every sample is where it belongs.
    const CriteriaRecord expected = expectedRecord(2, variant);
    const CriteriaRecord got = criteriaRecord(2);
    for (size_t n = 0; n < kRecordStorage; ++n) {
        ASSERT_EQ(got.Io[n], expected.Io[n]) << n;
        ASSERT_EQ(got.Imax[n], expected.Imax[n]) << n;
        ASSERT_EQ(got.Current2[n], expected.Current2[n]) << n;
        ASSERT_EQ(got.PlaneX[n], expected.PlaneX[n]) << n;
        ASSERT_EQ(got.PlaneY[n], expected.PlaneY[n]) << n;
        for (size_t t = 0; t < kBinaryTraces; ++t)
            ASSERT_EQ(got.Binary[t][n], expected.Binary[t][n]);
        ASSERT_EQ(got.Flag7[n], expected.Flag7[n]) << n;
    }
    EXPECT_EQ(got.Io[50], scaledCurrent(20872, EarthScale, kTestCtRatio));  // 0xFFFF capped

    // The current graph: Io red on the right, Imax yellow on the left, the three levels.
    struct Drawn {
        PlotKind kind;
        YAxis axis;
        int colour;
        double y0;
    } current[] = {{PlotKind::Trace, YAxis::Right, 0xFF0000, got.Io[0]},
                   {PlotKind::Trace, YAxis::Left, 0xFFFF00, got.Imax[0]},
                   {PlotKind::Line, YAxis::Left, 0xFFFF00, got.LevelA},
                   {PlotKind::Line, YAxis::Left, 0xFFFFFF, got.LevelB},
                   {PlotKind::Line, YAxis::Right, 0xFF0000, got.LevelIo}};
    for (size_t i = 0; i < 5; ++i) {
        const Plot* p = plot(panel(), kRecCurrentGraph, i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->kind, current[i].kind) << i;
        EXPECT_EQ(p->axis, current[i].axis) << i;
        EXPECT_EQ(p->colour, current[i].colour) << i;
        EXPECT_EQ(p->y.front(), current[i].y0) << i;
        EXPECT_EQ(p->x.back(), p->kind == PlotKind::Line ? 100.0 : 99.0) << i;
        EXPECT_EQ(p->y.size(), p->kind == PlotKind::Trace ? 100u : 2u) << i;
    }
    const int colours[9] = {0xFFFF00, 0x800000, 0xFFFF00, 0x800000, 0xFFFF00,
                            0x800000, 0xFF0000, 0x800000, 0xFFFF00};
    ASSERT_EQ(runtime().plotCount(panel(), kRecBinaryGraph), 9);
    for (size_t t = 0; t < 9; ++t) {
        const Plot* p = plot(panel(), kRecBinaryGraph, t);
        EXPECT_EQ(p->colour, colours[t]) << "Binary" << t + 1;
        EXPECT_EQ(p->y[37], got.Binary[t][37]) << "Binary" << t + 1;
    }

    // The displays show sample 15, and the title names the unit and the row.
    EXPECT_EQ(CriteriaCursorIndex.load(), 15);
    EXPECT_EQ(shownValue(kRecCurrent1), got.Current1[15]);
    EXPECT_EQ(shownValue(kRecCurrent2), got.Current2[15]);
    EXPECT_EQ(shownValue(kRecCurrent3), got.Current3[15]);
    EXPECT_EQ(shownValue(kRecImax), got.Imax[15]);
    EXPECT_EQ(shownValue(kRecIo), got.Io[15]);
    EXPECT_DOUBLE_EQ(shownValue(kRecTime), 0.3);
    // and the cursors of both graphs stand at that sample.
    for (auto [graph, on] : {std::pair{kRecCurrentGraph, plot(panel(), kRecCurrentGraph, 1)},
                             std::pair{kRecBinaryGraph, plot(panel(), kRecBinaryGraph, 0)}}) {
        int onPlot = 0, sample = -1;
        runtime().getCursorSample(panel(), graph, 1, &onPlot, &sample);
        EXPECT_EQ(onPlot, on->handle) << graph;
        EXPECT_EQ(sample, 15) << graph;
    }
    // The binary graph's axis names the nine traces, each between its two levels.
    const std::vector<AxisLabel> names =
        runtime().graphSnapshot(panel(), kRecBinaryGraph)->labels[int(Axis::Left)];
    ASSERT_EQ(names.size(), 9u);
    for (size_t t = 0; t < 9; ++t) {
        EXPECT_EQ(names[t].text, "Binary" + std::to_string(t + 1));
        EXPECT_GT(names[t].value, kBinaryLevels[t].low);
        EXPECT_LT(names[t].value, kBinaryLevels[t].high);
    }
    EXPECT_EQ(runtime().label(panel(), kRecCurrentGraph),
              " Wirak nr : [ABC]. Zdarzenie nr  2. ->  03-02-03 04:05:06 ");
    EXPECT_EQ(runtime().isVisible(panel(), kCritTrajectory), variant == 4);
}

TEST_F(CriteriaOnSim, AWrappedRingIsReadFromItsOldestEntryAndA21stEntryRestartsTheList) {
    startUnit(4, 27);  // slots 0-6 overwritten: the oldest entry is in slot 7
    openAndList(20);
    const auto asked = payloads(kCmdReadCriteria);
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[0], bytes({0}));
    EXPECT_EQ(asked[1], bytes({7}));  // at once, without waiting for a tick
    for (int r = 0; r < 20; ++r) {
        const int slot = (7 + r) % 20;
        const int written = slot < 7 ? slot + 20 : slot;  // the entry that lives there now
        EXPECT_EQ(rowValue(r), slot) << r;
        EXPECT_EQ(row(r), testRow(r, written)) << r;
    }

    // The unit records one more: it goes into slot 7, and the list starts again.
    sim->withUnit(0, [](sim::UnitState& u) {
        u.criteria.add(testEntry(27));
        return 0;
    });
    ASSERT_TRUE(until([&] { return filledRows() == 1; }));
    EXPECT_EQ(rowValue(0), 7);
    EXPECT_EQ(row(0), testRow(0, 27));
}

TEST_F(CriteriaOnSim, CursorsFollowEachOtherAndTheZoomSetsTheCurrentGraphsAxes) {
    startUnit(4, 3);
    openAndList(3);
    pickRecord(1);
    const CriteriaRecord r = criteriaRecord(1);

    operatorHand.moveCursor("criteria.currentGraph", 1, 40);
    ASSERT_TRUE(until([&] { return CriteriaCursorIndex == 40; }));
    ASSERT_TRUE(operatorHand.waitIdle());
    int onPlot = 0, sample = -1;
    runtime().getCursorSample(panel(), kRecBinaryGraph, 1, &onPlot, &sample);
    EXPECT_EQ(sample, 40);
    EXPECT_EQ(onPlot, plot(panel(), kRecBinaryGraph, 0)->handle);  // the Binary1 plot
    EXPECT_DOUBLE_EQ(shownValue(kRecTime), 0.8);
    EXPECT_EQ(shownValue(kRecImax), r.Imax[40]);
    EXPECT_EQ(shownValue(kRecCurrent3), r.Current3[40]);

    operatorHand.moveCursor("criteria.binaryGraph", 1, 25);
    ASSERT_TRUE(until([&] { return CriteriaCursorIndex == 25; }));
    ASSERT_TRUE(operatorHand.waitIdle());
    runtime().getCursorSample(panel(), kRecCurrentGraph, 1, &onPlot, &sample);
    EXPECT_EQ(sample, 25);
    EXPECT_EQ(onPlot, plot(panel(), kRecCurrentGraph, 1)->handle);  // the Imax plot
    EXPECT_DOUBLE_EQ(shownValue(kRecTime), 0.5);
    EXPECT_EQ(shownValue(kRecIo), r.Io[25]);

    struct Zoom {
        const char* control;
        double z;
        Axis axis;
        double low, high;
    } zooms[] = {{"criteria.zoomImax", 2, Axis::Left, -5, 50},
                 {"criteria.zoomIo", 0.5, Axis::Right, -20, 200},
                 {"criteria.zoomImax", 0.25, Axis::Left, -40, 400}};
    for (const Zoom& z : zooms) {
        operatorHand.setValue(z.control, z.z);
        ASSERT_TRUE(operatorHand.waitIdle());
        bool manual = false;
        double low = 0, high = 0;
        runtime().getAxisRange(panel(), kRecCurrentGraph, z.axis, &manual, &low, &high);
        EXPECT_TRUE(manual) << z.control;
        EXPECT_DOUBLE_EQ(low, z.low) << z.control << " " << z.z;
        EXPECT_DOUBLE_EQ(high, z.high) << z.control << " " << z.z;
    }
    bool manual = false;
    double low = 0, high = 0;
    runtime().getAxisRange(panel(), kRecCurrentGraph, Axis::Right, &manual, &low, &high);
    EXPECT_DOUBLE_EQ(high, 200);  // each axis keeps its own zoom
    runtime().getAxisRange(panel(), kRecCurrentGraph, Axis::X, &manual, &low, &high);
    EXPECT_DOUBLE_EQ(low, 0);
    EXPECT_DOUBLE_EQ(high, 100);

    // A new record shows sample 15, and its cursors stand where the displays are.
    pickRecord(2);
    EXPECT_EQ(CriteriaCursorIndex.load(), 15);
    EXPECT_DOUBLE_EQ(shownValue(kRecTime), 0.3);
    runtime().getCursorSample(panel(), kRecCurrentGraph, 1, &onPlot, &sample);
    EXPECT_EQ(sample, 15);
}

TEST_F(CriteriaOnSim, PickingWithReadingOffWarnsAndAnEmptyRowIsNoPick) {
    startUnit(4, 3);
    openAndList(3);

    operatorHand.press("criteria.reading");  // off
    ASSERT_TRUE(operatorHand.waitIdle());
    EXPECT_EQ(CriteriaPollingStopped.load(), 1u);
    operatorHand.pick("criteria.entries", 1);
    operatorHand.key("criteria.entries", kKeyEnter);
    ASSERT_TRUE(operatorHand.waitIdle());
    EXPECT_TRUE(shown("Uwaga", "--- Włącz przycisk -> Odczyt Zdarzeń ---"));

    operatorHand.press("criteria.reading");                           // on again
    operatorHand.click("criteria.entries", UiEvent::RightClick, 10);  // an empty row
    ASSERT_TRUE(operatorHand.waitIdle());
    EXPECT_EQ(payloads(kCmdReadRecordSamples).size(), 0u);
    EXPECT_EQ(RecordTransferActive.load(), 0);

    // A right click on an entry picks it.
    operatorHand.click("criteria.entries", UiEvent::RightClick, 1);
    waitForRecord();
    ASSERT_FALSE(payloads(kCmdReadRecordSamples).empty());
    EXPECT_EQ(payloads(kCmdReadRecordSamples).front(), bytes({1, 0}));
}

TEST_F(CriteriaOnSim, ALossOfLinkStopsTheTransferAndTheNextPickStartsAtSampleZero) {
    startUnit(2, 3);  // a hundred blocks: time enough to pull the link
    openAndList(3);
    operatorHand.pick("criteria.entries", 1);
    operatorHand.key("criteria.entries", kKeyEnter);
    ASSERT_TRUE(until([&] { return payloads(kCmdReadRecordSamples).size() >= 5; }));
    EXPECT_TRUE(runtime().isVisible(panel(), kCritProgress));
    EXPECT_DOUBLE_EQ(runtime().timerInterval(panelHandle, kMainPollTimer), 0.1);

    sim->setSilent(0, true);
    ASSERT_TRUE(until([&] { return shown(kLinkTitle, "Brak komunikacji radiowej"); },
                      std::chrono::seconds(60)));
    ASSERT_TRUE(operatorHand.waitIdle());
    EXPECT_EQ(runtime().getInt(panel(), kCritReading), 0);
    EXPECT_FALSE(runtime().isVisible(panel(), kCritProgress));
    EXPECT_EQ(CriteriaPollingStopped.load(), 1u);
    EXPECT_EQ(RecordTransferStopped.load(), 1u);
    EXPECT_EQ(RecordTransferActive.load(), 0);
    EXPECT_EQ(filledRows(), 3);  // the list stays
    const size_t blocksBefore = payloads(kCmdReadRecordSamples).size();
    EXPECT_LT(blocksBefore, 100u);

    // Reading again clears the suspension; the next pick starts from the first sample.
    sim->setSilent(0, false);
    sim->clearReceivedFrames();
    operatorHand.press("criteria.reading");
    ASSERT_TRUE(until([&] { return LinkSuspended == 0 && !payloads(kCmdReadCriteria).empty(); }));
    operatorHand.pick("criteria.entries", 2);
    operatorHand.key("criteria.entries", kKeyEnter);
    waitForRecord();
    const auto blocks = payloads(kCmdReadRecordSamples);
    ASSERT_EQ(blocks.size(), 100u);
    EXPECT_EQ(blocks.front(), bytes({2, 0}));
}

TEST_F(CriteriaOnSim, ClearAndANewUnitEmptyTheListAndReadingStartsAgainFromSlotZero) {
    startSim(units({{.number = 5, .variant = 4, .name = "Piec"},
                    {.number = 6, .variant = 4, .name = "Szesc"}}));
    for (size_t unit : {0u, 1u}) {
        sim->withUnit(unit, [&](sim::UnitState& u) {
            u.banks[0].ct_ratio = kTestCtRatio;
            u.criteria.clear();
            for (int k = 0; k < (unit == 0 ? 4 : 2); ++k)
                u.criteria.add(testEntry(k + int(unit) * 10));  // unit 6 dates its entries 11th on
            return 0;
        });
    }
    startProgram(5, 5);
    ASSERT_TRUE(until([&] { return showsUnit("Piec"); }));
    openAndList(4);

    sim->clearReceivedFrames();
    operatorHand.press("criteria.clear");
    // Slot 0 is asked for again (a request already on the line may come before it).
    ASSERT_TRUE(until([&] {
        const auto asked = payloads(kCmdReadCriteria);
        return std::find(asked.begin(), asked.end(), bytes({0})) != asked.end();
    }));
    ASSERT_TRUE(until([&] { return filledRows() == 4 && CriteriaReadSlot == 4; }));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(row(k), testRow(k, k));

    // Another unit: its first status reply empties the list, and its own entries follow.
    operatorHand.setValue("Wrakl_v01.unit", 6);
    ASSERT_TRUE(until([&] { return showsUnit("Szesc"); }));
    ASSERT_TRUE(until([&] { return filledRows() == 2 && row(0) == testRow(0, 10); }));
    EXPECT_EQ(row(1), testRow(1, 11));
    EXPECT_EQ(row(2), kEmptyCriteriaRow);
}

// Without a current-transformer ratio (0 on the main panel, as a settings file
// may bring) the register is not read: its levels and records would all be zeros.
TEST_F(CriteriaOnSim, ARatioOfZeroIsRefusedWithAMessageAndNothingIsAsked) {
    startUnit(4, 3);
    ASSERT_TRUE(runtime().waitForEvent(operatorHand.setValue("Wrakl_v01.ctRatio", 0), kLong));
    ASSERT_TRUE(runtime().waitForEvent(operatorHand.press("Wrakl_v01.criteria"), kLong));
    EXPECT_TRUE(shown("Uwaga", "--- Przekładnik prądowy = 0 ---"));
    EXPECT_FALSE(runtime().isPanelVisible(criteriaPanel));
    operatorHand.waitIdle();
    EXPECT_TRUE(payloads(kCmdReadCriteria).empty());

    // With a ratio the register is read and scaled with it.
    operatorHand.setValue("Wrakl_v01.ctRatio", 60);
    openAndList(3);
    EXPECT_EQ(criteriaRecord(1).LevelA, (testEntry(1).levelA * PhaseScale) * 60.0f);
}
