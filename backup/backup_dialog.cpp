#include "backup/backup_dialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "backup/backup_run.h"
#include "engine/flags.h"
#include "engine/operator.h"
#include "link/READER.h"
#include "platform/i18n.h"
#include "runtime/frontend.h"
#include "runtime/runtime.h"
#include "search/search_state.h"

namespace wirak {

namespace {

constexpr const char* kTitle = N_("Kopia zapasowa");

// The dialog follows the run: the unit on its first line, the step below it.
class DialogProgress : public BackupProgress {
  public:
    explicit DialogProgress(int dialog) : dialog_(dialog) {}

    void unitBegins(int index, int count, int number) override {
        index_ = index;
        count_ = count;
        steps_ = 0;
        unit_ = format(tr("Wirak %1 z %2: nr %3"), index + 1, count, number);
        show(unit_, "");
    }
    void step(const std::string& line, const std::string& shown) override {
        // The unit's name comes with its first answer: "unit 5 ALFA: bank 1 saved".
        const std::string who = line.substr(0, line.find(": "));
        if (who.find(' ', 5) != std::string::npos)
            unit_ = format(tr("Wirak %1 z %2: nr %3"), index_ + 1, count_, who.substr(5));
        ++steps_;
        show(unit_, shown);
    }
    bool stopRequested() override {
        // Within a unit the bar moves a little with every step saved: how many
        // criteria entries a unit holds is known only on the way.
        const int inUnit = std::min(90, steps_ * 4);
        const int percent = count_ == 0 ? 0 : (index_ * 100 + inUnit) / count_;
        bool stop = runtime().updateProgressDialog(dialog_, percent) == 1;
        runtime().processPendingEvents();
        stop = stop || runtime().updateProgressDialog(dialog_, percent) == 1;
        return stop || runtime().exitPending();
    }

  private:
    void show(const std::string& unit, const std::string& step) {
        runtime().setProgressLabel(dialog_, unit + "\n" + step);
    }
    int dialog_;
    int index_ = 0, count_ = 0, steps_ = 0;
    std::string unit_;
};

// The report on paper: the preview and the print dialog, then the pages under
// a header that names how many units were backed up and into which folder.
void printReport(const BackupOutcome& outcome, const std::string& folder, size_t units) {
    TextPrintRequest request;
    request.title = kTitle;
    request.subject = format(tr("Kopia zapasowa: %1"), folder);
    request.unit = format(tr("Liczba Wiraków: %1"), units);
    request.showDialog = true;
    std::string text = outcome.printout;
    if (outcome.stopped) text += tr("Kopia przerwana.") + std::string("\n");
    if (runtime().printTextDocument(text, request) < 0)
        ShowMessage(N_("Uwaga"), N_("--- Błąd Wydruku ---"));
}

bool chooseFolder(std::string* folder) {
    FileSelectRequest request;
    request.mode = FileDialogMode::Folder;
    request.title = N_("Kopia zapasowa - wybierz folder");
    request.allowNewFolders = true;
    request.button = FileDialogButton::Select;
    return runtime().fileSelectPopup(request, folder) != FileSelection::Cancelled;
}

void backUp(const std::vector<int>& units) {
    if (!PortOpen) {
        ShowMessage(kUnitTitle, kNoPortText);
        return;
    }
    if (backupRunning()) return;
    std::string folder;
    if (!chooseFolder(&folder)) return;
    const int dialog =
        runtime().createProgressDialog(kTitle, N_("Łączenie..."), true, N_("Przerwij"));
    DialogProgress progress(dialog);
    const BackupOutcome outcome = runBackup(folder, units, progress);
    runtime().discardProgressDialog(dialog);
    std::string text = outcome.summary;
    if (outcome.stopped) text += tr("Kopia przerwana.") + std::string("\n");
    text += format(tr("Raport każdego Wiraka: report.txt w jego folderze w %1"), folder);
    // The report and the question whether to print it are one box: one step.
    if (runtime().confirmPopup(kTitle, text + "\n\n" + tr("Drukować raport?")) == 1)
        printReport(outcome, folder, units.size());
}

}  // namespace

int kopia_zapasowa(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    backUp({adres_urzadzenia.load()});
    return 0;
}

int kopia_zapasowa_szukaj(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    std::vector<int> units;
    for (int i = 0; i < FoundCount && i < kMaxFoundUnits; ++i)
        units.push_back(FoundUnits[i].address);
    if (units.empty()) {
        ShowMessage(kTitle, N_("Nie znaleziono żadnego Wiraka.\nNajpierw wyszukaj Wiraki."));
        return 0;
    }
    backUp(units);
    return 0;
}

}  // namespace wirak
