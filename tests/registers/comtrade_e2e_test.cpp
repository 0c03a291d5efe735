// "Eksport COMTRADE" as the operator uses it against a simulated unit: a record
// transferred from the unit goes out with the unit's own words in its .dat; the
// same record saved as a criteria file, read on the criteria file panel and
// exported from there gives the same .dat; a wrong ratio is refused; a failed
// write is told and the dialog stays.

#include <fstream>
#include <sstream>

#include "registers/comtrade.h"
#include "registers/comtrade_export.h"
#include "tests/registers/criteria_fixture.h"
#include "ui/comtrade_panel.h"

using namespace wirak;
using namespace wirak::test;

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The fields of one CR LF line of a .dat or .cfg.
std::vector<std::string> fields(const std::string& text, size_t line) {
    size_t at = 0;
    for (size_t i = 0; i < line; ++i) at = text.find("\r\n", at) + 2;
    const std::string l = text.substr(at, text.find("\r\n", at) - at);
    std::vector<std::string> out;
    std::stringstream in(l);
    for (std::string f; std::getline(in, f, ',');) out.push_back(f);
    return out;
}

}  // namespace

class ComtradeOnSim : public CriteriaOnSim {
  protected:
    // Opens the dialog with a button, picks format and revision, presses save and
    // answers the file dialog; returns the file dialog's request.
    PopupRequest exportWith(const std::string& button, int format, int revision,
                            const std::string& path) {
        operatorHand.press(button);
        EXPECT_TRUE(
            until([&] { return comtradePanel >= 0 && runtime().isPanelVisible(comtradePanel); }));
        EXPECT_TRUE(operatorHand.waitIdle());
        operatorHand.pick("comtrade.format", format);
        operatorHand.pick("comtrade.revision", revision);
        EXPECT_TRUE(operatorHand.waitIdle());
        operatorHand.press("comtrade.save");
        PopupRequest request;
        EXPECT_TRUE(operatorHand.waitForPopup(kLong, &request));
        operatorHand.answer({!path.empty(), path});
        EXPECT_TRUE(operatorHand.waitIdle());
        return request;
    }
};

TEST_F(ComtradeOnSim, ARecordFromTheUnitAndTheSameRecordFromItsFileGiveTheUnitsWords) {
    startUnit(4, 3, "S\xB3up 7");
    openAndList(3);
    pickRecord(1);
    const std::string cfg = testFile("zapis.cfg");
    const PopupRequest dialog = exportWith("criteria.exportComtrade", 0, 1, cfg);
    EXPECT_EQ(dialog.kind, PopupKind::FileSelect);
    EXPECT_EQ(dialog.file.mode, FileDialogMode::Save);
    EXPECT_EQ(dialog.file.title, "Eksport COMTRADE");
    EXPECT_EQ(dialog.file.proposedName, "Slup_7_020203_040506.cfg");
    EXPECT_EQ(dialog.file.filterList, "*.cfg");
    EXPECT_TRUE(until([] { return comtradePanel < 0; })) << "the dialog closes once written";

    // The unit's words of slot 1 in the .dat, line by line.
    const std::string text = readText(cfg), dat = readText(testFile("zapis.dat"));
    EXPECT_EQ(fields(text, 0), (std::vector<std::string>{"Slup 7", "Wirak nr 5", "2013"}));
    EXPECT_EQ(fields(text, 1), (std::vector<std::string>{"16", "7A", "9D"}));
    EXPECT_EQ(fields(text, 21), (std::vector<std::string>{"02/02/2003", "04:05:06.000000"}));
    const sim::CriteriaEntry e = testEntry(1);
    for (int n = 0; n < 100; ++n) {
        const auto& w = e.samples[size_t(n)].w;
        const auto f = fields(dat, size_t(n));
        ASSERT_EQ(f.size(), 18u);
        EXPECT_EQ(f[2], std::to_string(std::min<int>(w[0], 20872))) << n;
        EXPECT_EQ(f[3], std::to_string(w[1])) << n;
        EXPECT_EQ(f[4], std::to_string(w[3])) << n;
        EXPECT_EQ(f[5], std::to_string(w[4])) << n;
        EXPECT_EQ(f[6], std::to_string(w[5])) << n;
        EXPECT_EQ(f[7], std::to_string(int16_t(w[6]))) << n;
        EXPECT_EQ(f[8], std::to_string(int16_t(w[7]))) << n;
        EXPECT_EQ(f[9], (w[2] & 1) != 0 ? "1" : "0") << n;
        EXPECT_EQ(f[15], (w[2] & 0x400) != 0 ? "1" : "0") << n;
    }

    // The record as a criteria file, read on the file panel and exported from there.
    operatorHand.press("criteria.save");
    ASSERT_TRUE(operatorHand.waitForPopup(kLong));
    operatorHand.answer({true, testFile("zapis.rkt")});
    ASSERT_TRUE(operatorHand.waitIdle());
    operatorHand.press("criteria.openFile");
    ASSERT_TRUE(until([&] { return criteriaFilePanel >= 0; }));
    ASSERT_TRUE(operatorHand.waitIdle());
    operatorHand.press("criteriaFile.open");
    ASSERT_TRUE(operatorHand.waitForPopup(kLong));
    operatorHand.answer({true, testFile("zapis.rkt")});
    ASSERT_TRUE(operatorHand.waitIdle());

    // The ratio the main panel shows is proposed; a wrong one is refused.
    operatorHand.press("criteriaFile.exportComtrade");
    ASSERT_TRUE(until([&] { return comtradePanel >= 0; }));
    ASSERT_TRUE(operatorHand.waitIdle());
    EXPECT_EQ(runtime().getValue(comtradePanel, kComtradeCtRatio), kTestCtRatio);
    EXPECT_FALSE(runtime().isDimmed(comtradePanel, kComtradeCtRatio));
    operatorHand.setValue("comtrade.ctRatio", 41);
    operatorHand.press("comtrade.save");
    ASSERT_TRUE(operatorHand.waitIdle());
    const auto boxes = operatorHand.popups();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().request.kind, PopupKind::Message);
    EXPECT_NE(boxes.back().request.text.find("Przekładnik 41.00 nie odtwarza zapisu"),
              std::string::npos);
    EXPECT_TRUE(runtime().isPanelVisible(comtradePanel));
    operatorHand.setValue("comtrade.ctRatio", kTestCtRatio);
    operatorHand.press("comtrade.save");
    ASSERT_TRUE(operatorHand.waitForPopup(kLong));
    operatorHand.answer({true, testFile("plik.cfg")});
    ASSERT_TRUE(operatorHand.waitIdle());
    EXPECT_EQ(readText(testFile("plik.dat")), dat) << "the counts recovered exactly";
    // The file knows the unit's name but not its number.
    EXPECT_EQ(fields(readText(testFile("plik.cfg")), 0),
              (std::vector<std::string>{"Slup 7", "Wirak", "1999"}));
    // The file keeps the entry's date in its title, and the export finds it there.
    EXPECT_EQ(fields(readText(testFile("plik.cfg")), 21),
              (std::vector<std::string>{"02/02/2003", "04:05:06.000000"}));
}

