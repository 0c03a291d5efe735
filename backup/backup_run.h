#pragma once
// The fleet backup: for each unit in turn, both banks of the protection
// settings with the service record, the whole event register, the criteria
// register and every record behind it are read and saved into
// FOLDER/<number>_<name>/<yyyy-mm-dd_hhmmss>/ (backup/backup_files.h), then
// the next unit. Nothing is written to any unit. A unit that does not answer,
// or whose reading fails part way, is reported and skipped; the others go on.
//
// It runs on the user-interface thread with the line to itself, as the device
// search does: the readers and the poll stopped, the engine in reply-wait mode
// (a unit that does not answer is no loss of link), the answers taken by
// handlers of its own for the run. Afterwards the readers, the poll timer, the
// unit number and what the program knew of the current unit are as before.

#include <string>
#include <vector>

namespace wirak {

// What the run tells as it goes, and whether it is to stop.
class BackupProgress {
  public:
    virtual ~BackupProgress() = default;
    // Unit i (0-based) of n begins.
    virtual void unitBegins(int index, int count, int number) = 0;
    // One line per unit and step: "unit 5 ALFA: bank 1 saved", "unit 9: no answer"
    // (for the command line, in English), and the step alone in the operator's
    // language ("bank 1 zapisany").
    virtual void step(const std::string& line, const std::string& shown) = 0;
    // Asked before every step: true ends the run after the step that ran,
    // keeping what was saved.
    virtual bool stopRequested() = 0;
};

struct BackupUnitResult {
    int number = 0;
    std::string name;  // UTF-8; empty when the unit never answered
    bool answered = false;
    bool whole = false;
    std::string folder;  // relative to the backup's folder; empty when nothing was saved
    bool changed = false;
};

struct BackupOutcome {
    std::vector<BackupUnitResult> units;
    bool stopped = false;  // ended early by stopRequested
    std::string report;    // every unit's report, one after another (report.txt)
    std::string summary;   // a line per unit in the operator's language
    std::string printout;  // the summary with what changed in full, for the printer
    // Every unit named was saved whole (and at least one was named).
    bool whole() const;
};

// Backs up `units` into `folder` (made when missing). The port must be open.
// User-interface thread.
BackupOutcome runBackup(const std::string& folder, const std::vector<int>& units,
                        BackupProgress& progress);

// True while a backup runs (any thread).
bool backupRunning();

}  // namespace wirak
