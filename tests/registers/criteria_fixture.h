#pragma once
// The criteria register against a simulated unit: a unit whose criteria ring the
// test fills with entries that tell every slot and sample apart, the program
// started on it, and the operator's steps on the criteria panel.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cp1250.h"
#include "registers/criteria_file.h"
#include "registers/criteria_plot.h"
#include "registers/criteria_register.h"
#include "runtime/runtime.h"
#include "tests/shell/shell_fixture.h"
#include "ui/criteria_file_panel.h"
#include "ui/criteria_panel.h"

namespace wirak::test {

inline constexpr float kTestCtRatio = 40.0f;

inline uint8_t bcd(int v) {
    return static_cast<uint8_t>((v / 10) << 4 | (v % 10));
}

// The entry of slot k: dated (k+1)-02-03 04:05:06, levels 1000+k, 3000+k, 500+k
// and -240+k, and samples whose words follow the slot and the sample number. The
// earth current of sample 50 is past the cap, and w3 runs through its bits.
inline sim::CriteriaEntry testEntry(int k) {
    sim::CriteriaEntry e;
    e.time = {bcd(k + 1), 0x02, 0x03, 0x04, 0x05, 0x06};
    e.levelA = static_cast<uint16_t>(1000 + k);
    e.levelB = static_cast<uint16_t>(3000 + k);
    e.levelIo = static_cast<uint16_t>(500 + k);
    e.levelX = static_cast<int16_t>(-240 + k);
    for (int n = 0; n < sim::kRecordSamples; ++n) {
        auto& w = e.samples[size_t(n)].w;
        w[0] = n == 50 ? 0xFFFF : static_cast<uint16_t>(100 * k + 10 * n);
        w[1] = static_cast<uint16_t>(2000 + 17 * n + k);
        w[2] = static_cast<uint16_t>((n * 37 + k) & 0x04FF);
        w[3] = static_cast<uint16_t>(100 + n);
        w[4] = static_cast<uint16_t>(200 + n + k);
        w[5] = static_cast<uint16_t>(300 + 2 * n);
        w[6] = static_cast<uint16_t>(static_cast<int16_t>(8 * n - 400 + k));
        w[7] = static_cast<uint16_t>(static_cast<int16_t>(300 - 5 * n));
    }
    return e;
}

// The row text the list shows for slot k at list position p.
inline std::string testRow(int p, int k) {
    const uint8_t date[6] = {bcd(k + 1), 0x02, 0x03, 0x04, 0x05, 0x06};
    return formatEntryRow(p, formatEntryDate(date));
}

// What the program should hold for slot k after a transfer from a unit of this variant.
inline CriteriaRecord expectedRecord(int k, int variant) {
    const sim::CriteriaEntry e = testEntry(k);
    CriteriaRecord r;
    r.LevelA = scaledCurrent(e.levelA, PhaseScale, kTestCtRatio);
    r.LevelB = scaledCurrent(e.levelB, PhaseScale, kTestCtRatio);
    r.LevelIo = scaledCurrent(e.levelIo, EarthScale, kTestCtRatio);
    r.LevelX = variant >= 3 ? static_cast<float>(e.levelX) * PlaneScale : 0.0f;
    for (int n = 0; n < kRecordSamples; ++n) {
        uint16_t w[8];
        std::copy(e.samples[size_t(n)].w.begin(), e.samples[size_t(n)].w.end(), w);
        storeRecordSample(r, n, w, variant, kTestCtRatio);
    }
    return r;
}

class CriteriaOnSim : public ShellOnSim {
  protected:
    // One unit (number 5) of this variant with `entries` test entries in its ring,
    // identified by the program.
    void startUnit(int variant, int entries, const std::string& name = "ABC") {
        startUnitOn(sim::Options{}, variant, entries, name);
    }
    // The same on a line of the given kind and timing.
    void startUnitOn(sim::Options line, int variant, int entries, const std::string& name = "ABC") {
        line.units = {{.number = 5, .variant = variant, .name = name}};
        startSim(std::move(line));
        sim->withUnit(0, [&](sim::UnitState& u) {
            u.banks[0].ct_ratio = kTestCtRatio;
            u.criteria.clear();
            for (int k = 0; k < entries; ++k) u.criteria.add(testEntry(k));
            return 0;
        });
        startProgram(5, 5);
        ASSERT_TRUE(until([&] { return showsUnit(cp1250ToUtf8(name)) && !dimmed(kMainPort); }));
    }

    int panel() const { return criteriaPanel; }
    double shownValue(int control) { return runtime().getValue(criteriaPanel, control); }
    std::string row(int r) { return runtime().listItemText(criteriaPanel, kCritList, r); }
    int rowValue(int r) { return runtime().listItemValue(criteriaPanel, kCritList, r); }
    int filledRows() {
        int n = 0;
        for (int r = 0; r < kCriteriaSlots; ++r) n += rowValue(r) != -1;
        return n;
    }

    // The operator opens the criteria panel from the main panel.
    void openCriteria() {
        operatorHand.press("Wrakl_v01.criteria");
        ASSERT_TRUE(until([&] { return runtime().isPanelVisible(criteriaPanel); }));
    }

    // Opens the panel and waits until `count` entries are listed.
    void openAndList(int count) {
        openCriteria();
        ASSERT_TRUE(until([&] { return filledRows() == count; })) << filledRows();
    }

    // Picks a row with Enter and waits for its record on the graphs.
    void pickRecord(int r) {
        operatorHand.pick("criteria.entries", r);
        const long long picked = operatorHand.key("criteria.entries", kKeyEnter);
        ASSERT_GT(picked, 0);
        ASSERT_TRUE(
            runtime().waitForEvent(picked, kLong));  // the graphs of an earlier pick are gone
        waitForRecord();
    }

    // Waits until a transfer has ended and the poll tick that plots it has returned.
    void waitForRecord() {
        ASSERT_TRUE(until([&] { return recordPlotted(); }));
        ASSERT_TRUE(operatorHand.waitIdle());
    }

    // A transfer has ended and its plotting has begun.
    bool recordPlotted() {
        return RecordTransferActive == 0 && RecordTransferStopped == 1 &&
               runtime().plotCount(criteriaPanel, kRecCurrentGraph) == 5 &&
               !runtime().isVisible(criteriaPanel, kCritProgress);
    }

    // Payloads of the requests with this code received so far.
    std::vector<std::vector<uint8_t>> payloads(uint8_t code) {
        std::vector<std::vector<uint8_t>> p;
        received(code, &p);
        return p;
    }

    const Plot* plot(int panelHandle, int graph, size_t index) {
        graphs_.push_back(runtime().graphSnapshot(panelHandle, graph).value_or(GraphState{}));
        const GraphState& g = graphs_.back();
        return index < g.plots.size() ? g.plots[index].get() : nullptr;
    }

    // A file in a fresh folder of the test's own, removed with it.
    std::string testFile(const std::string& name) {
        if (folder_.empty()) {
            char pattern[] = "/tmp/wirak-criteria-XXXXXX";
            if (::mkdtemp(pattern) != nullptr) folder_ = pattern;
        }
        return folder_ + "/" + name;
    }

    void TearDown() override {
        ShellOnSim::TearDown();
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

  private:
    std::vector<GraphState> graphs_;  // snapshots the plots returned by plot() live in
    std::string folder_;
};

}  // namespace wirak::test
