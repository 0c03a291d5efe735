// The criteria register's conversions: the unit's words into currents, binary
// levels, flags and plane points, and the texts of the list and the record title.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/codes.h"
#include "engine/operator.h"
#include "engine/recording_operator.h"
#include "link/READER.h"

#include "registers/criteria_plot.h"
#include "registers/criteria_register.h"

using namespace wirak;

namespace {

CriteriaRecord sampleOf(uint16_t w1, uint16_t w2, uint16_t w3, int variant, float ct,
                        uint16_t w7 = 0, uint16_t w8 = 0) {
    CriteriaRecord r;
    const uint16_t w[8] = {w1, w2, w3, 1000, 2000, 3000, w7, w8};
    storeRecordSample(r, 5, w, variant, ct);
    return r;
}

float single(double decimal) {
    return static_cast<float>(decimal);
}

}  // namespace

TEST(CriteriaScaling, EachConstantIsTheSinglePrecisionValueOfItsDecimal) {
    EXPECT_EQ(PhaseScale, single(1.8905387e-4));
    EXPECT_EQ(EarthScale, single(1.9164365e-5));
    EXPECT_EQ(PlaneScale, single(0.0125));
}

TEST(CriteriaScaling, CurrentsAreRawTimesScaleThenTimesTheCtRatioInSinglePrecision) {
    const float ct = 60.0f;
    CriteriaRecord r = sampleOf(10000, 4321, 0, 4, ct);
    const float io = static_cast<float>(10000) * EarthScale;
    EXPECT_EQ(r.Io[5], io * ct);
    const float imax = static_cast<float>(4321) * PhaseScale;
    EXPECT_EQ(r.Imax[5], imax * ct);
    EXPECT_EQ(r.Current1[5], (1000 * PhaseScale) * ct);
    EXPECT_EQ(r.Current2[5], (2000 * PhaseScale) * ct);
    EXPECT_EQ(r.Current3[5], (3000 * PhaseScale) * ct);
    // The same counts under another ratio scale with it.
    EXPECT_EQ(sampleOf(10000, 4321, 0, 4, 120.0f).Imax[5], imax * 120.0f);
}

TEST(CriteriaScaling, EarthCountsAbove20872AreTakenAs20872) {
    const float capped = sampleOf(20872, 0, 0, 4, 40.0f).Io[5];
    EXPECT_EQ(sampleOf(0xFFFF, 0, 0, 4, 40.0f).Io[5], capped);
    EXPECT_EQ(sampleOf(20873, 0, 0, 4, 40.0f).Io[5], capped);
    EXPECT_LT(sampleOf(20871, 0, 0, 4, 40.0f).Io[5], capped);
    // Only the earth current is capped.
    EXPECT_GT(sampleOf(0, 0xFFFF, 0, 4, 40.0f).Imax[5], sampleOf(0, 20872, 0, 4, 40.0f).Imax[5]);
}

TEST(CriteriaBinaryTraces, W3Of0x0481GivesTheHighLevelsOfBinary1Binary7AndBinary9) {
    CriteriaRecord r = sampleOf(0, 0, 0x0481, 4, 1.0f);
    const int16_t expected[9] = {150, 120, 100, 80, 60, 40, 30, 0, -10};
    for (int t = 0; t < 9; ++t) EXPECT_EQ(r.Binary[size_t(t)][5], expected[t]) << "Binary" << t + 1;
    EXPECT_EQ(r.Flag0[5], 1);
    EXPECT_EQ(r.Flag1[5], 0);
    EXPECT_EQ(r.Flag7[5], 0x80);

    CriteriaRecord all = sampleOf(0, 0, 0xFFFF, 4, 1.0f);
    const int16_t high[9] = {150, 130, 110, 90, 70, 50, 30, 10, -10};
    for (int t = 0; t < 9; ++t) EXPECT_EQ(all.Binary[size_t(t)][5], high[t]) << "Binary" << t + 1;
    EXPECT_EQ(all.Flag1[5], 2);
}

TEST(CriteriaBinaryTraces, WhatAVariantDoesNotCarryIsStoredAsZero) {
    struct Case {
        int variant;
        bool binary9;
        bool plane;
    } cases[] = {{1, false, false}, {2, false, false}, {3, true, false}, {4, true, true}};
    for (const Case& c : cases) {
        // A slot that held a record of a variant-4 unit before.
        CriteriaRecord r = sampleOf(0, 0, 0x0080, 4, 1.0f, 800, 0xFFF0);
        const uint16_t w[8] = {0, 0, 0x0080, 0, 0, 0, 800, 0xFFF0};
        storeRecordSample(r, 5, w, c.variant, 1.0f);
        EXPECT_EQ(r.Binary[8][5], c.binary9 ? -10 : 0) << "variant " << c.variant;
        EXPECT_EQ(r.Flag7[5], c.binary9 ? 0x80 : 0) << "variant " << c.variant;
        EXPECT_EQ(r.PlaneX[5], c.plane ? 10.0f : 0.0f) << "variant " << c.variant;
        EXPECT_EQ(r.PlaneY[5], c.plane ? -0.2f : 0.0f) << "variant " << c.variant;  // signed
    }
}

