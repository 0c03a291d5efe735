#include "registers/comtrade_export.h"

#include <cstdio>
#include <ctime>

#include "contract/feature.h"
#include "link/READER.h"
#include "platform/atomic_file.h"
#include "platform/cp1250.h"
#include "registers/criteria_file.h"
#include "registers/criteria_register.h"
#include "runtime/runtime.h"
#include "settings/settings_record.h"
#include "ui/comtrade_panel.h"
#include "ui/criteria_panel.h"
#include "ui/main_panel.h"

namespace wirak {

SharedPanelHandle<ComtradePanelControl> comtradePanel{-1};

namespace {

constexpr const char* kTitle = "Eksport COMTRADE";
constexpr const char* kFileTitle = "Komunikat Wirak";

// The record the open dialog is about (user-interface thread only).
struct PendingExport {
    CriteriaRecord record;
    ComtradeRecord out;     // names and date; samples filled on saving
    bool fromFile = false;  // counts to be recovered with the dialog's ratio
};
PendingExport pending;

bool setDate(ComtradeRecord* r, int day, int month, int yy, int hour, int minute, int second) {
    if (day < 1 || day > 31 || month < 1 || month > 12 || yy < 0 || yy > 99 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    r->day = day;
    r->month = month;
    r->year = 2000 + yy;  // the unit keeps two digits; its records are of this century
    r->hour = hour;
    r->minute = minute;
    r->second = second;
    r->dateKnown = true;
    // The unit's clock is set from the PC's local time.
    std::tm t{};
    t.tm_mday = day;
    t.tm_mon = month - 1;
    t.tm_year = r->year - 1900;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    if (std::mktime(&t) != -1) r->utcOffsetMinutes = int(t.tm_gmtoff / 60);
    return true;
}

// The name between the brackets of a record title (" Wirak nr : [ABC]. ...").
std::string nameFromTitle(const std::string& title) {
    const size_t open = title.find('['), close = title.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open) return {};
    return title.substr(open + 1, close - open - 1);
}

int openDialog(const std::string& title, bool fromFile, float ratio) {
    if (comtradePanel < 0) {
        const int panel = runtime().loadPanel(kComtradePanelName);
        if (panel < 0) return -1;
        comtradePanel = panel;
    }
    const auto panel = comtradePanel.load();
    pending.fromFile = fromFile;
    std::string shown = title;
    if (!pending.out.dateKnown) shown += "  (bez daty: 01-01-00 00:00:00)";
    runtime().setText(panel, kComtradeRecord, shown);
    runtime().setValue(panel, kComtradeCtRatio, ratio);
    runtime().setDimmed(panel, kComtradeCtRatio, !fromFile);
    runtime().setText(
        panel, kComtradeNote,
        fromFile ? "Zapis z pliku: liczby przetwornika odtwarzane z wartości i przekładnika,\n"
                   "którym je przeliczono (proponowany z panelu głównego)."
                 : "Zapis z Wiraka: plik danych zawiera liczby przetwornika,\n"
                   "współczynniki a, b dają wartości w amperach po stronie pierwotnej.");
    runtime().showPanelModal(panel);
    return 0;
}

void closeDialog() {
    const auto panel = comtradePanel.load();
    if (panel < 0) return;
    runtime().discardPanel(panel);
    comtradePanel = -1;
}

// The pair replaced together: a .cfg never stands beside a .dat it does not describe.
bool writePair(const std::string& cfgPath, const ComtradeFiles& files) {
    int code = 0;
    std::string error;
    if (writeFilePairAtomically(cfgPath, files.cfg, comtradeDataPath(cfgPath), files.dat, &error,
                                &code))
        return true;
    // The error names the file of the pair that failed.
    const std::string failed = error.substr(0, error.rfind(": "));
    char text[1200];
    std::snprintf(text, sizeof text, "======Błąd zapisu pliku - %s kod błędu = %d", failed.c_str(),
                  code);
    runtime().messagePopup(kFileTitle, std::string(text) + "\n" + error);
    return false;
}

}  // namespace

bool comtradeDateFromRecord(const CriteriaRecord& from, ComtradeRecord* r) {
    if (!from.DateKnown) return false;
    int v[6];
    for (size_t k = 0; k < from.Date.size(); ++k) {
        const int high = from.Date[k] >> 4, low = from.Date[k] & 0x0F;
        if (high > 9 || low > 9) return false;  // the list shows such a byte as "ff"
        v[k] = high * 10 + low;
    }
    return setDate(r, v[0], v[1], v[2], v[3], v[4], v[5]);
}

std::string comtradeFileName(const ComtradeRecord& r) {
    char date[32] = "";
    if (r.dateKnown)
        std::snprintf(date, sizeof date, "_%02d%02d%02d_%02d%02d%02d", r.day, r.month, r.year % 100,
                      r.hour, r.minute, r.second);
    // A file name without the characters a path or the format would trip over.
    std::string name = comtradeText(r.stationName, "Wirak");
    for (char& c : name)
        if (c == '/' || c == ' ' || c == '\\') c = '_';
    return name + date + ".cfg";
}

int eksport_comtrade(int panel, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    if (!wholeRecordOrTell("=== Brak danych do zapisu ===")) return 0;
    pending = {};
    pending.record = criteriaRecord(RecordSlot);
    const CriteriaRecord& r = pending.record;
    pending.out.stationName = cp1250ToUtf8(unit_name);
    pending.out.deviceId = "Wirak nr " + std::to_string(adres_urzadzenia.load());
    pending.out.variant = r.Variant;
    pending.out.ctRatio = r.CtRatio;
    comtradeDateFromRecord(r, &pending.out);
    return openDialog(runtime().label(panel, kRecCurrentGraph), false, r.CtRatio);
}

int eksport_comtrade_plik(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    const CriteriaFileData& file = criteriaFileData();
    if (file.title.empty()) {
        runtime().messagePopup("Komunikat", "=== Brak danych do zapisu ===");
        return 0;
    }
    pending = {};
    pending.record = file.record;
    const std::string name = nameFromTitle(file.title);
    pending.out.stationName = name;
    pending.out.deviceId = "Wirak";  // the file does not name the unit's number
    pending.out.variant = file.FileVariant;
    comtradeDateFromRecord(file.record, &pending.out);
    // As the criteria panel scales its currents: with the ratio the main panel shows.
    const float ratio = static_cast<float>(runtime().getValue(mainPanel(), kMainCtRatio));
    return openDialog(file.title, true, ratio);
}

int zapisz_comtrade(int panel, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    ComtradeRecord out = pending.out;
    if (pending.fromFile) {
        out.ctRatio = static_cast<float>(runtime().getValue(panel, kComtradeCtRatio));
        const int inexact =
            samplesFromValues(pending.record, out.variant, out.ctRatio, &out.samples);
        if (inexact > 0) {
            char text[400];
            std::snprintf(text, sizeof text,
                          "Przekładnik %.2f nie odtwarza zapisu: %d wartości nie daje się\n"
                          "odtworzyć z liczb przetwornika. Podaj przekładnik, którym\n"
                          "przeliczono zapis.",
                          double(out.ctRatio), inexact);
            runtime().messagePopup(kTitle, text);
            return 0;
        }
    } else {
        out.samples = samplesFromWords(pending.record);
    }
    ComtradeOptions options;
    options.format = runtime().getRingIndex(panel, kComtradeFormat) == 1 ? ComtradeFormat::Binary
                                                                         : ComtradeFormat::Ascii;
    options.revision = runtime().getInt(panel, kComtradeRevision) == 2013 ? 2013 : 1999;

    std::string path;
    if (runtime().saveFilePopup(kTitle, comtradeFileName(out), "*.cfg", FileDialogButton::Save,
                                &path) != SaveChoice::Write)
        return 0;

    const ComtradeFiles files = writeComtrade(out, options);
    if (!writePair(path, files)) return 0;
    closeDialog();
    if (files.clampedSamples > 0)
        runtime().messagePopup(kTitle,
                               std::to_string(files.clampedSamples) +
                                   " próbek poza zakresem formatu BINARY zapisano o jedną "
                                   "jednostkę bliżej (format ASCII zapisuje je dokładnie).");
    return 0;
}

int zamknij_comtrade(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    closeDialog();
    return 0;
}

}  // namespace wirak
