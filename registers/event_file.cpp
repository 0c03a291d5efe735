#include "registers/event_file.h"

#include <cstdio>

#include "contract/feature.h"
#include "engine/operator.h"
#include "platform/atomic_file.h"
#include "platform/cp1250.h"
#include "registers/event_register.h"
#include "registers/event_texts.h"
#include "runtime/runtime.h"
#include "settings/settings_record.h"
#include "ui/event_panel.h"
#include "ui/main_panel.h"

namespace wirak {

namespace {

constexpr const char* kPrintTitle = " Zabezpieczenie w Głębi Sieci Wirakl";

// An item as the file and the printout show it: without its colour escape.
std::string_view withoutEscape(std::string_view item) {
    return item.size() > kColourEscapeLength ? item.substr(kColourEscapeLength)
                                             : std::string_view();
}

void appendItems(std::string& out, const std::vector<std::string>& items) {
    for (const std::string& item : items) {
        out += withoutEscape(item);
        out += '\n';
    }
}

// The unit's name as the main panel shows it.
std::string unitName() {
    return runtime().getFirstLine(mainPanel(), kMainName);
}

std::tm todayDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::string today() {
    return defaultEventFileName(todayDate());
}

}  // namespace

std::string defaultEventFileName(const std::tm& date) {
    char name[32];
    std::snprintf(name, sizeof name, "%02d%02d%02d.zdn", date.tm_mday, date.tm_mon + 1,
                  twoDigitYear(date.tm_year + 1900));
    return name;
}

std::string eventFileBlock(std::string_view name, const std::vector<std::string>& items) {
    std::string out;
    out.reserve(128 + items.size() * 40);
    out += "***********************\n";
    out += " Nazwa Zabezpieczenia [";
    out += name;
    out += "] \n";
    out += " Rejestrator Zdarzeń \n";
    out += "***********************\n";
    appendItems(out, items);
    return out;
}

std::string eventFileBytes(std::string_view text) {
    const std::string bytes = utf8ToCp1250(text);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    for (char c : bytes) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string eventListing(std::string_view name, const std::vector<std::string>& items) {
    std::string out = "\n========== ";
    out += name;
    out += " ==========\n\n";
    appendItems(out, items);
    return out;
}

namespace {

std::string csvField(std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
    std::string out = "\"";
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string_view trimmed(std::string_view s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string eventCsv(const std::vector<std::string>& items, const std::vector<uint8_t>& codes) {
    std::string out = "Data,Czas,Kod,Tekst\r\n";
    for (size_t k = 0; 2 * k + 1 < items.size(); ++k) {
        // " 05-11-12 14:30:00 ": the date, then the time.
        const std::string_view when = trimmed(withoutEscape(items[2 * k]));
        const size_t space = when.find(' ');
        const std::string_view date = when.substr(0, space);
        const std::string_view time =
            space == std::string_view::npos ? std::string_view() : trimmed(when.substr(space));
        const std::string code = k < codes.size() ? std::to_string(codes[k]) : std::string();
        out += csvField(date) + "," + csvField(time) + "," + code + "," +
               csvField(trimmed(withoutEscape(items[2 * k + 1]))) + "\r\n";
    }
    return out;
}

std::string defaultEventCsvName(const std::tm& date) {
    std::string name = defaultEventFileName(date);
    return name.substr(0, name.size() - 4) + ".csv";
}

std::vector<std::string> eventListItems() {
    const auto panel = eventPanelHandle.load();
    const int count = runtime().listItemCount(panel, kEventList);
    std::vector<std::string> items;
    items.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (int i = 0; i < count; ++i) items.push_back(runtime().listItemText(panel, kEventList, i));
    return items;
}

int zapisz_rej_plik(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    FileSelectRequest request;
    request.mode = FileDialogMode::Save;
    request.title = "Zapis do pliku";
    request.proposedName = today();
    request.defaultPattern = "*.zdn";
    request.filterList = "*.zdn";
    request.allowNewFolders = true;
    request.button = FileDialogButton::Save;
    std::string path;
    if (runtime().fileSelectPopup(request, &path) == FileSelection::Cancelled) return 0;

    // The block goes to the end of the file in one step: a save that fails, or
    // is cut short, leaves the file as it was, never with half a block.
    const std::string block = eventFileBlock(unitName(), eventListItems());
    std::string error;
    if (!appendFileAtomically(path, eventFileBytes(block), &error))
        ShowMessage("Błąd", "--- Błąd zapisu ---\n" + error);  // names the file and the reason
    return 0;
}

int odczyt_rej_plik(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    std::string path;
    if (runtime().openFilePopup("Odecet parametru", "*.zdn", &path) == FileSelection::Cancelled)
        return 0;
    // The desktop's editor gets the path as one argument; the program does not wait.
    runtime().openWithDesktop(path);
    return 0;
}

int drukuj_rej(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    // First the panel as it is shown; the operator's cancel stops the listing too.
    PanelPrintRequest panelImage;
    panelImage.title = kPrintTitle;
    if (runtime().printPanel(eventPanelHandle, panelImage) == kPrintCancelled) return 0;
    const std::string listing = eventListing(unitName(), eventListItems());
    if (runtime().printTextBuffer(listing, kPrintTitle) < 0)
        ShowMessage("Uwaga", "--- Bład Wydruku ---");
    return 0;
}

int eksport_csv(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    // Unlike the event file, the table is written whole: an old one is replaced
    // when the operator says so.
    std::string path;
    if (runtime().saveFilePopup("Eksport CSV", defaultEventCsvName(todayDate()), "*.csv",
                                FileDialogButton::Save, &path) != SaveChoice::Write)
        return 0;
    const ShownEvents shown = shownEvents();
    std::string error;
    if (!writeFileAtomically(path, eventCsv(shown.items, shown.codes), &error))
        ShowMessage("Błąd", "--- Błąd zapisu ---\n" + error);
    return 0;
}

}  // namespace wirak
