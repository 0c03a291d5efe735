#pragma once
// The main panel "Wrakl_v01": port and unit selection, the state of the link and
// of the unit, the protection settings of one bank, the switch control and the
// buttons that open the other panels.

#include <cstdint>
#include <span>

#include "platform/i18n.h"
#include "runtime/types.h"

namespace wirak {

inline constexpr const char* kMainPanelName = "Wrakl_v01";
inline constexpr const char* kMainPanelTitle = N_("Wirak - serwis zabezpieczenia");

// Control ids of the main panel.
enum MainPanelControl : int {
    // link
    kMainFrameLink = 1,
    kMainPort,
    kMainUnit,
    kMainCommLed,
    kMainLinkQuality,
    kMainPollTimer,
    kMainExit,
    // unit
    kMainFrameUnit,
    kMainName,
    kMainVariant,
    kMainActiveBank,
    kMainBank,
    kMainFileLed,
    kMainWriteName,
    kMainSetClock,
    // protection settings
    kMainFrameSettings,
    kMainEarthCurrent,
    kMainEarthDelay,
    kMainOvercurrent,
    kMainOvercurrentDelay,
    kMainHighCurrent,
    kMainHighCurrentDelay,
    kMainAsymmetry,
    kMainAsymmetryDelay,
    kMainCtRatio,
    kMainSwitchStateTime,
    kMainOvervoltage,
    kMainVtRatio,
    kMainResidualVoltage,
    kMainRoDirection,
    kMainReadBank1,
    kMainReadBank2,
    kMainWriteBank1,
    kMainWriteBank2,
    // switch
    kMainFrameSwitch,
    kMainSwitchPosition,
    kMainControlMode,
    kMainBit4,
    kMainOpenOrder,
    kMainCloseOrder,
    kMainExecute,
    // the features' buttons, see mainFunction
    kMainFrameFunctions,
    // where the settings shown come from, and since when
    kMainSettingsSource,
    // the ports panel, beside the port number
    kMainPorts,
    // puts back the settings and the name the unit (or the file) gave
    kMainUndoEdits,
};

// Colours of the link-quality indicator: the last exchange answered, or not.
inline constexpr uint32_t kLinkQualityNormal = 0x009900;  // green
inline constexpr uint32_t kLinkQualitySilent = 0xFFFF00;  // yellow

// Values of the rings of the unit's state that mean "no link".
inline constexpr int kSwitchPositionNoLink = 4;
inline constexpr int kControlModeNoLink = 3;
inline constexpr int kBit4NoLink = 3;

// The "Funkcje" frame holds the buttons the features declare (FeatureModule::
// mainPanelButtons), two a row from the top left. A button's control id names
// its place there: mainFunction(0) is the first, top left, mainFunction(1) the
// one beside it. A feature's header gives its buttons' ids.
inline constexpr int kMainFirstFunction = 100;
constexpr MainPanelControl mainFunction(int place) {
    return static_cast<MainPanelControl>(kMainFirstFunction + place);
}

// The thirteen numeric controls of the protection settings.
inline constexpr MainPanelControl kMainProtectionSettings[] = {
    kMainEarthCurrent,    kMainEarthDelay,       kMainOvercurrent, kMainOvercurrentDelay,
    kMainHighCurrent,     kMainHighCurrentDelay, kMainAsymmetry,   kMainAsymmetryDelay,
    kMainCtRatio,         kMainSwitchStateTime,  kMainOvervoltage, kMainVtRatio,
    kMainResidualVoltage,
};

// The controls whose values the operator edits and a write sends to the unit:
// they carry the edited mark, and "Cofnij zmiany" puts them back.
inline constexpr MainPanelControl kMainEditedSettings[] = {
    kMainEarthCurrent,    kMainEarthDelay,       kMainOvercurrent, kMainOvercurrentDelay,
    kMainHighCurrent,     kMainHighCurrentDelay, kMainAsymmetry,   kMainAsymmetryDelay,
    kMainCtRatio,         kMainSwitchStateTime,  kMainOvervoltage, kMainVtRatio,
    kMainResidualVoltage, kMainRoDirection,
};

// The shell's own callbacks. Every other control belongs to a feature, which
// attaches its callback to the definition; a button that no feature claims is
// shown dimmed.
struct MainPanelCallbacks {
    UiCallback wolaj_nr_portu;
    UiCallback num_slk_siec;
    UiCallback Powtarzanie;
    UiCallback exit_prog;
};

// A button of the "Funkcje" frame: its id (mainFunction), stable name, caption
// and callback (none: shown dimmed).
struct FunctionButton {
    int control = 0;
    const char* name = "";
    const char* caption = "";
    UiCallback callback{};
};

// The definition, with the initial port and unit numbers shown at start-up and
// the function buttons, in any order, each at the place its id names.
PanelDef mainPanelDefinition(const MainPanelCallbacks& callbacks, int initialPort, int initialUnit,
                             std::span<const FunctionButton> functions);

}  // namespace wirak
