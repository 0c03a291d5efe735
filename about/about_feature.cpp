#include "about/about_feature.h"

#include "platform/i18n.h"
#include "platform/preferences.h"
#include "platform/support_log.h"
#include "platform/xdg_dirs.h"
#include "runtime/runtime.h"
#include "wirak_version.h"

namespace wirak {

namespace {

constexpr const char* kAboutTitle = N_("O programie");

}  // namespace

std::string aboutText() {
    // The folders as this run uses them: the log's may be unset when it could
    // not be opened, the preferences' when they were never read.
    std::string logFolder = supportLog().folder();
    if (logFolder.empty())
        logFolder = format(tr("%1 (nie jest zapisywany)"), supportLogDirectory());
    std::string prefs = preferences().path();
    if (prefs.empty()) prefs = preferencesFilePath();
    return format(tr("Wirak - program serwisowy sterowników Wirak\n"
                     "Wersja: %1\n"
                     "Licencja: %2 (GNU GPL w wersji 3 lub późniejszej)\n\n"
                     "Dziennik dla serwisu: %3\n"
                     "Ustawienia programu: %4\n"),
                  WIRAK_VERSION_STRING, WIRAK_LICENCE, logFolder, prefs);
}

int o_programie(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    runtime().messagePopup(kAboutTitle, aboutText(), MessageIcon::Information);
    return 0;
}

const FeatureModule& aboutFeature() {
    static const FeatureModule feature{
        .name = "about",
        .mainPanelButtons = {{kMainAbout, "about", N_("O programie"), o_programie}},
    };
    return feature;
}

}  // namespace wirak
