#include "registers/criteria_feature.h"

#include "contract/feature.h"
#include "engine/codes.h"
#include "platform/i18n.h"
#include "registers/comtrade_export.h"
#include "registers/criteria_file.h"
#include "registers/criteria_plot.h"
#include "registers/criteria_register.h"
#include "registers/criteria_views.h"
#include "ui/comtrade_panel.h"
#include "ui/criteria_file_panel.h"
#include "ui/criteria_panel.h"
#include "ui/main_panel.h"

namespace wirak {

namespace {

PanelDef criteriaPanelWithCallbacks() {
    return criteriaPanelDefinition({
        .odczyt_rej_kryt = odczyt_rej_kryt,
        .hide_kryt = hide_kryt,
        .clear_kryt = clear_kryt,
        .wybor_kryt = wybor_kryt,
        .zapisz_kryt_plik = zapisz_kryt_plik,
        .drukuj_kryt = drukuj_kryt,
        .rejestrator_imp =
            [](int, int, UiEvent event, int, int) {
                return event == UiEvent::Commit ? criteriaViews().openLiveTrajectory() : 0;
            },
        .display_kryt_plik = display_kryt_plik,
        .eksport_comtrade = eksport_comtrade,
        .zapisz_obraz_kryt = zapisz_obraz_kryt,
        .view = {.currentGraph = wartosc_IMAX,
                 .binaryGraph = wartosc_BI,
                 .zoomImax = skala_imax,
                 .zoomIo = skala_io},
    });
}

PanelDef criteriaFilePanelWithCallbacks() {
    return criteriaFilePanelDefinition({
        .odczyt_kryt_plik = odczyt_kryt_plik,
        .drukuj_kryt_plik = drukuj_kryt_plik,
        .rejestrator_imp_plik = rejestrator_imp_plik,
        .close_kryt_plik = close_kryt_plik,
        .eksport_comtrade_plik = eksport_comtrade_plik,
        .zapisz_obraz_kryt_plik = zapisz_obraz_kryt_plik,
        .view = {.currentGraph = wartosc_IMAX_plik,
                 .binaryGraph = wartosc_BI_plik,
                 .zoomImax = skala_imax_plik,
                 .zoomIo = skala_io_plik},
    });
}

PanelDef comtradePanelWithCallbacks() {
    return comtradePanelDefinition(
        {.zapisz_comtrade = zapisz_comtrade, .zamknij_comtrade = zamknij_comtrade});
}

FeatureModule describe() {
    return FeatureModule{
        .name = "criteria",
        .panels = {{criteriaPanelWithCallbacks, true, &criteriaPanel},
                   {criteriaFilePanelWithCallbacks, false, &criteriaFilePanel},
                   {comtradePanelWithCallbacks, false, &comtradePanel}},
        .mainPanelButtons = {{kMainCriteria, "criteria", N_("Rejestr kryteriów"), rej_kryt}},
        .responseHandlers = {{kCmdReadCriteria, {handleCriteriaEntry, criteriaEntryAnswerLength}},
                             {kCmdReadRecordSamples,
                              {handleCriteriaRecord, criteriaRecordAnswerLength}}},
        // A loss of link stops the entries and the transfer; the list and the
        // records stay, and the next pick starts its transfer at sample 0.
        .linkLossSteps = {{LinkLossStep::Undim, hideCriteriaProgress},
                          {LinkLossStep::StopReaders, stopCriteriaReaders}},
        .pollStep = criteriaPollStep,
        // The first status reply from another unit empties the list.
        .onFreshConnection = ResetCriteriaList,
        .onExchangeEnd = forgetEndedCriteriaRequest,
        .pollingStopped = &CriteriaPollingStopped,
        .atStartup =
            [] {
                resetCriteriaToStartup();
                resetCriteriaFilesToStartup();
            },
    };
}

}  // namespace

const FeatureModule& criteriaFeature() {
    static const FeatureModule feature = describe();
    return feature;
}

}  // namespace wirak
