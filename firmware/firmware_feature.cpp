#include "firmware/firmware_feature.h"

#include "engine/codes.h"
#include "firmware/FlashReProg.h"
#include "platform/i18n.h"
#include "ui/main_panel.h"

namespace wirak {

namespace {

FeatureModule describe() {
    return FeatureModule{
        .name = "firmware",
        .mainPanelButtons = {{kMainFirmware, "firmware", N_("Wymiana programu"), UpgradeKELMa},
                             {kMainVerifyFlash, "verifyFlash", N_("Weryfikacja FLASH"),
                              DWeryfikacja_FLASH},
                             {kMainQuickVerifyFlash, "quickVerifyFlash", N_("Szybka weryfikacja"),
                              SWeryfikacja_FLASH}},
        // The link test's answer echoes its 48 words; a page answer carries the
        // status and the address. Each ends the update's wait for it, a shorter
        // one as a failure. The restart answer ends the wait as well.
        .responseHandlers = {{kCmdFirmwareCheck,
                              {handleEnterBootAnswer, needs(48 * 4), {}, WaitedAnswer::EndsWait}},
                             {kRespFirmwareStep,
                              {handlePageAnswer, needs(1 + 4), {}, WaitedAnswer::EndsWait}},
                             {kCmdFirmwareRestart,
                              {handleRestartAnswer, needs(0), {}, WaitedAnswer::EndsWait}}},
    };
}

}  // namespace

const FeatureModule& firmwareFeature() {
    static const FeatureModule feature = describe();
    return feature;
}

}  // namespace wirak
