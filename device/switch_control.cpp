#include "device/switch_control.h"

#include "contract/feature.h"
#include "engine/codes.h"
#include "engine/flags.h"
#include "engine/halfduplex.h"
#include "engine/operator.h"
#include "link/READER.h"
#include "link/RS_Radio.h"
#include "runtime/runtime.h"
#include "ui/main_panel.h"

namespace wirak {

namespace {

constexpr uint32_t kReplyTimeoutMs = 300;

// A toggle that is on dims its partner, so both can never be on together.
void interlock(int panel, int control, int partner) {
    runtime().setDimmed(panel, partner, runtime().getInt(panel, control) != 0);
}

void queueSwitchOrder(int panel) {
    const uint8_t order[2] = {
        static_cast<uint8_t>(runtime().getInt(panel, kMainOpenOrder) != 0 ? 1 : 0),
        static_cast<uint8_t>(runtime().getInt(panel, kMainCloseOrder) != 0 ? 1 : 0),
    };
    // The two bytes open the request and always fit; a spoilt request is refused
    // whole when the queue assembles it.
    (void)AppendToRequest(order, sizeof order);
    LastCommandCode = kCmdSwitchOrder;
    // A refused order leaves the toggles armed, so that the operator can press
    // "Wykonaj" again; the queue has said why.
    (void)QueueCommand(LastCommandCode, kCommonRepeats, kReplyTimeoutMs);
}

}  // namespace

int otwarcie_rozlacznika(int panel, int control, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    interlock(panel, control, kMainCloseOrder);
    return 0;
}

int zamkniecie_rozlacznika(int panel, int control, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    interlock(panel, control, kMainOpenOrder);
    return 0;
}

int wykonaj_operacje_rozlacznikiem(int panel, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    const int mode = runtime().getInt(panel, kMainControlMode);
    if (mode == kControlModeRemote) {
        // The toggles stay as they are until the unit answers.
        queueSwitchOrder(panel);
        return 0;
    }
    // Local control, no link, or a mode never shown (0): nothing goes out.
    ShowMessage(kUnitMessageTitle,
                mode == kControlModeLocal ? kSwitchRefusedLocal : kSwitchRefusedNoLink);
    resetSwitchToggles();
    return 0;
}

std::string switchResultText(uint8_t result) {
    switch (result) {
        case 1:
            return "Sterowanie Rozłącznikiem Zabronione\n    Sterowanie LOKALNE";
        case 2:
            return "Sterowanie Rozłącznikiem Zabronione\n    Aktywny Prąd Blokady ";
        case 3:
        case 4:
            return "Sterowanie Rozłącznikiem Zabronione\n    Mechaniczna Blokada Napędu ";
        case 5:
            return "Sterowanie Rozłącznikiem Zabronione\n    Błędny Stan Rozłacznika ";
        case 6:
            return "Sterowanie Rozłącznikiem Zabronione\n    System Error - Uszkodzenie "
                   "Zabezpieczenia ";
        case 7:
            return "Sterowanie Rozłącznikiem Zabronione\n    Komunikacja RS485 ";
        case 8:
            return "Sterowanie Rozłącznikiem Odrzucone\n    Działanie Zab. Nadmiarowych - KAS";
        default:
            return "Sterowanie Rozłącznikiem - przyjęte";
    }
}

void handleSwitchResult() {
    resetSwitchToggles();
    uint8_t result = 0;
    TakeFromResponse(&result, 1);
    ShowMessage(kUnitMessageTitle, switchResultText(result));
}

void resetSwitchToggles() {
    const auto panel = mainPanel();
    for (MainPanelControl control : {kMainOpenOrder, kMainCloseOrder}) {
        runtime().setValue(panel, control, 0);
        runtime().setDimmed(panel, control, false);
    }
}

}  // namespace wirak
