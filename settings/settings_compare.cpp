#include "settings/settings_compare.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "contract/feature.h"
#include "engine/operator.h"
#include "platform/cp1250.h"
#include "platform/i18n.h"
#include "platform/xdg_dirs.h"
#include "runtime/runtime.h"
#include "settings/settings_file.h"
#include "settings/settings_record.h"
#include "settings/settings_source.h"
#include "ui/main_panel.h"
#include "ui/settings_compare_panel.h"

namespace wirak {

SharedPanelHandle<SettingsComparePanelControl> settingsComparePanel{-1};

namespace {

// How a row reads its slot of the settings image.
enum class Kind {
    Name,         // slots 0-9, the name's bytes
    Tenths,       // a value at 0.1
    Hundredths,   // a value at 0.01
    Whole,        // a byte
    Active,       // an input's active state: the slot's lowest bit
    Blocking,     // an input's blocking bit: clear is "TAK" (blocked)
    BlockByte,    // 0 "TAK", any other "NIE" (Blokada Zab.I>>)
    BlockTriple,  // 0 "TAK", 1 "NIE", other "???"
    Direction,    // 0 Ro<, 1 Ro>, other ???
    YesNo,        // non-zero "TAK"
};

struct RowSpec {
    const char* label;
    int slot;
    Kind kind;
    bool service;   // from the service record: unknown until it is read
    bool variant3;  // only units of variant 3 and above have it
};

// The rows in the order of the printout: the name and bank, the protection
// settings, then the service settings.
constexpr RowSpec kRows[] = {
    {N_("Nazwa"), 0, Kind::Name, false, false},
    {N_("Bank"), 34, Kind::Whole, false, false},
    {N_("Przekładnik Pradowy"), 18, Kind::Hundredths, false, false},
    {N_("Przekładnik Nap."), 20, Kind::Hundredths, false, false},
    {N_("Stan Rozłacznika.ts [s]"), 19, Kind::Hundredths, false, false},
    {N_("Zab. U> [V]"), 21, Kind::Hundredths, false, false},
    {N_("Prąd Io> [A]"), 10, Kind::Tenths, false, false},
    {N_("Czas opz. to> [s]"), 11, Kind::Tenths, false, false},
    {N_("Prąd I>> [A]"), 12, Kind::Tenths, false, false},
    {N_("Czas opz. t>> [s]"), 13, Kind::Hundredths, false, false},
    {N_("Prąd I> [A]"), 14, Kind::Tenths, false, false},
    {N_("Czas opz. t> [s]"), 15, Kind::Hundredths, false, false},
    {N_("Asymetria Ia> [%]"), 16, Kind::Tenths, false, false},
    {N_("Czas opz. ta> [s]"), 17, Kind::Hundredths, false, false},
    {N_("Nap. Uo> [V]"), 50, Kind::Hundredths, false, true},
    {N_("Zab. Kierunkowe Ro"), 51, Kind::Direction, false, true},
    {N_("Blokada Zab.I>>"), 47, Kind::BlockByte, true, false},
    {N_("Blokada Zab.U>"), 48, Kind::BlockTriple, true, false},
    {N_("Blokada Zab.Ro"), 49, Kind::BlockTriple, true, false},
    {N_("Prąd Iblok [A]"), 22, Kind::Tenths, true, false},
    {N_("Nap.Zn.Akum. [V]"), 36, Kind::Tenths, true, false},
    {N_("Czas imp.Twd [s]"), 23, Kind::Tenths, true, false},
    {N_("Czas KasSPZ [s]"), 24, Kind::Tenths, true, false},
    {N_("Czas odp.Tio [s]"), 25, Kind::Hundredths, true, false},
    {N_("Czas odp.Ti> [s]"), 26, Kind::Hundredths, true, false},
    {N_("Czas odp.Ti>> [s]"), 27, Kind::Hundredths, true, false},
    {N_("Czas odp.Ts [s]"), 28, Kind::Hundredths, true, false},
    {N_("Wsp. hamowania 2h"), 46, Kind::Whole, true, false},
    {N_("Stan Aktywny WE3"), 37, Kind::Active, true, false},
    {N_("Blokada WE3"), 38, Kind::Blocking, true, false},
    {N_("Stan Aktywny WE4"), 39, Kind::Active, true, false},
    {N_("Blokada WE4"), 40, Kind::Blocking, true, false},
    {N_("Stan Aktywny WE5"), 41, Kind::Active, true, false},
    {N_("Stan Aktywny WE6"), 42, Kind::Active, true, false},
    {N_("Blokada WE6"), 43, Kind::Blocking, true, false},
    {N_("Stan Aktywny WE7"), 44, Kind::Active, true, false},
    {N_("Blokada WE7"), 45, Kind::Blocking, true, false},
    {N_("Liczba Cykli SPZ"), 29, Kind::Whole, true, false},
    {N_("Numer - Wirak -"), 30, Kind::Whole, true, false},
    {N_("Automatyczne kas. Dzi"), 52, Kind::YesNo, true, true},
};

constexpr int kResidualSlot = 50;
constexpr float kResidualOfVariant3 = 5.0f;  // below: a file of a variant-2 unit
constexpr const char* kUnknown = "—";
constexpr const char* kAbsent = N_("brak");
constexpr const char* kPrintTitle = N_("Porównanie nastaw - Wirak -");
constexpr const char* kScratchFile =
    "Ptmp.pzd";  // the panel image of the printer step, in the scratch folder; never read

std::string printed(const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::string rowText(const RowSpec& row, const float* image) {
    const float v = image[row.slot];
    const uint8_t byte = lowByte(v);
    switch (row.kind) {
        case Kind::Name: {
            std::string bytes;
            for (int i = 0; i < 10; ++i) {
                const char c = static_cast<char>(lowByte(image[i]));
                if (c == 0) break;
                bytes += c;
            }
            return cp1250ToUtf8(bytes);
        }
        case Kind::Tenths:
            return printed("%.1f", v);
        case Kind::Hundredths:
            return printed("%.2f", v);
        case Kind::Whole:
            return std::to_string(byte);
        case Kind::Active:
            return std::to_string(byte & 1);
        case Kind::Blocking:
            return (byte & 1) != 0 ? N_("NIE") : N_("TAK");
        case Kind::BlockByte:
            return byte == 0 ? N_("TAK") : N_("NIE");
        case Kind::BlockTriple:
            return byte == 0 ? N_("TAK") : byte == 1 ? N_("NIE") : "???";
        case Kind::Direction:
            return byte == 0 ? "Ro<" : byte == 1 ? "Ro>" : "???";
        case Kind::YesNo:
            return byte != 0 ? N_("TAK") : N_("NIE");
    }
    return {};
}

SettingsSheet sheetOf(const float* image, const std::string& source, bool serviceKnown,
                      bool variant3) {
    SettingsSheet sheet{source, {}};
    for (const RowSpec& row : kRows) {
        if (row.service && !serviceKnown)
            sheet.values.push_back(std::nullopt);
        else if (row.variant3 && !variant3)
            sheet.values.push_back(kAbsent);
        else
            sheet.values.push_back(rowText(row, image));
    }
    return sheet;
}

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Asks for a settings file and reads it; false when cancelled or refused (the
// operator has been told).
bool chooseFile(const std::string& title, SettingsSheet* sheet) {
    std::string path;
    if (runtime().openFilePopup(title, "*.nst", &path) == FileSelection::Cancelled) return false;
    float image[kSettingsSlots] = {};
    if (!readSettingsFile(path, image)) {
        ShowMessage(N_("Komunikat - Wirak -"),
                    format(tr(" Błąd odczytu danych z Pliku !!!\n%1"), path));
        return false;
    }
    *sheet = sheetFromImage(image, format(tr("plik %1"), fileNameOf(path)));
    return true;
}

// Columns of the list and the printout: label, left, right.
std::string columns(const std::string& mark, const std::string& label, const std::string& left,
                    const std::string& right) {
    // Widths in characters, not bytes: the labels and values hold Polish letters.
    auto pad = [](std::string s, size_t width) {
        size_t chars = 0;
        for (unsigned char c : s) chars += (c & 0xC0) != 0x80;
        if (chars < width) s.append(width - chars, ' ');
        return s;
    };
    // Shown and printed in the operator's language.
    return mark + " " + pad(tr(label), 24) + " " + pad(tr(left), 14) + " " + tr(right);
}

// What the panel shows now (user-interface thread only).
SettingsSheet shownLeft, shownRight;
std::vector<SettingsComparisonRow> shownRows;

void showComparison(const SettingsSheet& left, const SettingsSheet& right) {
    const auto panel = settingsComparePanel.load();
    shownLeft = left;
    shownRight = right;
    shownRows = compareSettings(left, right);
    runtime().setText(panel, kCmpLeft, left.source);
    runtime().setText(panel, kCmpRight, right.source.empty() ? N_("(wybierz plik)") : right.source);
    runtime().setText(panel, kCmpHeader, columns(" ", N_("Nastawa"), N_("Lewa"), N_("Prawa")));
    runtime().clearList(panel, kCmpRows);
    int differing = 0;
    for (const SettingsComparisonRow& r : shownRows) {
        const std::string line = columns(r.differs ? "*" : " ", r.label, r.left, r.right);
        // Red for a row that differs, grey for one that cannot be compared.
        const char* colour = r.differs    ? "\x1b"
                                            "fgD00000"
                             : r.compared ? ""
                                          : "\x1b"
                                            "fg808080";
        runtime().appendListItem(panel, kCmpRows, colour + line,
                                 r.differs    ? 1
                                 : r.compared ? 0
                                              : -1);
        differing += r.differs;
    }
    std::string summary;
    if (right.values.empty())
        summary = N_("Wybierz plik nastaw do porównania.");
    else
        summary =
            differing == 0 ? N_("Nastawy zgodne.") : format(tr("Różnych nastaw: %1"), differing);
    runtime().setText(panel, kCmpSummary, summary);
}

}  // namespace

const std::vector<std::string>& settingsRowLabels() {
    static const std::vector<std::string> labels = [] {
        std::vector<std::string> out;
        for (const RowSpec& row : kRows) out.push_back(row.label);
        return out;
    }();
    return labels;
}

SettingsSheet sheetFromImage(const float* image, const std::string& source) {
    return sheetOf(image, source, true, image[kResidualSlot] >= kResidualOfVariant3);
}

SettingsSheet shownSettingsSheet() {
    const Runtime& rt = runtime();
    const auto panel = mainPanel();
    // The records as the panels show them, collected into a copy: nothing of the
    // program's own records or file image changes.
    ProtectionSettings p = protection;
    p.earth_current = float(rt.getValue(panel, kMainEarthCurrent));
    p.overcurrent = float(rt.getValue(panel, kMainOvercurrent));
    p.high_current = float(rt.getValue(panel, kMainHighCurrent));
    p.asymmetry = float(rt.getValue(panel, kMainAsymmetry));
    p.earth_delay = float(rt.getValue(panel, kMainEarthDelay));
    p.high_current_delay = float(rt.getValue(panel, kMainHighCurrentDelay));
    p.overcurrent_delay = float(rt.getValue(panel, kMainOvercurrentDelay));
    p.asymmetry_delay = float(rt.getValue(panel, kMainAsymmetryDelay));
    p.ct_ratio = float(rt.getValue(panel, kMainCtRatio));
    p.switch_state_time = float(rt.getValue(panel, kMainSwitchStateTime));
    p.overvoltage = float(rt.getValue(panel, kMainOvervoltage));
    p.vt_ratio = float(rt.getValue(panel, kMainVtRatio));
    p.residual_voltage = float(rt.getValue(panel, kMainResidualVoltage));
    const int direction = rt.getInt(panel, kMainRoDirection);
    if (direction == 0 || direction == 1) p.ro_direction = uint8_t(direction);
    p.bank = uint8_t(rt.getInt(panel, kMainBank));
    ServiceSettings s = service;
    if (settings_from_file) s.unit_number = file_unit_number;
    char name[11] = {};
    const std::string bytes = utf8ToCp1250(rt.getFirstLine(panel, kMainName));
    bytes.copy(name, 10);
    float image[kSettingsSlots] = {};
    fillSettingsImageFrom(p, s, name, image);
    const bool serviceKnown = settings_from_file != 0 || service_read_done != 0;
    // The variant the main panel shows (a loaded file shows its own).
    const bool variant3 = std::atoi(rt.getText(panel, kMainVariant).c_str()) >= 3;
    std::string where = settingsSourceText();
    const std::string prefix = tr("Nastawy: ");
    if (where.rfind(prefix, 0) == 0) where = where.substr(prefix.size());
    return sheetOf(image, format(tr("nastawy wyświetlane (%1)"), where), serviceKnown, variant3);
}

bool settingsRowIsService(size_t row) {
    return row < std::size(kRows) && kRows[row].service;
}

std::vector<SettingsComparisonRow> compareSettings(const SettingsSheet& left,
                                                   const SettingsSheet& right) {
    std::vector<SettingsComparisonRow> rows;
    const auto& labels = settingsRowLabels();
    for (size_t i = 0; i < labels.size(); ++i) {
        SettingsComparisonRow r;
        r.label = labels[i];
        const auto l = i < left.values.size() ? left.values[i] : std::nullopt;
        const auto g = i < right.values.size() ? right.values[i] : std::nullopt;
        r.left = l.value_or(kUnknown);
        r.right = g.value_or(kUnknown);
        r.compared = l.has_value() && g.has_value();
        r.differs = r.compared && *l != *g;
        rows.push_back(r);
    }
    return rows;
}

std::string comparisonPrintout(const SettingsSheet& left, const SettingsSheet& right,
                               const std::vector<SettingsComparisonRow>& rows) {
    std::string out = tr("\n  ========== Porównanie nastaw - Wirak - ==========\n\n");
    out += format(tr(" Lewa:  %1\n"), left.source);
    out += format(tr(" Prawa: %1\n\n"), right.source);
    out += columns(" ", N_("Nastawa"), N_("Lewa"), N_("Prawa")) + "\n";
    int differing = 0, unknown = 0;
    for (const SettingsComparisonRow& r : rows) {
        out += columns(r.differs ? "*" : " ", r.label, r.left, r.right) + "\n";
        differing += r.differs;
        unknown += !r.compared;
    }
    out += format(tr("\n Różnych nastaw (*): %1\n"), differing);
    if (unknown > 0) out += format(tr(" Nie porównano (%1): %2\n"), kUnknown, unknown);
    return out;
}

int porownaj_nastawy(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    if (settingsComparePanel < 0) {
        const int panel = runtime().loadPanel(kSettingsComparePanelName);
        if (panel < 0) return -1;
        settingsComparePanel = panel;
    }
    showComparison(shownSettingsSheet(), {});
    runtime().showPanel(settingsComparePanel);
    return 0;
}

int porownaj_z_plikiem(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    SettingsSheet file;
    if (!chooseFile(N_("Porównanie nastaw - plik"), &file)) return 0;
    showComparison(shownSettingsSheet(), file);
    return 0;
}

int porownaj_pliki(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    SettingsSheet first, second;
    if (!chooseFile(N_("Porównanie nastaw - pierwszy plik"), &first)) return 0;
    if (!chooseFile(N_("Porównanie nastaw - drugi plik"), &second)) return 0;
    showComparison(first, second);
    return 0;
}

int drukuj_porownanie(int panel, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    // The printer is chosen in the dialog of the panel printout, as for the settings.
    if (runtime().printPanel(panel, {kPrintTitle, scratchFilePath(kScratchFile), true}) ==
        kPrintCancelled)
        return 0;
    if (runtime().printTextBuffer(comparisonPrintout(shownLeft, shownRight, shownRows),
                                  kPrintTitle) < 0)
        ShowMessage(N_("Uwaga"), N_("--- Błąd Wydruku ---"));
    return 0;
}

int zamknij_porownanie(int panel, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    runtime().discardPanel(panel);
    settingsComparePanel = -1;
    return 0;
}

}  // namespace wirak
