#include "firmware/firmware_feature.h"

#include "firmware/FlashReProg.h"
#include "ui/main_panel.h"

namespace wirak {

namespace {

FeatureModule describe() {
    return FeatureModule{
        .name = "firmware",
        .mainPanelActions = {{kMainFirmware, UpgradeKELMa},
                             {kMainVerifyFlash, DWeryfikacja_FLASH},
                             {kMainQuickVerifyFlash, SWeryfikacja_FLASH}},
        // The restart answer (0x68) is the dispatcher's own: outside an update it
        // is shown as a message, inside it only ends the wait.
        // The link test's answer echoes its 48 words; a page answer carries the
        // status and the address. A shorter one ends the wait as a failure.
        .responseHandlers = {{100, {handleEnterBootAnswer, needs(48 * 4)}},
                             {0x67, {handlePageAnswer, needs(1 + 4)}}},
    };
}

}  // namespace

const FeatureModule& firmwareFeature() {
    static const FeatureModule feature = describe();
    return feature;
}

}  // namespace wirak
