#include "device/device_features.h"

#include "contract/feature.h"
#include "device/link_diagnostics.h"
#include "device/measurements.h"
#include "device/rs485_orders.h"
#include "device/switch_control.h"
#include "device/test_word.h"
#include "engine/codes.h"
#include "platform/i18n.h"
#include "ui/main_panel.h"
#include "ui/measurement_panel.h"
#include "ui/test_panel.h"

namespace wirak {

namespace {

PanelDef measurementPanel() {
    return measurementPanelDefinition({.odczyt_pom = odczyt_pom, .exit_pomiar = exit_pomiar});
}

PanelDef testPanelDef() {
    return testPanelDefinition(
        {.Test_wewy = Test_wewy, .setup_test = setup_test, .exit_test = exit_test});
}

FeatureModule describeMeasurements() {
    return FeatureModule{
        .name = "measurements",
        .panels = {{.definition = measurementPanel, .handle = &wirak::measurementPanel}},
        .mainPanelButtons = {{kMainMeasurements, "measurements", N_("Pomiary"), pom_okno}},
        .responseHandlers = {{kCmdReadMeasurements,
                              {handleMeasurementAnswer, measurementAnswerLength}}},
        .linkLossSteps = {{LinkLossStep::StopReaders, stopMeasurementsOnLinkLoss}},
        .pollStep = pollMeasurements,
        .pollingStopped = &MeasurementPollingStopped,
        .atStartup = resetMeasurementsToStartup,
    };
}

FeatureModule describeTestWord() {
    return FeatureModule{
        .name = "test word",
        .panels = {{.definition = testPanelDef, .handle = &testPanel}},
        .mainPanelButtons = {{kMainTest, "test", N_("Test"), test_wirak}},
        .responseHandlers = {{kCmdTestWord,
                              {handleTestWordAnswer, needs(sizeof(uint32_t)),
                               testWordAnswerShort}}},
        .linkLossSteps = {{LinkLossStep::StopReaders, stopTestOnLinkLoss}},
        .pollStep = pollTestWord,
        .pollingStopped = &TestPollingStopped,
        // After a pause (a search) the operator switches the test on again.
        .staysStoppedAfterPause = true,
        .atStartup = resetTestToStartup,
    };
}

FeatureModule describeUnitControl() {
    return FeatureModule{
        .name = "unit control",
        .mainPanelButtons = {{kMainLinkStatistics, "linkStatistics", N_("Statystyka łącza"),
                              wyswietl_radio_KELM},
                             {kMainSupplyVoltages, "supplyVoltages", N_("Napięcia zasilania"),
                              napiecia_zas}},
        .mainPanelActions = {{kMainOpenOrder, otwarcie_rozlacznika},
                             {kMainCloseOrder, zamkniecie_rozlacznika},
                             {kMainExecute, wykonaj_operacje_rozlacznikiem}},
        .panelActions = rs485PanelActions(),
        // The order's answer gives the toggles back even when it cannot be read.
        .responseHandlers = {{kCmdSwitchOrder, {handleSwitchResult, needs(1), resetSwitchToggles}},
                             {kCmdLinkStatistics, {handleLinkStatistics, needs(5 * 2)}},
                             {kCmdSupplyVoltages, {handleSupplyVoltages, needs(2 * 2)}}},
        .linkLossSteps = {{LinkLossStep::MainPanel, resetSwitchToggles}},
    };
}

}  // namespace

const FeatureModule& measurementsFeature() {
    static const FeatureModule feature = describeMeasurements();
    return feature;
}

const FeatureModule& testWordFeature() {
    static const FeatureModule feature = describeTestWord();
    return feature;
}

const FeatureModule& unitControlFeature() {
    static const FeatureModule feature = describeUnitControl();
    return feature;
}

}  // namespace wirak
