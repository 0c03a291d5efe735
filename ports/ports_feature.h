#pragma once
// The ports panel as the shell sees it: opened by "Porty..." beside the port
// number, it lists the ports of the machine (platform/port_list.h) and changes
// the port directory for the operator.

#include <atomic>
#include <string>

#include "contract/feature.h"
#include "platform/port_list.h"

namespace wirak {

const FeatureModule& portsFeature();

// The panel's handle (-1 while it is not loaded).
extern std::atomic<int> portsPanel;

// A port's row in the list.
std::string portRow(const ListedPort& port);

// Panel callbacks (user-interface thread).
int pokaz_porty(int panel, int control, UiEvent event, int data1, int data2);
int wybierz_port(int panel, int control, UiEvent event, int data1, int data2);
int staly_numer(int panel, int control, UiEvent event, int data1, int data2);
int dodaj_port_sieciowy(int panel, int control, UiEvent event, int data1, int data2);
int usun_wpis(int panel, int control, UiEvent event, int data1, int data2);
int odswiez_porty(int panel, int control, UiEvent event, int data1, int data2);
int zamknij_porty(int panel, int control, UiEvent event, int data1, int data2);

}  // namespace wirak
