#include "ui/service_panel.h"

#include "platform/i18n.h"
#include "ui/controls.h"

#include <utility>

namespace wirak {

namespace {

ControlDef real(int id, const char* name, const char* label, Rect r, int precision) {
    return {.id = id,
            .name = name,
            .kind = ControlKind::Numeric,
            .label = label,
            .rect = r,
            .numericType = NumericType::Real,
            .minimum = 0,
            .maximum = 10000,
            .precision = precision};
}

ControlDef whole(int id, const char* name, const char* label, Rect r) {
    return {.id = id,
            .name = name,
            .kind = ControlKind::Numeric,
            .label = label,
            .rect = r,
            .minimum = 0,
            .maximum = 255};
}

ControlDef blocking(int id, const char* name, const char* label, Rect r) {
    return {
        .id = id,
        .name = name,
        .kind = ControlKind::Ring,
        .label = label,
        .rect = r,
        .items = {{N_("TAK"), kBlockingYes}, {N_("NIE"), kBlockingNo}, {"???", kBlockingUnknown}}};
}

ControlDef toggle(int id, const char* name, const char* label, Rect r, const char* on,
                  const char* off) {
    return {.id = id,
            .name = name,
            .kind = ControlKind::Toggle,
            .label = label,
            .rect = r,
            .onText = on,
            .offText = off};
}

ControlDef checkBox(int id, const char* name, const char* label, Rect r) {
    return {.id = id, .name = name, .kind = ControlKind::CheckBox, .label = label, .rect = r};
}

void addTimes(PanelDef& p) {
    p.controls.push_back(
        frame(kServiceFrameTimes, "frameTimes", N_("Progi i czasy"), {10, 10, 505, 150}));
    struct Field {
        int id;
        const char* name;
        const char* label;
        int precision;
    } fields[] = {
        {kServiceBlockCurrent, "blockCurrent", N_("Prąd Iblok [A]"), 1},
        {kServiceBatteryVoltage, "batteryVoltage", N_("Nap. zn. akum. [V]"), 1},
        {kServicePulseTime, "pulseTime", N_("Czas imp. Twd [s]"), 1},
        {kServiceRecloseResetTime, "recloseResetTime", N_("Czas kas. SPZ [s]"), 1},
        {kServiceDropoutTio, "dropoutTio", N_("Czas odp. Tio [s]"), 2},
        {kServiceDropoutTi1, "dropoutTi1", N_("Czas odp. Ti> [s]"), 2},
        {kServiceDropoutTi2, "dropoutTi2", N_("Czas odp. Ti>> [s]"), 2},
        {kServiceDropoutTs, "dropoutTs", N_("Czas odp. Ts [s]"), 2},
    };
    int i = 0;
    for (const Field& f : fields) {
        const Rect r = {25 + (i % 4) * 122, 50 + (i / 4) * 60, 110, 24};
        p.controls.push_back(real(f.id, f.name, f.label, r, f.precision));
        ++i;
    }
}

void addNumbers(PanelDef& p) {
    p.controls.push_back(
        frame(kServiceFrameNumbers, "frameNumbers", N_("SPZ, adres, opcje"), {525, 10, 285, 210}));
    p.controls.push_back(
        whole(kServiceRecloseCycles, "recloseCycles", N_("Liczba cykli SPZ"), {540, 50, 120, 24}));
    p.controls.push_back(
        whole(kServiceUnitNumber, "unitNumber", N_("Numer Wiraka"), {680, 50, 115, 24}));
    p.controls.push_back(
        whole(kServiceHarmonic2, "harmonic2", N_("Wsp. hamowania 2h"), {540, 110, 120, 24}));
    p.controls.push_back(
        whole(kServiceOption, "serviceOption", N_("Opcja serwisowa"), {680, 110, 115, 24}));
    p.controls.push_back(
        whole(kServiceAutoReset, "autoReset", N_("Automatyczne kas. Dzi"), {540, 170, 120, 24}));
}

void addBlocking(PanelDef& p) {
    p.controls.push_back(frame(kServiceFrameBlocking, "frameBlocking", N_("Blokady zabezpieczeń"),
                               {10, 170, 505, 85}));
    p.controls.push_back(blocking(kServiceHighCurrentBlock, "highCurrentBlock",
                                  N_("Blokada Zab. I>>"), {25, 210, 150, 24}));
    p.controls.push_back(blocking(kServiceOvervoltageBlock, "overvoltageBlock",
                                  N_("Blokada Zab. U>"), {190, 210, 150, 24}));
    p.controls.push_back(
        blocking(kServiceRoBlock, "roBlock", N_("Blokada Zab. Ro"), {355, 210, 150, 24}));
}

void addInputs(PanelDef& p) {
    // One row of active states, one of blockings below it, a column per input;
    // WE5, the local-control input, has no blocking.
    p.controls.push_back(
        frame(kServiceFrameInputs, "frameInputs", N_("Wejścia: stan aktywny"), {10, 265, 505, 80}));
    p.controls.push_back(frame(kServiceFrameInputBlocking, "frameInputBlocking",
                               N_("Wejścia: blokada"), {10, 355, 505, 80}));
    struct Input {
        const char* label;
        int active;
        const char* activeName;
        int unblocked;  // 0: none
        const char* unblockedName;
    } inputs[] = {
        {N_("WE3"), kServiceWe3Active, "we3Active", kServiceWe3Unblocked, "we3Unblocked"},
        {N_("WE4"), kServiceWe4Active, "we4Active", kServiceWe4Unblocked, "we4Unblocked"},
        {N_("WE5"), kServiceWe5Active, "we5Active", 0, ""},
        {N_("WE6"), kServiceWe6Active, "we6Active", kServiceWe6Unblocked, "we6Unblocked"},
        {N_("WE7"), kServiceWe7Active, "we7Active", kServiceWe7Unblocked, "we7Unblocked"},
    };
    int column = 0;
    for (const Input& in : inputs) {
        const int x = 25 + column * 97;
        p.controls.push_back(
            toggle(in.active, in.activeName, in.label, {x, 305, 85, 26}, "1", "0"));
        // A set bit means "not blocked": the blocking reads NIE.
        if (in.unblocked != 0)
            p.controls.push_back(toggle(in.unblocked, in.unblockedName, in.label, {x, 395, 85, 26},
                                        N_("NIE"), N_("TAK")));
        ++column;
    }
}

void addAuxAndClear(PanelDef& p) {
    p.controls.push_back(
        frame(kServiceFrameClear, "frameClear", N_("Kasowanie w Wiraku"), {525, 230, 285, 115}));
    p.controls.push_back(checkBox(kServiceClearEvents, "clearEvents", N_("Kasuj rejestr zdarzeń"),
                                  {540, 255, 220, 20}));
    p.controls.push_back(checkBox(kServiceClearCriteria, "clearCriteria",
                                  N_("Kasuj rejestr kryteriów"), {540, 278, 220, 20}));
    p.controls.push_back(
        checkBox(kServiceClearA, "clearA", N_("Kasowanie A"), {540, 301, 220, 20}));
    p.controls.push_back(
        checkBox(kServiceClearD, "clearD", N_("Kasowanie D"), {540, 324, 220, 20}));

    p.controls.push_back(
        frame(kServiceFrameAux, "frameAux", N_("Flagi pomocnicze"), {525, 355, 285, 80}));
    const int aux[] = {kServiceAux1, kServiceAux2, kServiceAux3};
    const char* names[] = {"aux1", "aux2", "aux3"};
    const char* labels[] = {N_("Flaga 1"), N_("Flaga 2"), N_("Flaga 3")};
    for (int i = 0; i < 3; ++i)
        p.controls.push_back(
            toggle(aux[i], names[i], labels[i], {540 + i * 90, 395, 80, 26}, "1", "0"));
}

// The RS485 orders: each pair of toggles one above the other, so that a partner
// dimmed is plain to see, the further toggle and the send button to the right.
// No callbacks here: the feature that sends the orders claims the controls.
void addRs485Orders(PanelDef& p) {
    p.controls.push_back(
        frame(kServiceFrameRs485, "frameRs485", N_("Rozkazy RS485"), kServiceRs485Area));
    struct Toggle {
        int id;
        const char* name;
        const char* caption;
    } toggles[] = {
        {kServiceRs485SignalMode, "rs485Signal", N_("Praca: sygnalizacja")},
        {kServiceRs485TripMode, "rs485Trip", N_("Praca: wyłączanie")},
        {kServiceRs485Bank1, "rs485Bank1", N_("Bank 1")},
        {kServiceRs485Bank2, "rs485Bank2", N_("Bank 2")},
        {kServiceRs485Open, "rs485Open", N_("Otwórz rozłącznik")},
        {kServiceRs485Close, "rs485Close", N_("Zamknij rozłącznik")},
        {kServiceRs485Further, "rs485Further", N_("Rozkaz dodatkowy")},
    };
    const Rect area = kServiceRs485Area;
    const int left = area.left + 15, top = area.top + 30, width = 150, height = 28;
    for (const Toggle& t : toggles) {
        const int n = t.id - kServiceRs485SignalMode;
        const int column = n / 2, row = n % 2;
        ControlDef c =
            toggle(t.id, t.name, "",
                   {left + column * (width + 10), top + row * (height + 8), width, height},
                   t.caption, t.caption);
        c.dimmed = true;
        p.controls.push_back(c);
    }
    ControlDef send = button(kServiceRs485Send, "rs485Send", N_("Wyślij rozkazy"),
                             {area.left + area.width - 150, top + 18, 135, 32}, {});
    send.dimmed = true;
    p.controls.push_back(send);
}

}  // namespace

PanelDef servicePanelDefinition(const ServicePanelCallbacks& cb) {
    PanelDef p{.name = kServicePanelName, .title = kServicePanelTitle, .width = 820, .height = 635};
    addTimes(p);
    addNumbers(p);
    addBlocking(p);
    addInputs(p);
    addAuxAndClear(p);
    p.controls.push_back(
        button(kServiceWrite, "write", N_("Zapisz do Wiraka"), {25, 450, 190, 32}, cb.nst_service));
    p.controls.push_back(button(kServiceReread, "reread", N_("Odczytaj ponownie"),
                                {230, 450, 170, 32}, cb.rereadService));
    ControlDef undo = button(kServiceUndoEdits, "undoEdits", N_("Cofnij zmiany"),
                             {415, 450, 150, 32}, cb.undoService);
    undo.dimmed = true;  // nothing is changed yet
    p.controls.push_back(undo);
    p.controls.push_back(
        button(kServiceClose, "close", N_("Zamknij"), {660, 450, 150, 32}, cb.exit_service));
    addRs485Orders(p);
    p.closeControl = "close";
    return p;
}

}  // namespace wirak
