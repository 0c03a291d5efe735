#pragma once
// The RS485 orders of the service panel (command 0x16): one byte of orders, built
// afresh from the group's toggles on every send. The switch-control refusals
// apply with one difference: only a missing link refuses the whole byte; in local
// mode the other orders go out without the switch orders.
//
//   bit 0 signal mode, 1 trip mode, 2 bank 1, 3 bank 2, 4 open the switch,
//   5 close the switch, 6 a further order; bit 7 is never set.
//
// The toggles stand on the service panel (ui/service_panel.h); this module
// claims them with rs485PanelActions().

#include <cstdint>
#include <vector>

#include "contract/feature.h"
#include "runtime/types.h"

namespace wirak {

// The last orders byte built; user-interface thread only.
extern uint8_t Rs485Orders;

// The six paired toggles: each dims its partner while it is on.
int praca_sygnalRS485(int panel, int control, UiEvent event, int data1, int data2);
int praca_wylaczRS485(int panel, int control, UiEvent event, int data1, int data2);
int bank1_RS485(int panel, int control, UiEvent event, int data1, int data2);
int bank2_RS485(int panel, int control, UiEvent event, int data1, int data2);
int otw_rozlacznikaRS485(int panel, int control, UiEvent event, int data1, int data2);
int zkt_rozlacznikaRS485(int panel, int control, UiEvent event, int data1, int data2);

// The send button: the byte built from the toggles, refused or sent, and every
// toggle back to 0 either way.
int test_ramkaRS485(int panel, int control, UiEvent event, int data1, int data2);

// The group's controls with their callbacks, the further toggle without one.
std::vector<PanelAction> rs485PanelActions();

}  // namespace wirak
