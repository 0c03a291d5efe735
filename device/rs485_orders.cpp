#include "device/rs485_orders.h"

#include <string>

#include "contract/write_question.h"
#include "device/switch_control.h"
#include "engine/codes.h"
#include "engine/flags.h"
#include "engine/halfduplex.h"
#include "engine/operator.h"
#include "link/RS_Radio.h"
#include "platform/i18n.h"
#include "runtime/runtime.h"
#include "ui/main_panel.h"
#include "ui/service_panel.h"

namespace wirak {

uint8_t Rs485Orders = 0;

namespace {

constexpr uint32_t kReplyTimeoutMs = 300;

// The toggles that dim each other, as pairs.
constexpr int kPairs[][2] = {
    {kServiceRs485SignalMode, kServiceRs485TripMode},
    {kServiceRs485Bank1, kServiceRs485Bank2},
    {kServiceRs485Open, kServiceRs485Close},
};

int partnerOf(int control) {
    for (const auto& pair : kPairs) {
        if (pair[0] == control) return pair[1];
        if (pair[1] == control) return pair[0];
    }
    return 0;
}

// A toggle that is on dims its partner, so both can never be on together.
int interlock(int panel, int control, UiEvent event) {
    if (event != UiEvent::Commit) return 0;
    runtime().setDimmed(panel, partnerOf(control), runtime().getInt(panel, control) != 0);
    return 0;
}

// The toggle's bit in the orders byte when it is on, else 0.
uint8_t orderOf(int panel, int toggle) {
    if (runtime().getInt(panel, toggle) == 0) return 0;
    return static_cast<uint8_t>(1u << (toggle - kServiceRs485SignalMode));
}

// Every toggle off, the six paired ones enabled again.
void resetGroup(int panel) {
    for (int toggle = kServiceRs485SignalMode; toggle <= kServiceRs485Further; ++toggle) {
        runtime().setValue(panel, toggle, 0);
        if (toggle != kServiceRs485Further) runtime().setDimmed(panel, toggle, false);
    }
}

// The orders of the byte by their bits, as the toggles name them.
constexpr const char* kOrderNames[] = {
    N_("Praca: sygnalizacja"), N_("Praca: wyłączanie"),  N_("Bank 1"),           N_("Bank 2"),
    N_("Otwórz rozłącznik"),   N_("Zamknij rozłącznik"), N_("Rozkaz dodatkowy"),
};

// One line for each order the byte carries.
WriteQuestion ordersQuestion(uint8_t orders) {
    WriteQuestion q;
    const std::string label = tr("Rozkazy RS485");
    for (size_t bit = 0; bit < std::size(kOrderNames); ++bit)
        if ((orders >> bit) & 1) q.lines.push_back(writtenLine(label, tr(kOrderNames[bit])));
    if (q.lines.empty()) q.lines.push_back(writtenLine(label, tr("brak")));
    return q;
}

}  // namespace

int praca_sygnalRS485(int panel, int control, UiEvent event, int, int) {
    return interlock(panel, control, event);
}
int praca_wylaczRS485(int panel, int control, UiEvent event, int, int) {
    return interlock(panel, control, event);
}
int bank1_RS485(int panel, int control, UiEvent event, int, int) {
    return interlock(panel, control, event);
}
int bank2_RS485(int panel, int control, UiEvent event, int, int) {
    return interlock(panel, control, event);
}
int otw_rozlacznikaRS485(int panel, int control, UiEvent event, int, int) {
    return interlock(panel, control, event);
}
int zkt_rozlacznikaRS485(int panel, int control, UiEvent event, int, int) {
    return interlock(panel, control, event);
}

int test_ramkaRS485(int panel, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    const int mode = runtime().getInt(mainPanel(), kMainControlMode);
    uint8_t orders = static_cast<uint8_t>(orderOf(panel, kServiceRs485Close) |
                                          orderOf(panel, kServiceRs485Open));
    if (mode == kControlModeLocal) {
        // Under local control the switch orders are dropped; the others still go.
        if (orders != 0) {
            runtime().setValue(panel, kServiceRs485Open, 0);
            runtime().setValue(panel, kServiceRs485Close, 0);
            ShowMessage(kUnitMessageTitle, kSwitchRefusedLocal);
        }
        orders = 0;
    }
    for (int toggle : {kServiceRs485SignalMode, kServiceRs485TripMode, kServiceRs485Bank1,
                       kServiceRs485Bank2, kServiceRs485Further})
        orders |= orderOf(panel, toggle);
    Rs485Orders = orders;
    if (mode == kControlModeNoLink) {
        ShowMessage(kUnitMessageTitle, kSwitchRefusedNoLink);
    } else {
        // Remote, local, and a mode never shown: the orders go out once the
        // operator says so; "Nie" leaves the toggles as they are.
        if (!confirmWrite(ordersQuestion(Rs485Orders))) return 0;
        appendValue(Rs485Orders);
        LastCommandCode = kCmdRs485Test;
        // The group is cleared either way; a refusal of the queue has said why.
        (void)QueueCommand(LastCommandCode, kCommonRepeats, kReplyTimeoutMs);
    }
    resetGroup(panel);
    return 0;
}

std::vector<PanelAction> rs485PanelActions() {
    return {
        {kServicePanelName, kServiceRs485SignalMode, praca_sygnalRS485},
        {kServicePanelName, kServiceRs485TripMode, praca_wylaczRS485},
        {kServicePanelName, kServiceRs485Bank1, bank1_RS485},
        {kServicePanelName, kServiceRs485Bank2, bank2_RS485},
        {kServicePanelName, kServiceRs485Open, otw_rozlacznikaRS485},
        {kServicePanelName, kServiceRs485Close, zkt_rozlacznikaRS485},
        {kServicePanelName, kServiceRs485Further, {}},  // read at the send only
        {kServicePanelName, kServiceRs485Send, test_ramkaRS485},
    };
}

}  // namespace wirak
