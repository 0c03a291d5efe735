#include "registers/events_feature.h"

#include "contract/feature.h"
#include "engine/codes.h"
#include "platform/i18n.h"
#include "registers/event_file.h"
#include "registers/event_register.h"
#include "ui/event_panel.h"
#include "ui/main_panel.h"

namespace wirak {

namespace {

PanelDef eventPanel() {
    return eventPanelDefinition({
        .odczyt_rej = odczyt_rej,
        .exit_rej = exit_rej,
        .clear_rej = clear_rej,
        .zapisz_rej_plik = zapisz_rej_plik,
        .odczyt_rej_plik = odczyt_rej_plik,
        .drukuj_rej = drukuj_rej,
        .eksport_csv = eksport_csv,
    });
}

FeatureModule describe() {
    return FeatureModule{
        .name = "events",
        // Loaded with the main panel and never discarded: closing only hides it,
        // so the list keeps what it showed.
        .panels = {{.definition = eventPanel,
                    .loadedAtStartup = true,
                    .handle = &eventPanelHandle}},
        .mainPanelButtons = {{kMainEvents, "events", N_("Rejestr zdarzeń"), rej_okno}},
        .responseHandlers = {{kCmdReadEvent, {handleEventRecord, needs(kEventAnswerLength)}}},
        .linkLossSteps = {{LinkLossStep::StopReaders, stopEventReadingOnLinkLoss}},
        .pollStep = pollEvents,
        // The first status reply of a newly selected unit: its events, not the last one's.
        .onFreshConnection = ResetEventList,
        .pollingStopped = &EventPollingStopped,
        .atStartup = resetEventReader,
    };
}

}  // namespace

const FeatureModule& eventsFeature() {
    static const FeatureModule feature = describe();
    return feature;
}

}  // namespace wirak
