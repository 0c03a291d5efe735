#pragma once
// Printouts as documents: a header on every page (the unit, what is printed, the
// date of printing, the program's version), a panel drawn as vectors onto the
// page (never a screen grab) with its plots on white, and texts in a fixed pitch
// over as many pages as they need.

#include <QString>
#include <QStringList>

class QPagedPaintDevice;
class QPainter;
class QPrinter;

namespace wirak {

class PanelWindow;

struct PrintHeader {
    QString unit;     // "Wirak nr 5 [ABC]"; empty when no unit is known
    QString subject;  // what is printed: the printout's title
    QString printed;  // "Wydrukowano: 05-01-27 00:10"
    QString version;  // "Wirak – program serwisowy, wersja 1.2"
};

// The header of a printout made now.
PrintHeader makePrintHeader(const QString& unit, const QString& subject);

// A panel wider than tall goes onto a landscape page.
void orientFor(QPrinter& printer, const PanelWindow& window);

// The panel as it stands on screen, drawn as vectors onto one page below the
// header. False when the printer cannot be painted on.
bool printPanelPage(QPagedPaintDevice& device, PanelWindow& window, const PrintHeader& header);

// A text in a fixed pitch below the header of every page. A text that fits one
// page at a somewhat smaller font is set in it rather than spill a few lines.
bool printTextPages(QPagedPaintDevice& device, const QString& text, const PrintHeader& header);

}  // namespace wirak