TEST(CriteriaBinaryTraces, SamplesPastTheTransferAreNotStored) {
    CriteriaRecord r;
    const uint16_t w[8] = {100, 100, 0xFFFF, 100, 100, 100, 100, 100};
    for (int index : {-1, 100, 101, 255}) storeRecordSample(r, index, w, 4, 1.0f);
    EXPECT_EQ(r.Io[100], 0.0f);  // sample 100 stays 0
    EXPECT_EQ(r.Binary[0][100], 0);
    storeRecordSample(r, 99, w, 4, 1.0f);
    EXPECT_GT(r.Io[99], 0.0f);
}

TEST(CriteriaTexts, RowsAndTitleFollowTheirFormats) {
    const uint8_t date[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    EXPECT_EQ(formatEntryDate(date), " 01-02-03 04:05:06");
    const std::string row = formatEntryRow(0, formatEntryDate(date));
    EXPECT_EQ(row, " 0. ->  01-02-03 04:05:06");
    EXPECT_EQ(formatEntryRow(19, " 31-12-99 23:59:59"), " 19. ->  31-12-99 23:59:59");
    EXPECT_EQ(formatRecordTitle("ABC", row),
              " Wirak nr : [ABC]. Zdarzenie nr  0. ->  01-02-03 04:05:06 ");
    EXPECT_EQ(std::strlen(kEmptyCriteriaRow), 31u);

    // The title of a picked record is made from the date the record keeps, and the
    // date comes back out of such a text (a criteria file keeps only its title).
    CriteriaRecord picked;
    picked.Date = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    const std::string title = formatRecordTitle("ABC", 0, picked);
    EXPECT_EQ(title, formatRecordTitle("ABC", row));
    EntryDate back{};
    ASSERT_TRUE(entryDateFromText(title, &back));
    EXPECT_EQ(back, picked.Date);
    const struct {
        const char* text;
        bool found;
        EntryDate date;
    } texts[] = {
        {" Zdarzenie nr. xxxx ", false, {}},
        {" 0. -> ff-02-03 04:05:06", false, {}},
        {" 0. -> 1-02-03 04:05:06", false, {}},
        {" 0. -> 32-02-03 04:05:06 11-11-11 11:11:11", true, {0x32, 0x02, 0x03, 0x04, 0x05, 0x06}},
        {"31-12-99 23:59:58", true, {0x31, 0x12, 0x99, 0x23, 0x59, 0x58}},
    };
    for (const auto& t : texts) {
        EntryDate d{};
        EXPECT_EQ(entryDateFromText(t.text, &d), t.found) << t.text;
        EXPECT_EQ(d, t.date) << t.text;
    }
}

TEST(CriteriaEntryAnswers, ADamagedCountIsNeverShownAndWarnsOnThe516thAnswer) {
    resetCriteriaToStartup();  // the counts start from 0, whatever ran before in this process
    test::RecordingOperator boxes;
    setOperatorInterface(&boxes);
    CriteriaPollingStopped = 0;
    // An answer 7 of 14 bytes whose count is 25, not wrapped.
    const uint8_t answer[] = {
        15, kCmdReadCriteria, 25, 0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 1, 0, 2, 0, 3, 0};
    std::memcpy(ASC1_receive_bufor, answer, sizeof answer);
    const std::string warning = " === Błąd odczytu danych z rejestratora kryterialnego !!! ===";
    auto warned = [&] {
        for (const auto& box : boxes.shown())
            if (box.title == "komunikat - Wirak -" && box.text.rfind(warning, 0) == 0) return true;
        return false;
    };
    std::vector<int> slots;
    for (int call = 1; call <= 600; ++call) {
        setResponseCursor(2);
        handleCriteriaEntry();
        slots.push_back(CriteriaReadSlot);
        ASSERT_EQ(warned(), call >= 516) << "answer " << call;
    }
    // The slot goes round the ring and never meets the count; no row is filled.
    EXPECT_EQ(slots[0], 1);
    EXPECT_EQ(slots[18], 19);
    EXPECT_EQ(slots[19], 0);
    EXPECT_EQ(CriteriaListPosition.load(), 0);
    EXPECT_EQ(criteriaRecord(1).LevelA, 0.0f);
    setOperatorInterface(nullptr);
}
