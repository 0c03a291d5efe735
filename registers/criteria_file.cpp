#include "registers/criteria_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "contract/feature.h"
#include "contract/unit_identity.h"
#include "platform/atomic_file.h"
#include "platform/cp1250.h"
#include "platform/i18n.h"
#include "platform/regular_file.h"
#include "registers/criteria_plot.h"
#include "registers/criteria_views.h"
#include "runtime/runtime.h"
#include "ui/criteria_file_panel.h"
#include "ui/criteria_panel.h"
#include "ui/main_panel.h"

namespace wirak {

std::atomic<int32_t> CriteriaFileCounter{0};
std::atomic<int> FileCursorIndex{0};
SharedPanelHandle<CriteriaFilePanelControl, RecordViewControl> criteriaFilePanel{-1};

namespace {

// What the file panel shows; user-interface thread only.
CriteriaFileData fileData;
std::string fileStem =
    "rejestr";  // the name of the file read last, without its folder and extension
RecordPlots filePlots;

// A criteria file is some 30 KB; anything far larger is not one.
constexpr size_t kLargestFile = 1 << 20;

constexpr const char* kFileTitle = N_("Komunikat Wirak");

// Reads a whole file; false with the operator's text when it cannot be read.
bool readWholeFile(const std::string& path, std::string* text, std::string* problem) {
    switch (readRegularFile(path, kLargestFile, text, problem)) {
        case FileRead::Read:
            return true;
        case FileRead::TooLarge:
            *problem = N_("Plik jest za duży na plik rejestru kryterialnego");
            return false;
        case FileRead::Failed:
            // A missing or unreadable file: the system's reason; a folder, a FIFO
            // or a device: what it is.
            if (errno != EISDIR && errno != EINVAL)
                *problem = format(tr("Nie można otworzyć pliku: %1"), *problem);
            return false;
    }
    return false;
}

void refuseFile(const std::string& path, const std::string& problem) {
    runtime().messagePopup(
        kFileTitle,
        format(tr("Nie odczytano pliku rejestru kryterialnego\n%1\n\n%2."), path, tr(problem)));
}

// The file panel shows what was read: steps of reading a file after its image.
void showFileRecord(int panel) {
    runtime().setLabel(panel, kRecCurrentGraph, fileData.title);
    clearRecordView(panel);
    drawRecord(panel, fileData.record, fileData.FileVariant > 2, &filePlots);
    FileCursorIndex = kFirstShownSample;
    placeRecordCursors(panel, filePlots, kFirstShownSample);
    showRecordValuesOn(panel, fileData.record, FileCursorIndex);
    criteriaViews().drawFileTrajectory();
}

}  // namespace

const CriteriaFileData& criteriaFileData() {
    return fileData;
}

int printPanelWithout(int panel, std::span<const int> hidden, const std::string& title) {
    std::vector<bool> wasVisible;
    for (int control : hidden) {
        wasVisible.push_back(runtime().isVisible(panel, control));
        runtime().setVisible(panel, control, false);
    }
    const int status = runtime().printPanel(panel, {title, "", true});
    // Each control comes back as it was: the trajectory button stays hidden for
    // units that have no trajectory.
    for (size_t i = 0; i < hidden.size(); ++i)
        runtime().setVisible(panel, hidden[i], wasVisible[i]);
    if (status < 0) runtime().messagePopup(N_("Uwaga"), N_("Błąd wydruku"));
    return status;
}

bool wholeRecordOrTell(const char* noRecordText) {
    // The last block may have come after the last poll tick.
    finishTransferIfWhole();
    if (RecordDataPresent != 0) return true;
    if (RecordIncomplete != 0) {
        const int samples = std::min<int>(RecordSampleIndex, kRecordSamples);
        char text[256];
        if (RecordTransferActive != 0)
            std::snprintf(text, sizeof text,
                          tr("=== Rejestracja niekompletna ===\nOdczyt trwa: odebrano %d ze %d "
                             "próbek.\nZaczekaj na koniec odczytu."),
                          samples, kRecordSamples);
        else
            std::snprintf(text, sizeof text,
                          tr("=== Rejestracja niekompletna ===\nOdczyt przerwany: odebrano %d ze "
                             "%d próbek.\nWybierz zdarzenie ponownie."),
                          samples, kRecordSamples);
        runtime().messagePopup(N_("Komunikat"), text);
        return false;
    }
    if (noRecordText == nullptr) return true;
    runtime().messagePopup(N_("Komunikat"), noRecordText);
    return false;
}

void resetCriteriaFilesToStartup() {
    CriteriaFileCounter = 0;
    FileCursorIndex = 0;
    fileData = {};
}

int zapisz_kryt_plik(int panel, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    if (!wholeRecordOrTell(N_("=== Brak danych do zapisu ==="))) return 0;
    const std::time_t now = std::time(nullptr);
    std::tm date{};
    localtime_r(&now, &date);
    const std::string unitName = runtime().getFirstLine(mainPanel(), kMainName);
    const int counter = ++CriteriaFileCounter;

    std::string path;
    const SaveChoice choice =
        runtime().saveFilePopup(N_("Zapis do pliku"), criteriaFileName(unitName, date, counter),
                                "*.rkt", FileDialogButton::Save, &path);
    if (choice == SaveChoice::Cancelled) return 0;
    // An existing file kept as it is gives its number back; a cancelled dialog does not.
    if (choice == SaveChoice::KeptExisting) {
        --CriteriaFileCounter;
        return 0;
    }

    const std::string title = utf8ToCp1250(runtime().label(panel, kRecCurrentGraph));
    const CriteriaFileImage image =
        fillCriteriaFileImage(criteriaRecord(RecordSlot), title, unitIdentity().variant);
    int code = 0;
    std::string error;
    if (!writeFileAtomically(path, formatCriteriaFile(image), &error, &code)) {
        char text[1200];
        std::snprintf(text, sizeof text, tr("======Błąd zapisu pliku - %s kod błędu = %d"),
                      path.c_str(), code);
        runtime().messagePopup(kFileTitle, std::string(text) + "\n" + error);
    }
    return 0;
}

int drukuj_kryt(int panel, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    // A panel without a record prints as it stands; part of a record does not.
    if (!wholeRecordOrTell(nullptr)) return 0;
    std::vector<int> hidden(std::begin(kCritButtons), std::end(kCritButtons));
    hidden.push_back(kCritReading);
    printPanelWithout(panel, hidden, N_("Rejestr kryterialny"));
    return 0;
}

int zapisz_obraz_kryt(int panel, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    const std::time_t now = std::time(nullptr);
    std::tm date{};
    localtime_r(&now, &date);
    const std::string unitName = runtime().getFirstLine(mainPanel(), kMainName);
    const std::string name = criteriaFileName(unitName, date, CriteriaFileCounter + 1);
    runtime().saveGraphImage(panel, {kRecCurrentGraph, kRecBinaryGraph},
                             std::filesystem::path(name).replace_extension(".png").string());
    return 0;
}

int display_kryt_plik(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    if (criteriaFilePanel >= 0) {
        runtime().showPanel(criteriaFilePanel);
        return 0;
    }
    const int panel = runtime().loadPanel(kCriteriaFilePanelName);
    if (panel < 0) return -1;
    if (criteriaViews().loadFileTrajectory() < 0) {
        runtime().discardPanel(panel);
        return -1;
    }
    criteriaFilePanel = panel;
    fileData = {};
    FileCursorIndex = 0;
    clearRecordView(panel);
    runtime().showPanel(panel);
    return 0;
}

int odczyt_kryt_plik(int panel, int control, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    const int groups = control == kCritFileOpenOlder ? kOlderFileGroups : kFileGroups;
    std::string path;
    if (runtime().openFilePopup(N_(" Odczyt z Pliku "), "*.rkt", &path) == FileSelection::Cancelled)
        return 0;

    // A file that is not a whole criteria table of this layout is refused before
    // anything on the panel changes.
    std::string text, problem;
    CriteriaFileImage image;
    if (!readWholeFile(path, &text, &problem) ||
        !parseCriteriaFile(text, groups, &image, &problem)) {
        refuseFile(path, problem);
        return 0;
    }
    fileData = readCriteriaFileImage(image);
    fileStem = std::filesystem::path(path).stem().string();
    showFileRecord(panel);
    return 0;
}

int wartosc_IMAX_plik(int panel, int control, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    FileCursorIndex = followCursor(panel, control, kRecBinaryGraph, filePlots.binary1);
    showRecordValuesOn(panel, fileData.record, FileCursorIndex);
    return 0;
}

int wartosc_BI_plik(int panel, int control, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    FileCursorIndex = followCursor(panel, control, kRecCurrentGraph, filePlots.imax);
    showRecordValuesOn(panel, fileData.record, FileCursorIndex);
    return 0;
}

int skala_imax_plik(int panel, int, UiEvent event, int, int) {
    if (event == UiEvent::ValueChanged) zoomRecordAxis(panel, kRecZoomImax, YAxis::Left);
    return 0;
}

int skala_io_plik(int panel, int, UiEvent event, int, int) {
    if (event == UiEvent::ValueChanged) zoomRecordAxis(panel, kRecZoomIo, YAxis::Right);
    return 0;
}

int drukuj_kryt_plik(int panel, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    printPanelWithout(panel, kCritFileButtons, N_("Rejestr kryterialny z pliku"));
    return 0;
}

int zapisz_obraz_kryt_plik(int panel, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    runtime().saveGraphImage(panel, {kRecCurrentGraph, kRecBinaryGraph}, fileStem + ".png");
    return 0;
}

int close_kryt_plik(int panel, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    criteriaViews().discardFileTrajectory();
    runtime().discardPanel(panel);
    criteriaFilePanel = -1;
    fileData = {};
    return 0;
}

int rejestrator_imp_plik(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    criteriaViews().showFileTrajectory();
    return 0;
}

}  // namespace wirak
