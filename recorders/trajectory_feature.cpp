#include "recorders/trajectory_feature.h"

#include "recorders/trajectory_view.h"
#include "registers/criteria_views.h"
#include "runtime/runtime.h"
#include "ui/file_trajectory_view.h"
#include "ui/trajectory_view.h"

namespace wirak {

namespace {

// The views as the criteria register reaches them.
class TrajectoryViews final : public CriteriaViews {
  public:
    int openLiveTrajectory() override { return rejestrator_imp(0, 0, UiEvent::Commit, 0, 0); }
    bool liveTrajectoryLoaded() const override { return trajectoryPanel >= 0; }
    void drawLiveTrajectory() override { wirak::drawLiveTrajectory(); }
    void clearLiveTrajectory() override {
        const auto panel = trajectoryPanel.load();
        if (panel >= 0) clearTrajectory(panel);
    }
    void discardLiveTrajectory() override {
        const auto panel = trajectoryPanel.exchange(-1);
        if (panel >= 0) runtime().discardPanel(panel);
    }

    int loadFileTrajectory() override {
        const int panel = runtime().loadPanel(kFileTrajectoryPanelName);
        if (panel < 0) return panel;
        fileTrajectoryPanel = panel;
        zoomTrajectory(panel);
        return panel;
    }
    void showFileTrajectory() override {
        const auto panel = fileTrajectoryPanel.load();
        if (panel >= 0) runtime().showPanel(panel);
    }
    void drawFileTrajectory() override { wirak::drawFileTrajectory(); }
    void discardFileTrajectory() override {
        const auto panel = fileTrajectoryPanel.exchange(-1);
        if (panel >= 0) runtime().discardPanel(panel);
    }
};

TrajectoryViews views;

// The path as a picture, proposed under the name of the record it belongs to.
UiCallback saveTrajectoryImage(const char* name) {
    return [name](int panel, int, UiEvent event, int, int) {
        if (event == UiEvent::Commit) runtime().saveGraphImage(panel, {kTrajGraph}, name);
        return 0;
    };
}

PanelDef liveView() {
    return trajectoryPanelDefinition({.cursor = kursor_imp,
                                      .zoom = skala_imp_rej,
                                      .print = drukuj_imp,
                                      .show = pokaz_imp,
                                      .close = koniec_imp,
                                      .saveImage = saveTrajectoryImage("trajektoria.png")});
}

PanelDef fileView() {
    return fileTrajectoryPanelDefinition(
        {.cursor = kursor_imp_plik,
         .zoom = skala_imp_rej_plik,
         .print = drukuj_imp_plik,
         .show = pokaz_imp_plik,
         .close = koniec_imp_plik,
         .saveImage = saveTrajectoryImage("trajektoria_z_pliku.png")});
}

FeatureModule describe() {
    return FeatureModule{
        .name = "trajectory",
        .panels = {{liveView, false, &trajectoryPanel}, {fileView, false, &fileTrajectoryPanel}},
        .atStartup = [] { setCriteriaViews(&views); },
    };
}

}  // namespace

const FeatureModule& trajectoryFeature() {
    static const FeatureModule feature = describe();
    return feature;
}

}  // namespace wirak
