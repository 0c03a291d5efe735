// The criteria register on a slow radio line, where an answer is still on its
// way when the operator acts: reading restarted (the panel's button again, the
// reading toggle off and on, "Kasuj"), another entry picked during a transfer,
// and a save or export asked for before a record is whole. Every row, every
// record and the requests on the wire must come out true.
//
// Each overtaking action is tried WIRAK_OVERTAKE_TRIES times (5 unless set;
// scripts/overtaking-tries runs 50 of each and prints the table of outcomes).

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/codes.h"
#include "engine/flags.h"
#include "link/INIT.h"
#include "registers/comtrade_export.h"
#include "tests/registers/criteria_fixture.h"
#include "ui/main_panel.h"

using namespace wirak;
using namespace wirak::test;
using namespace std::chrono_literals;

namespace {

constexpr int kEntries = 8;
constexpr const char* kIncomplete = "=== Rejestracja niekompletna ===";

// A radio line whose units answer 150 ms after a request, every other answer
// 120 ms later still: most of the time an answer is on its way.
sim::Options slowRadio() {
    sim::Options o;
    o.line = sim::LineKind::radio;
    o.turnaround = 150ms;
    return o;
}
constexpr sim::Faults kLateAnswers{.lateEvery = 2, .lateBy = 120ms};

int tries() {
    const char* v = std::getenv("WIRAK_OVERTAKE_TRIES");
    const int n = v != nullptr ? std::atoi(v) : 0;
    return n > 0 ? n : 5;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

class CriteriaOvertaken : public CriteriaOnSim {
  protected:
    void startRadioUnit(int variant) {
        startUnitOn(slowRadio(), variant, kEntries);
        sim->setFaults(kLateAnswers);
    }

    // Returns once a request with this code has reached the unit: its answer is
    // now on its way.
    void waitForRequestOnTheLine(uint8_t code) {
        const size_t before = received(code);
        ASSERT_TRUE(until([&] { return received(code) > before; }));
    }

    // The list has caught up with the ring, and the answers to what was asked
    // before have all come: two more entry requests have reached the unit since.
    void waitForListCaughtUp() {
        ASSERT_TRUE(
            until([&] { return filledRows() == kEntries && CriteriaReadSlot == kEntries; }));
        const size_t asked = received(kCmdReadCriteria);
        ASSERT_TRUE(until([&] { return received(kCmdReadCriteria) >= asked + 2; }));
    }

    // Row r shows slot r's entry with its date and its levels, the rest are empty.
    ::testing::AssertionResult rowsTrue() {
        for (int r = 0; r < kCriteriaSlots; ++r) {
            const bool filled = r < kEntries;
            const std::string want = filled ? testRow(r, r) : kEmptyCriteriaRow;
            if (row(r) != want || rowValue(r) != (filled ? r : -1))
                return ::testing::AssertionFailure()
                       << "row " << r << " shows \"" << row(r) << "\" of slot " << rowValue(r);
            if (filled && criteriaRecord(r).LevelA != expectedRecord(r, 4).LevelA)
                return ::testing::AssertionFailure() << "slot " << r << " holds another's levels";
        }
        return ::testing::AssertionSuccess();
    }

    // The slot holds its own entry's record, sample by sample.
    ::testing::AssertionResult recordTrue(int slot, int variant) {
        const CriteriaRecord want = expectedRecord(slot, variant);
        const CriteriaRecord got = criteriaRecord(slot);
        for (size_t n = 0; n < kRecordStorage; ++n) {
            bool same = got.Io[n] == want.Io[n] && got.Imax[n] == want.Imax[n] &&
                        got.Current1[n] == want.Current1[n] && got.PlaneX[n] == want.PlaneX[n] &&
                        got.Words[n] == want.Words[n];
            for (size_t t = 0; t < kBinaryTraces; ++t)
                same = same && got.Binary[t][n] == want.Binary[t][n];
            if (!same) return ::testing::AssertionFailure() << "slot " << slot << " sample " << n;
        }
        return ::testing::AssertionSuccess();
    }

    // Every block of the slot asked for by slot and index, in order, since `from`
    // record requests had reached the unit.
    ::testing::AssertionResult blocksAskedInOrder(int slot, size_t from) {
        const auto asked = payloads(kCmdReadRecordSamples);
        int next = 0;
        for (size_t i = from; i < asked.size(); ++i) {
            const auto& p = asked[i];
            if (p.size() != 2 || p[0] != slot) continue;
            if (p[1] == next)
                next += 10;
            else if (p[1] != next - 10)  // the same block asked again after a lost answer
                return ::testing::AssertionFailure()
                       << "block " << int(p[1]) << " asked where " << next << " was due";
        }
        if (next != kRecordSamples)
            return ::testing::AssertionFailure() << "blocks from " << next << " never asked for";
        return ::testing::AssertionSuccess();
    }

    // Presses a button and waits until its callback has returned; a dialog it
    // opens is answered with `path` (a file) or cancelled (a printer). Returns the
    // popups the press brought.
    std::vector<PopupRequest> pressThrough(const std::string& button, const std::string& path) {
        const size_t before = operatorHand.popups().size();
        const long long event = operatorHand.press(button);
        EXPECT_GT(event, 0) << button;
        const auto deadline = std::chrono::steady_clock::now() + kLong;
        while (!runtime().waitForEvent(event, 50ms) &&
               std::chrono::steady_clock::now() < deadline) {
            PopupRequest waiting;
            if (operatorHand.waitForPopup(0ms, &waiting))
                operatorHand.answer({waiting.kind == PopupKind::FileSelect, path});
        }
        std::vector<PopupRequest> brought;
        const auto all = operatorHand.popups();
        for (size_t i = before; i < all.size(); ++i) brought.push_back(all[i].request);
        return brought;
    }

    // Whether the press brought only the box that says the record is not whole.
    static bool refusedAsIncomplete(const std::vector<PopupRequest>& brought) {
        return brought.size() == 1 && brought[0].kind == PopupKind::Message &&
               brought[0].title == "Komunikat" && brought[0].text.rfind(kIncomplete, 0) == 0;
    }

    // The try's pick of an entry; returns the record requests received before it.
    size_t pick(int slot) {
        const size_t before = received(kCmdReadRecordSamples);
        operatorHand.pick("criteria.entries", slot);
        EXPECT_GT(operatorHand.key("criteria.entries", kKeyEnter), 0);
        return before;
    }

    void waitForRecordOf(int slot) {
        ASSERT_TRUE(until([&] { return RecordSlot == slot && recordPlotted(); }));
        ASSERT_TRUE(operatorHand.waitIdle());
    }
};

enum class Overtaking { SecondPress, ToggleOffOn, Clear, RePick, SaveDuringTransfer };
constexpr const char* kActionNames[] = {"SecondPress", "ToggleOffOn", "Clear", "RePick",
                                        "SaveDuringTransfer"};

struct Outcome {
    int rowsWrong = 0, recordsWrong = 0, wireWrong = 0, writtenWrong = 0;
};

class CriteriaOvertakingTries : public CriteriaOvertaken,
                                public ::testing::WithParamInterface<Overtaking> {
  protected:
    // A pass in progress: the list emptied and `rows` entries read again; the
    // request for the next slot is on the line when this returns.
    void passInProgress(int rows) {
        ASSERT_TRUE(runtime().waitForEvent(operatorHand.press("criteria.clear"), kLong));
        ASSERT_TRUE(until([&] { return filledRows() >= rows; }));
        waitForRequestOnTheLine(kCmdReadCriteria);
        ASSERT_LT(CriteriaReadSlot.load(), kEntries) << "the pass has ended already";
    }

    void restartTry(Overtaking action, int t, Outcome* out) {
        sim->clearReceivedFrames();
        passInProgress(1 + t % (kEntries - 2));
        if (action == Overtaking::SecondPress) operatorHand.press("Wrakl_v01.criteria");
        if (action == Overtaking::ToggleOffOn) {
            operatorHand.press("criteria.reading");
            operatorHand.press("criteria.reading");
        }
        if (action == Overtaking::Clear) operatorHand.press("criteria.clear");
        waitForListCaughtUp();
        const ::testing::AssertionResult rows = rowsTrue();
        EXPECT_TRUE(rows) << "try " << t;
        out->rowsWrong += !rows;
        // Since the pass began every slot of the ring was asked for, none past it.
        std::set<int> slots;
        bool beyond = false;
        for (const auto& p : payloads(kCmdReadCriteria)) {
            if (p.empty()) continue;
            slots.insert(p[0]);
            beyond = beyond || p[0] > kEntries;
        }
        const bool wire = !beyond && slots.size() == size_t(kEntries + 1);
        EXPECT_TRUE(wire) << "try " << t;
        out->wireWrong += !wire;
    }

    void rePickTry(int t, Outcome* out) {
        const int first = t % kEntries, second = (t + 3) % kEntries;
        pick(first);
        waitForRequestOnTheLine(kCmdReadRecordSamples);
        const size_t from = pick(second);
        waitForRecordOf(second);
        const ::testing::AssertionResult record = recordTrue(second, 4);
        const ::testing::AssertionResult wire = blocksAskedInOrder(second, from);
        EXPECT_TRUE(record) << "try " << t;
        EXPECT_TRUE(wire) << "try " << t;
        out->recordsWrong += !record;
        out->wireWrong += !wire;
    }

    void saveTry(int t, Outcome* out) {
        const int slot = t % kEntries;
        const std::string early = testFile("early" + std::to_string(t) + ".rkt");
        const std::string whole = testFile("whole" + std::to_string(t) + ".rkt");
        const size_t from = pick(slot);
        // A block or more is in: the record is part new, part what the slot held.
        ASSERT_TRUE(until([&] { return runtime().getInt(panel(), kCritProgress) >= 10; }));
        const bool refused = refusedAsIncomplete(pressThrough("criteria.save", early));
        const bool nothingWritten = !std::filesystem::exists(early);
        EXPECT_TRUE(refused) << "try " << t;
        EXPECT_TRUE(nothingWritten) << "try " << t;
        out->writtenWrong += !(refused && nothingWritten);

        // Once the record is whole it is saved, and the file holds all of it.
        waitForRecordOf(slot);
        pressThrough("criteria.save", whole);
        CriteriaFileImage image;
        std::string problem;
        const bool parsed = parseCriteriaFile(readText(whole), kFileGroups, &image, &problem);
        const CriteriaRecord want = expectedRecord(slot, 4);
        bool same = parsed;
        for (int n = 0; n < kRecordSamples && same; ++n)
            same = std::abs(image.at(1, n) - want.Imax[size_t(n)]) <= 1e-3f * want.Imax[size_t(n)];
        const ::testing::AssertionResult record = recordTrue(slot, 4);
        const ::testing::AssertionResult wire = blocksAskedInOrder(slot, from);
        EXPECT_TRUE(same) << "try " << t << " " << problem;
        EXPECT_TRUE(record) << "try " << t;
        EXPECT_TRUE(wire) << "try " << t;
        out->writtenWrong += !same;
        out->recordsWrong += !record;
        out->wireWrong += !wire;
    }
};

INSTANTIATE_TEST_SUITE_P(Actions, CriteriaOvertakingTries,
                         ::testing::Values(Overtaking::SecondPress, Overtaking::ToggleOffOn,
                                           Overtaking::Clear, Overtaking::RePick,
                                           Overtaking::SaveDuringTransfer),
                         [](const auto& info) {
                             return std::string(kActionNames[int(info.param)]);
                         });

TEST_P(CriteriaOvertakingTries, LeaveEveryRowRecordAndRequestTrue) {
    const Overtaking action = GetParam();
    startRadioUnit(4);
    openAndList(kEntries);
    Outcome out;
    const int n = tries();
    for (int t = 0; t < n && !HasFatalFailure(); ++t) {
        switch (action) {
            case Overtaking::RePick:
                rePickTry(t, &out);
                break;
            case Overtaking::SaveDuringTransfer:
                saveTry(t, &out);
                break;
            default:
                restartTry(action, t, &out);
                break;
        }
    }
    // One line of the table of tries and outcomes.
    std::printf(
        "overtaking %-18s tries %3d  rows wrong %3d  records wrong %3d  wire wrong %3d  "
        "written wrong %3d\n",
        kActionNames[int(action)], n, out.rowsWrong, out.recordsWrong, out.wireWrong,
        out.writtenWrong);
}

TEST_F(CriteriaOvertaken, ARecordCutByALossOfLinkIsNeitherSavedPrintedNorExported) {
    startRadioUnit(2);  // one sample a block: the transfer is long enough to cut at 30
    openAndList(kEntries);
    pick(3);
    ASSERT_TRUE(until([&] { return RecordSampleIndex >= 30; }));
    sim->setSilent(0, true);
    ASSERT_TRUE(until([&] { return shown("RS232 Komunikat", "Brak komunikacji radiowej"); }, 60s));
    ASSERT_TRUE(operatorHand.waitIdle());
    ASSERT_EQ(RecordTransferActive.load(), 0);

    const std::string rkt = testFile("cut.rkt"), cfg = testFile("cut.cfg");
    struct Press {
        const char* button;
        std::string path;
    } presses[] = {
        {"criteria.save", rkt}, {"criteria.print", ""}, {"criteria.exportComtrade", cfg}};
    for (const Press& p : presses) {
        const auto brought = pressThrough(p.button, p.path);
        EXPECT_TRUE(refusedAsIncomplete(brought))
            << p.button << ": " << brought.size() << " popups";
        if (!brought.empty()) {
            EXPECT_NE(brought[0].text.find("Odczyt przerwany"), std::string::npos) << p.button;
        }
    }
    EXPECT_LT(comtradePanel.load(), 0) << "the export dialog stays closed";
    // Had the export dialog opened, its save writes the pair: neither may exist.
    if (comtradePanel >= 0) pressThrough("comtrade.save", cfg);
    EXPECT_FALSE(std::filesystem::exists(rkt));
    EXPECT_FALSE(std::filesystem::exists(cfg));
    EXPECT_TRUE(operatorHand.printouts().empty());
}
