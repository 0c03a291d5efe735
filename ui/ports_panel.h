#pragma once
// "Porty": every port of the machine with its number, device, stable name and
// converter; the operator picks one for the main panel, gives a converter a
// fixed number, adds a network port or removes an entry of the port directory.

#include "runtime/types.h"

namespace wirak {

inline constexpr const char* kPortsPanelName = "Porty";

enum PortsPanelControl {
    kPortsList = 1,    // the ports, a row each (value: its place in the list)
    kPortsNumber,      // the number a fixed number or a network port gets
    kPortsAddress,     // rfc2217://host:port of a network port
    kPortsPick,        // the selected port into the main panel
    kPortsFix,         // the selected converter gets the number
    kPortsAddNetwork,  // the address gets the number
    kPortsRemove,      // the selected entry of the port directory goes
    kPortsRefresh,
    kPortsClose,  // also the window's close box
};

struct PortsPanelCallbacks {
    UiCallback wybierz_port;  // also a double click on a row
    UiCallback staly_numer;
    UiCallback dodaj_port_sieciowy;
    UiCallback usun_wpis;
    UiCallback odswiez_porty;
    UiCallback zamknij_porty;
};

PanelDef portsPanelDefinition(const PortsPanelCallbacks& callbacks);

}  // namespace wirak
