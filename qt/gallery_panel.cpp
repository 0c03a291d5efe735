#include "qt/gallery_panel.h"

#include <cmath>
#include <vector>

namespace wirak {

PanelDef galleryPanel(UiCallback callback) {
    PanelDef p;
    p.name = "gallery";
    p.title = "Wirak – galeria kontrolek";
    p.width = 980;
    p.height = 580;
    p.closeControl = "close";
    auto add = [&](ControlDef c) {
        c.callback = callback;
        p.controls.push_back(std::move(c));
    };
    add({.id = kGalleryFrameSettings,
         .name = "settingsFrame",
         .kind = ControlKind::Decoration,
         .label = "Nastawy",
         .rect = {10, 8, 320, 226}});
    add({.id = kGalleryPort,
         .name = "port",
         .kind = ControlKind::Numeric,
         .label = "Port COM",
         .rect = {25, 52, 90, 24},
         .minimum = 1,
         .maximum = 999,
         .initial = 3});
    add({.id = kGalleryUnit,
         .name = "unit",
         .kind = ControlKind::Numeric,
         .label = "Numer Wiraka",
         .rect = {140, 52, 90, 24},
         .minimum = 0,
         .maximum = 255,
         .initial = 12});
    add({.id = kGalleryCurrent,
         .name = "current",
         .kind = ControlKind::Numeric,
         .label = "Prąd zadziałania Io> [A]",
         .rect = {25, 104, 130, 24},
         .numericType = NumericType::Real,
         .minimum = 0,
         .maximum = 100,
         .initial = 1.25,
         .precision = 2});
    add({.id = kGalleryBank,
         .name = "bank",
         .kind = ControlKind::Ring,
         .label = "Bank nastaw",
         .rect = {180, 104, 130, 24},
         .items = {{"Bank 1", 1}, {"Bank 2", 2}}});
    add({.id = kGalleryName,
         .name = "name",
         .kind = ControlKind::TextBox,
         .label = "Nazwa Wiraka",
         .rect = {25, 156, 130, 24},
         .initialText = "Wraklv1",
         .maxLength = 10});
    add({.id = kGalleryReading,
         .name = "reading",
         .kind = ControlKind::Toggle,
         .label = "Odczyt rejestru",
         .rect = {180, 155, 130, 26},
         .initial = 1,
         .onText = "Włączony",
         .offText = "Wyłączony"});
    add({.id = kGalleryClear,
         .name = "clear",
         .kind = ControlKind::CheckBox,
         .label = "Zeruj rejestr zdarzeń",
         .rect = {25, 200, 240, 22}});
    add({.id = kGalleryFrameLink,
         .name = "linkFrame",
         .kind = ControlKind::Decoration,
         .label = "Łączność",
         .rect = {10, 242, 320, 176}});
    add({.id = kGalleryLink,
         .name = "link",
         .kind = ControlKind::Led,
         .label = "Łączność",
         .rect = {25, 270, 18, 18},
         .initial = 1});
    add({.id = kGalleryError,
         .name = "error",
         .kind = ControlKind::Led,
         .label = "Błąd",
         .rect = {180, 270, 18, 18},
         .initial = 1,
         .onColour = 0xE02020,
         .offColour = 0x502020});
    add({.id = kGalleryQuality,
         .name = "quality",
         .kind = ControlKind::Numeric,
         .label = "Jakość łącza",
         .rect = {25, 320, 80, 24},
         .minimum = 0,
         .maximum = 10,
         .initial = 7,
         .indicator = true,
         .textColour = 0x009900});
    add({.id = kGallerySwitch,
         .name = "switch",
         .kind = ControlKind::Ring,
         .label = "Stan rozłącznika",
         .rect = {125, 320, 190, 24},
         .initial = 1,
         .indicator = true,
         .items = {{"Otwarty", 0}, {"Zamknięty", 1}, {"Brak łączności", 4}}});
    add({.id = kGalleryMessage,
         .name = "message",
         .kind = ControlKind::TextDisplay,
         .label = "Komunikat",
         .rect = {25, 372, 290, 24},
         .initialText = "Błąd RS232 – brak odpowiedzi",
         .textColour = 0xC00000});
    add({.id = kGalleryWrite,
         .name = "write",
         .kind = ControlKind::Button,
         .label = "Zapis",
         .rect = {10, 428, 74, 28}});
    add({.id = kGalleryRead,
         .name = "read",
         .kind = ControlKind::Button,
         .label = "Odczyt",
         .rect = {92, 428, 74, 28}});
    add({.id = kGalleryPrint,
         .name = "print",
         .kind = ControlKind::Button,
         .label = "Drukuj",
         .rect = {174, 428, 74, 28}});
    add({.id = kGalleryClose,
         .name = "close",
         .kind = ControlKind::Button,
         .label = "Zamknij",
         .rect = {256, 428, 74, 28}});
    add({.id = kGalleryNotes,
         .name = "notes",
         .kind = ControlKind::TextBox,
         .label = "Uwagi",
         .rect = {10, 484, 320, 84},
         .initialText = "Nastawy odczytane z Wiraka.\nŻółty – IMAX, czerwony – Io.",
         .lines = 4});
    add({.id = kGalleryEvents,
         .name = "events",
         .kind = ControlKind::ListBox,
         .label = "Rejestr zdarzeń",
         .rect = {345, 26, 625, 210},
         .fixedPitch = true,
         .backColour = 0x000000});
    add({.id = kGalleryGraph,
         .name = "graph",
         .kind = ControlKind::Graph,
         .label = "Zdarzenie nr 3 – przebiegi prądów",
         .rect = {345, 248, 625, 320},
         .cursors = 2,
         .rightAxis = true,
         .xName = "Próbka",
         .yName = "IMAX [A]",
         .y2Name = "Io [A]",
         .cursorColour = 0x00E0E0,
         .backColour = 0x000000});
    add({.id = kGalleryTimer, .name = "timer", .kind = ControlKind::Timer, .interval = 0.5});
    return p;
}

void fillGallery(Runtime& rt, int panel) {
    const char* green =
        "\x1b"
        "fg00FF00";
    const char* white =
        "\x1b"
        "fgFFFFFF";
    const char* yellow =
        "\x1b"
        "fgffff00";
    const char* red =
        "\x1b"
        "fgFF0000";
    struct Row {
        const char* timeColour;
        const char* time;
        const char* textColour;
        const char* text;
    } rows[] = {
        {yellow, " 05-11-12 14:30:00 ", yellow, " Zał. Wirak QX-A01"},
        {green, " 05-11-12 14:31:12 ", white, " Pob.Io"},
        {green, " 05-11-12 14:31:13 ", white, " Dz.Io"},
        {red, " 05-11-12 14:31:13 ", red, " Wyłączenie Linii "},
        {green, " 05-11-12 15:02:40 ", white, " Akumulator Naładowany "},
        {green, " 06-11-12 08:00:00 ", white, " Zmiana Daty"},
    };
    for (const Row& r : rows) {
        rt.appendListItem(panel, kGalleryEvents, std::string(r.timeColour) + r.time, 0);
        rt.appendListItem(panel, kGalleryEvents, std::string(r.textColour) + r.text, 0);
    }
    rt.setListIndex(panel, kGalleryEvents, rt.listItemCount(panel, kGalleryEvents) - 1);

    // A disturbance record: the phase current rises at sample 30, the earth
    // current a little later, and the line trips at sample 70.
    std::vector<float> imax(100), io(100);
    for (int n = 0; n < 100; ++n) {
        double rise = n < 30 ? 0 : n < 70 ? 1 - std::exp(-(n - 30) / 6.0) : 0.05;
        imax[n] = float(40 + 260 * rise + 8 * std::sin(n * 0.7));
        io[n] = float(n < 34 ? 0.3 : n < 70 ? 0.3 + 3.9 * (1 - std::exp(-(n - 34) / 5.0)) : 0.1);
    }
    rt.setActiveYAxis(panel, kGalleryGraph, YAxis::Right);
    rt.plotY(panel, kGalleryGraph, std::span<const float>(io), 0xFF0000);
    rt.plotLine(panel, kGalleryGraph, 0, 2.5, 100, 2.5, 0xFF0000);
    rt.setActiveYAxis(panel, kGalleryGraph, YAxis::Left);
    int imaxPlot = rt.plotY(panel, kGalleryGraph, std::span<const float>(imax), 0xFFFF00);
    rt.plotLine(panel, kGalleryGraph, 0, 200, 100, 200, 0xFFFF00);
    rt.plotLine(panel, kGalleryGraph, 0, 120, 100, 120, 0xFFFFFF);
    for (int n = 30; n <= 70; n += 10) rt.plotPoint(panel, kGalleryGraph, n, imax[n], 0x00FF00);
    rt.plotText(panel, kGalleryGraph, 72, 205, "I>> 200 A", "", 0xFFFF00);
    rt.plotText(panel, kGalleryGraph, 72, 125, "I> 120 A", "", 0xFFFFFF);
    rt.setAxisRange(panel, kGalleryGraph, Axis::X, true, 0, 100);
    rt.setAxisRange(panel, kGalleryGraph, Axis::Left, true, -10, 350);
    rt.setAxisRange(panel, kGalleryGraph, Axis::Right, true, -0.5, 6);
    rt.setCursorSample(panel, kGalleryGraph, 1, imaxPlot, 40);
    rt.setCursorSample(panel, kGalleryGraph, 2, imaxPlot, 70);
    rt.setActiveCursor(panel, kGalleryGraph, 1);
    rt.setDimmed(panel, kGalleryRead, true);
}

}  // namespace wirak
