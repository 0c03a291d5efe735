#include "trace/trace_feature.h"

#include <cstdio>
#include <ctime>

#include "engine/operator.h"
#include "link/trace_tap.h"
#include "platform/atomic_file.h"
#include "runtime/runtime.h"
#include "trace/link_trace.h"
#include "ui/main_panel.h"
#include "ui/trace_panel.h"

namespace wirak {

SharedPanelHandle<TracePanelControl> tracePanel{-1};

namespace {

// The list shows at most this many of the newest lines; the trace keeps more.
constexpr size_t kShownRows = 10000;

int filterCode = -1;  // the code the panel shows (-1: every line); user-interface thread

// The tap is on while someone reads: the panel or the trace file.
void updateTap() {
    setTracing(tracePanel >= 0 || linkTrace().fileOpen());
}

bool paused() {
    return tracePanel >= 0 && runtime().getInt(tracePanel, kTracePause) != 0;
}

void showCount() {
    const int rows = runtime().listItemCount(tracePanel, kTraceList);
    std::string text = "Wierszy: " + std::to_string(rows);
    if (filterCode >= 0) {
        char code[24];
        std::snprintf(code, sizeof code, ", kod 0x%02x", filterCode);
        text += code;
    }
    if (paused()) text += ", widok wstrzymany";
    runtime().setText(tracePanel, kTraceShown, text);
}

void appendRows(const std::vector<TraceLine>& lines) {
    const auto panel = tracePanel.load();
    bool added = false;
    for (const TraceLine& line : lines) {
        if (filterCode >= 0 && line.code != filterCode) continue;
        runtime().appendListItem(panel, kTraceList, line.text, line.code);
        added = true;
    }
    if (!added) return;
    const int count = runtime().listItemCount(panel, kTraceList);
    if (count > static_cast<int>(kShownRows))
        runtime().deleteListItems(panel, kTraceList, 0, count - static_cast<int>(kShownRows));
    // Live, the newest line stays in view.
    runtime().setListIndex(panel, kTraceList, runtime().listItemCount(panel, kTraceList) - 1);
}

// The list anew from the lines kept, with the filter.
void rebuildList() {
    linkTrace().takeNew();  // these are among the kept ones
    runtime().clearList(tracePanel, kTraceList);
    appendRows(linkTrace().kept(filterCode, kShownRows));
    showCount();
}

std::string proposedName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char name[32];
    std::strftime(name, sizeof name, "slad_%d%m%y_%H%M.txt", &local);
    return name;
}

PanelDef panel() {
    return tracePanelDefinition({
        .pauza_sladu = pauza_sladu,
        .filtr_sladu = filtr_sladu,
        .wyczysc_slad = wyczysc_slad,
        .zapisz_slad = zapisz_slad,
        .zamknij_slad = zamknij_slad,
        .odswiez_slad = odswiez_slad,
    });
}

FeatureModule describe() {
    return FeatureModule{
        .name = "trace",
        .panels = {{.definition = panel, .handle = &tracePanel}},
        .mainPanelButtons = {{kMainTrace, "trace", "Ślad łącza", wyswietl_slad}},
        .atStartup = [] { installTraceSink(); },
        .commandLineOptions = {{"--trace", "FILE",
                                "every frame and line event of the link, appended to FILE",
                                startTraceFile}},
    };
}

}  // namespace

const FeatureModule& traceFeature() {
    static const FeatureModule feature = describe();
    return feature;
}

bool startTraceFile(const std::string& path, std::string* error) {
    installTraceSink();
    if (!linkTrace().openFile(path, error)) return false;
    updateTap();
    return true;
}

int wyswietl_slad(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    if (tracePanel < 0) {
        const PanelHandle<TracePanelControl> handle{runtime().loadPanel(kTracePanelName)};
        if (handle < 0) return -1;
        tracePanel = handle;
        char filter[16] = "";
        if (filterCode >= 0) std::snprintf(filter, sizeof filter, "%02x", filterCode);
        runtime().setText(handle, kTraceFilter, filter);
        updateTap();
        rebuildList();
    }
    runtime().showPanel(tracePanel);
    return 0;
}

int odswiez_slad(int, int, UiEvent event, int, int) {
    if (event != UiEvent::TimerTick || tracePanel < 0) return 0;
    // Held, the list stays as it is; the lines go on being kept and come in on release.
    if (paused()) return 0;
    std::vector<TraceLine> lines = linkTrace().takeNew();
    if (lines.empty()) return 0;
    appendRows(lines);
    showCount();
    return 0;
}

int pauza_sladu(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit || tracePanel < 0) return 0;
    if (paused())
        showCount();
    else
        rebuildList();
    return 0;
}

int filtr_sladu(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit || tracePanel < 0) return 0;
    int code = -1;
    if (!parseTraceFilter(runtime().getText(tracePanel, kTraceFilter), &code)) {
        ShowMessage("Ślad łącza", "Kod rozkazu podaj szesnastkowo (00-FF) albo zostaw puste pole.");
        return 0;
    }
    filterCode = code;
    rebuildList();
    return 0;
}

int wyczysc_slad(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit || tracePanel < 0) return 0;
    linkTrace().clear();
    runtime().clearList(tracePanel, kTraceList);
    showCount();
    return 0;
}

int zapisz_slad(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit || tracePanel < 0) return 0;
    // A file that is there already is replaced only when the operator says so.
    std::string path;
    if (runtime().saveFilePopup("Zapis śladu łącza", proposedName(), "*.txt",
                                FileDialogButton::Save, &path) != SaveChoice::Write)
        return 0;
    // What the list shows, filter and pause as they are.
    std::string text;
    const int rows = runtime().listItemCount(tracePanel, kTraceList);
    for (int i = 0; i < rows; ++i) {
        text += runtime().listItemText(tracePanel, kTraceList, i);
        text += '\n';
    }
    std::string error;
    if (!writeFileAtomically(path, text, &error))
        ShowMessage("Błąd", "--- Błąd zapisu ---\n" + error);
    return 0;
}

int zamknij_slad(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    const auto handle = tracePanel.exchange(-1);
    updateTap();
    if (handle > 0) runtime().discardPanel(handle);
    return 0;
}

}  // namespace wirak
