#pragma once
// What a fleet backup leaves in its folder, apart from the unit's own files:
//   FOLDER/<number>_<name>/<yyyy-mm-dd_hhmmss>/   one folder per unit and run
//   .../manifest.json   the unit, the program's version, the times, every file
//                       with its size and SHA-256, the steps that failed, what
//                       changed since the unit's last backup
//   .../report.txt      the same for the operator to read
//   FOLDER/backups.csv  one row per unit and run
// Pure functions, but the digest (libgcrypt) and the look at earlier backups.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace wirak {

// A name as a folder's name: Polish letters without their marks, anything else
// outside A-Za-z0-9 and '-' as '_'; "Wirak" when nothing is left.
std::string asciiFolderName(const std::string& utf8);
// "<number>_<name>" and "yyyy-mm-dd_hhmmss".
std::string unitFolderName(int number, const std::string& utf8Name);
std::string runFolderName(const std::tm& local);
// "NN_yyyy-mm-dd_hhmmss" from a criteria slot and its entry's BCD date (day,
// month, two-digit year, hour, minute, second); a byte that is no BCD digit pair
// stands as it is in hexadecimal.
std::string criteriaBaseName(int slot, const uint8_t (&bcd)[6]);

// The units of --units: numbers and ranges ("5,7,20-24"), each 0-255, in the
// order given without repeats. False with the reason.
bool parseUnitList(const std::string& text, std::vector<int>* units, std::string* error);

// The SHA-256 of bytes as 64 lowercase hexadecimal digits.
std::string sha256Hex(const std::string& bytes);

// One file of a unit's backup.
struct BackupFile {
    std::string name;
    size_t size = 0;
    std::string sha256;
};

// A step that failed, with its reason: in English for the manifest, the report
// file and the command line (scripts read them), and as the operator reads them.
struct FailedStep {
    std::string step;
    std::string reason;
    std::string shownStep;
    std::string shownReason;
};

// What changed since the unit's previous backup in the same folder.
struct BackupChanges {
    std::string previousFolder;            // "5_ALFA/2027-01-04_220000"; empty: none
    std::vector<std::string> settings;     // "bank 1: Prąd I> [A]: 100.0 -> 120.0"
    std::vector<std::string> newEvents;    // "05-01-27 02:30:00 code 4 Pob.Io"
    std::vector<std::string> newCriteria;  // "03_2027-01-05_023000"
    bool any() const { return !settings.empty() || !newEvents.empty() || !newCriteria.empty(); }
};

struct BackupManifest {
    int unit = 0;
    std::string name;  // UTF-8
    int variant = 0;
    std::string programVersion;
    std::string started, ended;  // "2027-01-05T02:30:00"
    std::vector<BackupFile> files;
    std::vector<FailedStep> failed;
    BackupChanges changes;
    bool whole() const { return failed.empty(); }
};

// An ISO 8601 local time, "2027-01-05T02:30:00".
std::string isoTime(const std::tm& local);
std::string manifestJson(const BackupManifest& manifest);
// report.txt of one unit's backup.
std::string unitReport(const BackupManifest& manifest);
// One row of backups.csv (time, unit, name, result, folder), CR LF ended, and
// the header the file begins with.
std::string backupsCsvHeader();
std::string backupsCsvRow(const std::string& time, int unit, const std::string& name,
                          const std::string& result, const std::string& folder);

// The newest earlier run folder of the unit with this number under `root`
// ("5_*/<yyyy-mm-dd_hhmmss>" holding a manifest.json), other than `except`;
// its path relative to root, or nothing.
std::optional<std::string> previousBackup(const std::string& root, int unit,
                                          const std::string& except);

}  // namespace wirak
