/*
 * Builds the definition of the ports window: the list on top, the number and address fields below
 * it, and a row of six buttons at the bottom. The fields have no callbacks, so what is typed there
 * matters only once a button's callback uses it. Nothing here looks up ports or touches the port
 * directory.
 */
#include "ui/ports_panel.h"

#include "platform/i18n.h"

namespace wirak {

namespace {

// The callback is taken by value and moved into the control, so the caller's own copy stays
// usable.
ControlDef button(int id, const char* name, const char* label, Rect r, UiCallback callback) {
    return {.id = id,
            .name = name,
            .kind = ControlKind::Button,
            .label = label,
            .rect = r,
            .callback = std::move(callback)};
}

}  // namespace

PanelDef portsPanelDefinition(const PortsPanelCallbacks& cb) {
    PanelDef p{.name = kPortsPanelName, .title = N_("Porty"), .width = 860, .height = 420};
    // The row text holds several columns, which line up only in a fixed-pitch font. The callback
    // is the same one the pick button gets, so it has to work from either control.
    p.controls.push_back({.id = kPortsList,
                          .name = "list",
                          .kind = ControlKind::ListBox,
                          .label = N_("Port, urządzenie, stała nazwa (by-id), konwerter"),
                          .rect = {15, 30, 830, 260},
                          .callback = cb.wybierz_port,
                          .fixedPitch = true});
    // One field serves two buttons: the fixed number of a converter and the number of a new
    // network port.
    p.controls.push_back({.id = kPortsNumber,
                          .name = "number",
                          .kind = ControlKind::Numeric,
                          .label = N_("Numer portu"),
                          .rect = {15, 320, 90, 24},
                          .minimum = 1,
                          .maximum = 999,
                          .initial = 1});
    // The prefix is filled in so that only host and port need typing. It counts towards the limit:
    // 10 of the 200 characters are taken, 190 remain.
    p.controls.push_back({.id = kPortsAddress,
                          .name = "address",
                          .kind = ControlKind::TextBox,
                          .label = N_("Adres portu sieciowego"),
                          .rect = {120, 320, 300, 24},
                          .initialText = "rfc2217://",
                          .maxLength = 200});
    p.controls.push_back(
        button(kPortsPick, "pick", N_("Wybierz"), {15, 365, 120, 30}, cb.wybierz_port));
    p.controls.push_back(
        button(kPortsFix, "fix", N_("Stały numer"), {145, 365, 130, 30}, cb.staly_numer));
    p.controls.push_back(button(kPortsAddNetwork, "addNetwork", N_("Dodaj port sieciowy"),
                                {285, 365, 170, 30}, cb.dodaj_port_sieciowy));
    p.controls.push_back(
        button(kPortsRemove, "remove", N_("Usuń wpis"), {465, 365, 120, 30}, cb.usun_wpis));
    p.controls.push_back(
        button(kPortsRefresh, "refresh", N_("Odśwież"), {595, 365, 120, 30}, cb.odswiez_porty));
    p.controls.push_back(
        button(kPortsClose, "close", N_("Zamknij"), {725, 365, 120, 30}, cb.zamknij_porty));
    p.closeControl = "close";
    return p;
}

}  // namespace wirak
