// The names a backup gives its folders and files, the unit list of --units, the
// digest and the manifest's text.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "backup/backup_files.h"

using namespace wirak;
namespace fs = std::filesystem;

// Calls the naming, parsing, digest and manifest helpers directly, with no simulated unit or child
// process. Four of the tests pass values in memory; the last builds a small tree of run folders
// under the temporary directory and lets previousBackup choose among them. The tests share no
// state, so their order does not matter.
TEST(BackupNames, FolderNamesArePlainAscii) {
    // Polish letters lose their marks, other characters become underscores, trailing blanks vanish
    // without leaving any, and an empty name still gives a usable folder name.
    const struct {
        const char* name;
        const char* folder;
    } cases[] = {
        {"ALFA", "ALFA"},   {"Łódź 2", "Lodz_2"}, {"Słup/12", "Slup_12"}, {"Żółw-ęś", "Zolw-es"},
        {"a.b,c", "a_b_c"}, {"", "Wirak"},        {"KOŃ  ", "KON"},
    };
    for (const auto& c : cases) EXPECT_EQ(asciiFolderName(c.name), c.folder) << c.name;
    EXPECT_EQ(unitFolderName(5, "Łódź"), "5_Lodz");
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so 127 and 0 mean January 2027.
    t.tm_year = 127, t.tm_mon = 0, t.tm_mday = 5, t.tm_hour = 2, t.tm_min = 3, t.tm_sec = 9;
    EXPECT_EQ(runFolderName(t), "2027-01-05_020309");
    EXPECT_EQ(isoTime(t), "2027-01-05T02:03:09");
    // Each byte holds two decimal digits, in the order day, month, year, hour, minute, second:
    // 0x31 0x12 0x26 gives 2026-12-31.
    const uint8_t date[6] = {0x31, 0x12, 0x26, 0x23, 0x59, 0x01};
    EXPECT_EQ(criteriaBaseName(3, date), "03_2026-12-31_235901");
}

TEST(BackupNames, UnitListsAreNumbersAndRanges) {
    std::vector<int> units;
    std::string error;
    ASSERT_TRUE(parseUnitList("5,7,20-24", &units, &error)) << error;
    EXPECT_EQ(units, (std::vector<int>{5, 7, 20, 21, 22, 23, 24}));
    // The list keeps the order written and drops the second 9; 0 and 255 are the accepted limits.
    // The previous result in units is replaced, not extended.
    ASSERT_TRUE(parseUnitList("9,3-4,9,0,255", &units, &error));
    EXPECT_EQ(units, (std::vector<int>{9, 3, 4, 0, 255}));
    for (const char* bad : {"", "5,", "256", "4-2", "a", "1-", "-3", "5;6", " 5", "1000"}) {
        EXPECT_FALSE(parseUnitList(bad, &units, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST(BackupDigest, Sha256OfKnownTexts) {
    // The end-to-end check computes its expected digests with this same function, so an error
    // would match itself there; fixed digests expose it.
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(BackupManifest, NamesTheUnitFilesFailuresAndChanges) {
    BackupManifest m;
    m.unit = 5;
    // The quotes must come out escaped in the JSON, while the Polish letters stay as UTF-8.
    m.name = "Łódź \"2\"";
    m.variant = 4;
    m.programVersion = "1.0.0";
    m.started = "2027-01-05T02:00:00";
    m.ended = "2027-01-05T02:01:00";
    m.files = {{"bank1.nst", 500, "ab"}};
    m.failed = {
        {"events", "no answer at record 7", "zdarzenia", "brak odpowiedzi przy zdarzeniu 7"}};
    m.changes.previousFolder = "5_Lodz/2027-01-04_020000";
    m.changes.settings = {"bank 1: Prąd I> [A]: 100.0 -> 120.0"};
    const std::string json = manifestJson(m);
    EXPECT_NE(json.find("\"unit\": {\"number\": 5, \"name\": \"Łódź \\\"2\\\"\", \"variant\": 4}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"name\": \"bank1.nst\", \"size\": 500, \"sha256\": \"ab\"}"),
              std::string::npos);
    EXPECT_NE(json.find("{\"step\": \"events\", \"reason\": \"no answer at record 7\"}"),
              std::string::npos);
    // One failed step is enough to deny wholeness, even with a saved file listed.
    EXPECT_NE(json.find("\"whole\": false"), std::string::npos);
    const std::string report = unitReport(m);
    EXPECT_NE(report.find("failed: events: no answer at record 7"), std::string::npos) << report;
    EXPECT_NE(report.find("since 5_Lodz/2027-01-04_020000: changed"), std::string::npos);
    // The step as the operator reads it stays out of what scripts read.
    EXPECT_EQ(json.find("zdarzenia"), std::string::npos);
    EXPECT_EQ(report.find("zdarzenia"), std::string::npos);
    // The comma inside the name forces quotes around that field.
    EXPECT_EQ(backupsCsvRow("t", 5, "A,B", "saved", "5_A"), "t,5,\"A,B\",saved,5_A\r\n");
}

// Only a run folder that holds a manifest counts as an earlier backup, and the
// newest of them is taken; another unit's, or the run itself, are not.
TEST(BackupManifest, TheEarlierBackupIsTheNewestWholeRunFolderOfTheUnit) {
    // The process id keeps test processes running side by side out of each other's folders.
    const fs::path root =
        fs::temp_directory_path() / ("wirak-previous-" + std::to_string(::getpid()));
    fs::remove_all(root);
    auto run = [&](const std::string& unit, const std::string& name, bool manifest) {
        fs::create_directories(root / unit / name);
        if (manifest) std::ofstream(root / unit / name / "manifest.json") << "{}\n";
    };
    run("5_A", "2027-01-01_000000", true);
    run("5_B", "2027-01-03_000000", true);   // renamed unit, same number
    run("5_A", "2027-01-04_000000", false);  // killed before its manifest
    run("55_A", "2027-01-05_000000", true);
    run("5_A", "2027-01-06_000000", true);  // the run now
    // 01-06 is the run itself, 01-05 belongs to unit 55 and 01-04 has no manifest, which leaves
    // 01-03.
    EXPECT_EQ(previousBackup(root.string(), 5, "5_A/2027-01-06_000000"), "5_B/2027-01-03_000000");
    EXPECT_EQ(previousBackup(root.string(), 6, ""), std::nullopt);
    fs::remove_all(root);
}