TEST_F(ComtradeOnSim, BinaryDataOfAVariant2UnitAndAWriteThatFails) {
    startUnit(2, 2);
    openAndList(2);
    pickRecord(0);
    // A folder that is not there: the write fails, the operator is told, the
    // dialog stays for another try.
    exportWith("criteria.exportComtrade", 1, 0, testFile("brak/zapis.cfg"));
    const auto boxes = operatorHand.popups();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().request.title, "Komunikat Wirak");
    EXPECT_NE(boxes.back().request.text.find("Błąd zapisu pliku"), std::string::npos);
    EXPECT_TRUE(comtradePanel >= 0 && runtime().isPanelVisible(comtradePanel));

    operatorHand.press("comtrade.save");
    ASSERT_TRUE(operatorHand.waitForPopup(kLong));
    operatorHand.answer({true, testFile("v2.cfg")});
    ASSERT_TRUE(operatorHand.waitIdle());
    const std::string cfg = readText(testFile("v2.cfg"));
    EXPECT_EQ(fields(cfg, 1), (std::vector<std::string>{"13", "5A", "8D"}));
    EXPECT_NE(cfg.find("\r\nBINARY\r\n"), std::string::npos);
    // 100 samples of 8 + 5·2 + 2 bytes; IMAX of sample 3 less 32767.
    const std::string dat = readText(testFile("v2.dat"));
    ASSERT_EQ(dat.size(), 100u * 20u);
    const auto at = [&](size_t i) { return uint8_t(dat[i]); };
    const int16_t imax = int16_t(at(3 * 20 + 10) | at(3 * 20 + 11) << 8);
    EXPECT_EQ(imax, testEntry(0).samples[3].w[1] - 32767);

    // Without a record the button says so.
    operatorHand.press("criteria.clear");
    ASSERT_TRUE(operatorHand.waitIdle());
    operatorHand.press("criteria.exportComtrade");
    ASSERT_TRUE(operatorHand.waitIdle());
    EXPECT_EQ(operatorHand.popups().back().request.text, "=== Brak danych do zapisu ===");
    EXPECT_LT(comtradePanel.load(), 0);
}

// The export takes the date the record was picked with: not the date its slot's
// entry is read with later (the unit's ring went round), nor whatever text the
// graph's title happens to hold.
TEST_F(ComtradeOnSim, TheRecordKeepsTheDateOfTheEntryItWasPickedBy) {
    startUnit(4, 3);
    openAndList(3);
    pickRecord(1);
    const std::string title = runtime().label(criteriaPanel, kRecCurrentGraph);
    EXPECT_EQ(title, formatRecordTitle("ABC", testRow(1, 1)));

    // The unit's ring goes round: slot 1 now holds another entry, and the list shows it.
    sim->withUnit(0, [](sim::UnitState& u) {
        for (int k = 3; k < 21; ++k) u.criteria.add(testEntry(k));
        sim::CriteriaEntry later = testEntry(1);
        later.time = {0x09, 0x08, 0x07, 0x06, 0x05, 0x04};
        u.criteria.add(later);
        return 0;
    });
    auto slotOneRereadShown = [&] {
        for (int r = 0; r < kCriteriaSlots; ++r)
            if (rowValue(r) == 1 && row(r).find("09-08-07 06:05:04") != std::string::npos)
                return true;
        return false;
    };
    ASSERT_TRUE(until(slotOneRereadShown));
    ASSERT_TRUE(operatorHand.waitIdle());
    EXPECT_EQ(runtime().label(criteriaPanel, kRecCurrentGraph), title);
    const std::string cfg = testFile("zapis.cfg");
    EXPECT_EQ(exportWith("criteria.exportComtrade", 0, 1, cfg).file.proposedName,
              "ABC_020203_040506.cfg");
    EXPECT_EQ(fields(readText(cfg), 21),
              (std::vector<std::string>{"02/02/2003", "04:05:06.000000"}));

    // A title that reads another date changes nothing of what is exported.
    runtime().setLabel(criteriaPanel, kRecCurrentGraph,
                       formatRecordTitle("ABC", formatEntryRow(1, " 11-11-11 11:11:11")));
    EXPECT_EQ(exportWith("criteria.exportComtrade", 0, 1, testFile("drugi.cfg")).file.proposedName,
              "ABC_020203_040506.cfg");
}
