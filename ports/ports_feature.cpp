#include "ports/ports_feature.h"

#include <cstdio>
#include <vector>

#include "engine/operator.h"
#include "platform/i18n.h"
#include "runtime/runtime.h"
#include "ui/main_panel.h"
#include "ui/ports_panel.h"

namespace wirak {

std::atomic<int> portsPanel{-1};

namespace {

constexpr const char* kPortsTitle = N_("Porty");

// The ports as the list shows them, row by row (user-interface thread).
std::vector<ListedPort> shownPorts;

PanelDef panel() {
    return portsPanelDefinition({
        .wybierz_port = wybierz_port,
        .staly_numer = staly_numer,
        .dodaj_port_sieciowy = dodaj_port_sieciowy,
        .usun_wpis = usun_wpis,
        .odswiez_porty = odswiez_porty,
        .zamknij_porty = zamknij_porty,
    });
}

void fillList() {
    shownPorts = listPorts();
    runtime().clearList(portsPanel, kPortsList);
    for (size_t i = 0; i < shownPorts.size(); ++i)
        runtime().appendListItem(portsPanel, kPortsList, portRow(shownPorts[i]),
                                 static_cast<int>(i));
    // The number offered for a new entry: the first free one of the network range.
    runtime().setValue(portsPanel, kPortsNumber, freePortNumber(100));
}

// The selected row's port, or null (with the operator told) when none is selected.
const ListedPort* selected() {
    const int row = runtime().listIndex(portsPanel, kPortsList);
    if (row < 0 || row >= static_cast<int>(shownPorts.size())) {
        ShowMessage(kPortsTitle, N_("Wybierz port z listy."));
        return nullptr;
    }
    return &shownPorts[static_cast<size_t>(row)];
}

int numberControl() {
    return static_cast<int>(runtime().getValue(portsPanel, kPortsNumber));
}

FeatureModule describe() {
    return FeatureModule{
        .name = "ports",
        .panels = {{.definition = panel, .handle = &portsPanel}},
        .mainPanelActions = {{kMainPorts, pokaz_porty}},
    };
}

}  // namespace

std::string portRow(const ListedPort& p) {
    char number[16];
    if (p.number > 0)
        std::snprintf(number, sizeof number, "COM%-4d", p.number);
    else
        std::snprintf(number, sizeof number, "%-7s", "-");
    std::string row = std::string(number) + " " + p.device;
    if (!p.byId.empty()) row += "   " + p.byId;
    const std::string converter =
        p.maker.empty() ? p.model : (p.model.empty() ? p.maker : p.maker + " " + p.model);
    if (!converter.empty()) row += "   (" + converter + ")";
    return row;
}

int pokaz_porty(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    if (portsPanel < 0) {
        const int handle = runtime().loadPanel(kPortsPanelName);
        if (handle < 0) return -1;
        portsPanel = handle;
    }
    fillList();
    runtime().showPanel(portsPanel);
    return 0;
}

int wybierz_port(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit && event != UiEvent::LeftDoubleClick) return 0;
    const ListedPort* p = selected();
    if (p == nullptr) return 0;
    if (p->number == 0) {
        ShowMessage(kPortsTitle,
                    N_("Ten port nie ma jeszcze numeru.\nNadaj mu stały numer przyciskiem "
                       "\"Stały numer\"."));
        return 0;
    }
    // As if the operator typed the number: the main panel opens the port.
    const int number = p->number;
    runtime().hidePanel(portsPanel);
    runtime().operatorSetValue(mainPanel(), kMainPort, number);
    return 0;
}

int staly_numer(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    const ListedPort* p = selected();
    if (p == nullptr) return 0;
    if (p->byId.empty()) {
        ShowMessage(kPortsTitle,
                    N_("Ten port nie ma stałej nazwy (by-id): stały numer mają tylko konwertery "
                       "USB."));
        return 0;
    }
    const int number = numberControl();
    std::string error;
    bool done = fixPortNumber(number, p->byId, false, &error);
    // Only an entry the number already has is worth replacing; the reason is in
    // the operator's language, so the entry itself is asked.
    if (!done && portEntryExists(number) &&
        runtime().confirmPopup(
            kPortsTitle,
            format(tr("Port COM%1 ma już wpis w katalogu portów.\nZastąpić go?"), number)) == 1)
        done = fixPortNumber(number, p->byId, true, &error);
    else if (!done)
        ShowMessage(kPortsTitle, format(tr("Nie można nadać numeru: %1"), error));
    fillList();
    return 0;
}

int dodaj_port_sieciowy(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    std::string error;
    if (!addNetworkPort(numberControl(), runtime().getText(portsPanel, kPortsAddress), &error))
        ShowMessage(kPortsTitle, format(tr("Nie można dodać portu sieciowego: %1"), error));
    fillList();
    return 0;
}

int usun_wpis(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    const ListedPort* p = selected();
    if (p == nullptr) return 0;
    if (p->entry.empty()) {
        ShowMessage(kPortsTitle, N_("Ten port nie ma wpisu w katalogu portów."));
        return 0;
    }
    const int number = p->number;
    if (runtime().confirmPopup(kPortsTitle,
                               format(tr("Usunąć wpis com%1 z katalogu portów?"), number)) != 1)
        return 0;
    std::string error;
    if (!removePortEntry(number, &error))
        ShowMessage(kPortsTitle, format(tr("Nie można usunąć wpisu: %1"), error));
    fillList();
    return 0;
}

int odswiez_porty(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    fillList();
    return 0;
}

int zamknij_porty(int, int, UiEvent event, int, int) {
    if (event != UiEvent::Commit) return 0;
    runtime().hidePanel(portsPanel);
    return 0;
}

const FeatureModule& portsFeature() {
    static const FeatureModule feature = describe();
    return feature;
}

}  // namespace wirak
