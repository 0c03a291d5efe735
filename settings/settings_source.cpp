#include "settings/settings_source.h"

#include <ctime>
#include <mutex>

#include "contract/feature.h"
#include "platform/i18n.h"
#include "runtime/runtime.h"
#include "ui/main_panel.h"

namespace wirak {

namespace {

enum class Source { None, Unit, File };

struct SourceState {
    Source source = Source::None;
    int unit = 0;
    bool written = false;
    std::string at;                                    // when the record was shown, HH:MM:SS
    std::string fileName;                              // Source::File
    std::string lostAt;                                // empty while the link works
    bool unconfirmed[3] = {false, false, false};       // by bank (1 and 2)
    bool otherUnconfirmed[3] = {false, false, false};  // by OtherWrite
};

// What the line says of each OtherWrite never confirmed.
constexpr const char* kOtherUnconfirmedTexts[] = {
    N_(", zapis nastaw serwisowych niepotwierdzony"),
    N_(", zmiana aktywnego banku niepotwierdzona"),
    ", zapis nazwy niepotwierdzony",
};

// Guards state; written by the response threads (answers), the execution threads
// (loss of link, unanswered writes) and the user-interface thread (file loads).
// Recursive: showing the line may run the run-time's edit observers on this
// thread, and the count of edited values shows the line again.
std::recursive_mutex stateMutex;
SourceState state;

std::string clockNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

std::string render(const SourceState& s) {
    // The line is a list of clauses, each translated whole with its values.
    std::string line = tr("Nastawy: ");
    switch (s.source) {
        case Source::None:
            line += tr("brak odczytu");
            break;
        case Source::Unit:
            line +=
                format(tr(s.written ? N_("jednostka %1, zapis %2") : N_("jednostka %1, odczyt %2")),
                       s.unit, s.at);
            break;
        case Source::File:
            line += format(tr("plik %1"), s.fileName);
            break;
    }
    for (int bank = 1; bank <= 2; ++bank)
        if (s.unconfirmed[bank]) line += format(tr(", zapis banku %1 niepotwierdzony"), bank);
    for (int write = 0; write < 3; ++write)
        if (s.otherUnconfirmed[write]) line += tr(kOtherUnconfirmedTexts[write]);
    if (!s.lostAt.empty()) line += format(tr(", brak łączności od %1"), s.lostAt);
    if (const int edited = runtime().editedCount(); edited > 0)
        line += format(tr(", niezapisane zmiany: %1"), edited);
    return line;
}

// Changes the state and shows the new line; the control is set under the lock so
// that two threads never show their lines in the wrong order.
template <class F>
void change(F&& f) {
    std::lock_guard lock(stateMutex);
    f(state);
    runtime().setText(mainPanel(), kMainSettingsSource, render(state));
}

}  // namespace

void noteSettingsFromUnit(int unit, uint8_t bank, bool written) {
    const std::string at = clockNow();
    change([&](SourceState& s) {
        s.source = Source::Unit;
        s.unit = unit;
        s.written = written;
        s.at = at;
        s.lostAt.clear();
        if (bank == 1 || bank == 2) s.unconfirmed[bank] = false;
    });
}

void noteSettingsFromFile(const std::string& fileName) {
    change([&](SourceState& s) {
        s.source = Source::File;
        s.fileName = fileName;
        s.lostAt.clear();  // a file's values do not go stale with the link
    });
}

void noteLinkLost() {
    const std::string at = clockNow();
    change([&](SourceState& s) {
        if (s.source != Source::File && s.lostAt.empty()) s.lostAt = at;
    });
}

void noteUnconfirmedWrite(uint8_t bank) {
    change([&](SourceState& s) {
        if (bank == 1 || bank == 2) s.unconfirmed[bank] = true;
    });
}

void noteUnconfirmed(OtherWrite write) {
    change([&](SourceState& s) { s.otherUnconfirmed[static_cast<int>(write)] = true; });
}

void noteConfirmed(OtherWrite write) {
    change([&](SourceState& s) { s.otherUnconfirmed[static_cast<int>(write)] = false; });
}

void refreshSettingsSource() {
    change([](SourceState&) {});
}

void resetSettingsSource() {
    change([](SourceState& s) { s = SourceState{}; });
}

std::string settingsSourceText() {
    std::lock_guard lock(stateMutex);
    return render(state);
}

}  // namespace wirak
