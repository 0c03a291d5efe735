#include "backup/backup_feature.h"

#include <cstdio>
#include <string>
#include <vector>

#include "backup/backup_dialog.h"
#include "backup/backup_files.h"
#include "backup/backup_run.h"
#include "contract/feature.h"
#include "engine/flags.h"
#include "link/INIT.h"
#include "platform/i18n.h"
#include "runtime/runtime.h"
#include "search/device_search.h"
#include "search/reply_wait.h"
#include "search/search_state.h"
#include "ui/search_panel.h"

namespace wirak {

namespace {

// ---- the command line ----

// What --backup, --units and --line asked for (main thread before start-up,
// then the user-interface thread).
struct CommandRequest {
    std::string folder;
    std::string unitsText;
    std::vector<int> units;
    bool found = false;  // search first
    bool rs485 = false;  // the line --line names, for the search
};
CommandRequest request;

bool takeFolder(const std::string& value, std::string*) {
    request.folder = value;
    return true;
}

bool takeUnits(const std::string& value, std::string* error) {
    request.unitsText = value;
    if (value == "found") {
        request.found = true;
        request.units.clear();
        return true;
    }
    request.found = false;
    return parseUnitList(value, &request.units, error);
}

bool takeLine(const std::string& value, std::string* error) {
    if (value != "radio" && value != "rs485") {
        *error = "takes radio or rs485";
        return false;
    }
    request.rs485 = value == "rs485";
    return true;
}

void printLine(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The command prints a line per unit and step and stops on a signal.
class CommandProgress : public BackupProgress {
  public:
    void unitBegins(int, int, int) override {}
    void step(const std::string& line, const std::string&) override { printLine(line); }
    bool stopRequested() override { return runtime().exitPending(); }
};

// The units the search finds on the line --line names.
std::vector<int> searchUnits() {
    // The identification of the unit shown at start-up ends first (a number
    // nobody answers ends in the loss of link), so the search has the line.
    waitForIdleLine(20);
    LinkSuspended = 0;
    wysz_okno(0, 0, UiEvent::Commit, 0, 0);
    if (request.rs485)
        wysz_RS485(0, 0, UiEvent::Commit, 0, 0);
    else
        Szukaj_ADR(0, 0, UiEvent::Commit, 0, 0);
    std::vector<int> units;
    for (int i = 0; i < FoundCount && i < kMaxFoundUnits; ++i)
        units.push_back(FoundUnits[i].address);
    printLine("search: " + std::to_string(units.size()) + " units found");
    return units;
}

int runCommand() {
    if (!PortOpen) {
        printLine("backup: the port cannot be opened");
        return 1;
    }
    const std::vector<int> units = request.found ? searchUnits() : request.units;
    if (units.empty()) {
        printLine("backup: no unit found");
        return 1;
    }
    CommandProgress progress;
    const BackupOutcome outcome = runBackup(request.folder, units, progress);
    if (outcome.stopped) printLine("backup: stopped");
    return outcome.whole() ? 0 : 1;
}

CommandTask commandTask() {
    CommandTask task;
    if (request.folder.empty()) {
        if (!request.unitsText.empty()) task.error = "--units needs --backup FOLDER";
        return task;
    }
    if (request.unitsText.empty()) {
        task.error = "--backup needs --units LIST or --units found";
        return task;
    }
    task.run = runCommand;
    if (!request.units.empty()) task.startUnit = request.units.front();
    return task;
}

FeatureModule describe() {
    return FeatureModule{
        .name = "backup",
        .mainPanelButtons = {{kMainBackup, "backup", N_("Kopia zapasowa..."), kopia_zapasowa}},
        .panelActions = {{kSearchPanelName, kSearchBackup, kopia_zapasowa_szukaj}},
        .commandLineOptions =
            {{"--backup", "FOLDER",
              "no screen: the banks, events and criteria records of\n"
              "                       the units of --units saved into FOLDER, then the end",
              takeFolder, true},
             {"--units", "LIST",
              "the units to back up: numbers and ranges (5,7,20-24),\n"
              "                       or found (a search first)",
              takeUnits, false, true},
             {"--line", "radio|rs485", "the line --units found searches (radio by default)",
              takeLine, false, true}},
        .commandTask = commandTask,
    };
}

}  // namespace

const FeatureModule& backupFeature() {
    static const FeatureModule feature = describe();
    return feature;
}

}  // namespace wirak
