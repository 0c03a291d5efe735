#include "recorders/oscillograph_feature.h"

#include "contract/feature.h"
#include "engine/codes.h"
#include "recorders/oscillograph_sweep.h"
#include "runtime/runtime.h"
#include "ui/main_panel.h"
#include "ui/oscillograph_panel.h"

namespace wirak {

namespace {

PanelDef panel() {
    return oscillographPanelDefinition({
        .stop_osc = stop_osc,
        .skala_osc = skala_osc,
        .Zamknij_osc = Zamknij_osc,
        .zapisz_obraz_osc =
            [](int panel, int, UiEvent event, int, int) {
                if (event == UiEvent::Commit)
                    runtime().saveGraphImage(panel, {kOscGraph}, "oscylograf.png");
                return 0;
            },
    });
}

FeatureModule describe() {
    return FeatureModule{
        .name = "oscillograph",
        .panels = {{.definition = panel, .handle = &oscillographPanel}},
        .mainPanelButtons = {{kMainOscillograph, "oscillograph", "Oscylograf", osc_okno}},
        .responseHandlers = {{kCmdReadOscillograph,
                              {handleOscillographAnswer, oscillographAnswerLength,
                               oscillographAnswerShort}}},
        .linkLossSteps = {{LinkLossStep::StopReaders, stopOscillographOnLinkLoss}},
        .pollStep = pollOscillograph,
        .pollingStopped = &OscillographStopped,
        // Back from a pause while running: ask for the next block at once.
        .resume = [] { OscResponseDone = 1; },
        .atStartup = resetOscillographToStartup,
    };
}

}  // namespace

const FeatureModule& oscillographFeature() {
    static const FeatureModule feature = describe();
    return feature;
}

}  // namespace wirak
