/*
 * Paints panels and long texts onto a paged device, each page starting with the same header.
 * drawHeader() returns the height it used, and the body is laid out below that. A panel is scaled
 * as a whole into the remaining space, and its direct child widgets are then redrawn one by one
 * from their current values, with graphs drawing themselves. A text is split into lines, fitted to
 * a font size and spread over pages. Callers set the orientation beforehand, because both paths
 * take the page size from the painter once it has begun.
 */
#include "qt/printout.h"

#include "platform/i18n.h"
#include "qt/control_views.h"
#include "qt/graph_view.h"
#include "qt/led_widget.h"
#include "qt/panel_window.h"

#include <qcustomplot.h>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressBar>

#include <algorithm>

#include "wirak_version.h"

namespace wirak {

namespace {

// The header's two lines and a rule under them; returns the height it took.
int drawHeader(QPainter& p, const QRect& page, const PrintHeader& h, const QString& pageText) {
    QFont bold("DejaVu Sans", 11, QFont::Bold);
    QFont plain("DejaVu Sans", 9);
    p.save();
    p.setPen(Qt::black);
    p.setFont(bold);
    // Measured for the paint device, so that point sizes turn into pixels at its resolution and
    // not the screen's.
    const int line = QFontMetrics(bold, p.device()).height();
    const QRect first(page.left(), page.top(), page.width(), line);
    // Without a unit the subject moves up to the bold first line, and the left of the second stays
    // empty.
    p.drawText(first, Qt::AlignLeft | Qt::AlignVCenter, h.unit.isEmpty() ? h.subject : h.unit);
    p.setFont(plain);
    p.drawText(first, Qt::AlignRight | Qt::AlignVCenter, h.printed);
    const QRect second(page.left(), page.top() + line, page.width(), line);
    p.drawText(second, Qt::AlignLeft | Qt::AlignVCenter, h.unit.isEmpty() ? QString() : h.subject);
    p.drawText(second, Qt::AlignRight | Qt::AlignVCenter,
               pageText.isEmpty() ? h.version : h.version + "   " + pageText);
    // With a line of 16 pixels the rule lies at 36 and the height returned is 40, which leaves a
    // small gap before the body.
    const int rule = page.top() + 2 * line + line / 4;
    p.setPen(QPen(Qt::black, 0));
    p.drawLine(page.left(), rule, page.right(), rule);
    p.restore();
    return 2 * line + line / 2;
}

// The text of an item view's rows that show, one line each, columns apart.
QStringList shownRows(const QAbstractItemView* view) {
    QStringList rows;
    const QAbstractItemModel* m = view->model();
    if (m == nullptr) return rows;
    const QModelIndex top = view->indexAt(QPoint(1, 1));
    const int first = top.isValid() ? top.row() : 0;
    // The size hint can be -1 when there is no row to measure; at least 1 keeps the division below
    // valid. Rows are taken to be as tall as row 0, and one cut off at the bottom is left out: a
    // viewport of 100 with rows of 18 gives 5.
    const int height = std::max(1, view->sizeHintForRow(0));
    const int fit = view->viewport()->height() / height;
    for (int r = first; r < std::min(m->rowCount(), first + fit); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c) cells << m->data(m->index(r, c)).toString();
        rows << cells.join("  ");
    }
    return rows;
}

// Leaves the pen black, which callers rely on when they draw more text inside the frame.
void drawFramedText(QCPPainter& p, const QRect& r, const QString& text, Qt::Alignment align) {
    p.setPen(QPen(QColor(120, 120, 120), 0));
    p.drawRect(r);
    p.setPen(Qt::black);
    p.drawText(r.adjusted(4, 0, -4, 0), align | Qt::AlignVCenter, text);
}

// One control's widget drawn in plain vector strokes and text, at its place.
void drawWidget(QCPPainter& p, QWidget* w, const std::map<QWidget*, GraphView*>& graphs) {
    // The geometry is relative to the page, and the painter is already moved and scaled, so screen
    // coordinates serve unchanged. The order of the branches matters: a check box is also a
    // QAbstractButton and has to be tested first to keep its mark.
    const QRect r = w->geometry();
    p.setFont(w->font());
    if (auto it = graphs.find(w); it != graphs.end()) {
        p.save();
        p.translate(r.topLeft());
        it->second->renderForPrint(&p, r.size());
        p.restore();
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        p.setPen(Qt::black);
        p.drawText(r, label->alignment() | Qt::TextWordWrap, label->text());
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
        // The frame starts half a text line down so that the title sits on its top edge. The white
        // patch breaks the edge there, with 4 pixels to spare on either side of the title.
        p.setPen(QPen(QColor(120, 120, 120), 0));
        const int h = p.fontMetrics().height();
        p.drawRect(r.adjusted(0, h / 2, 0, 0));
        p.setPen(Qt::black);
        p.fillRect(
            QRect(r.left() + 6, r.top(), p.fontMetrics().horizontalAdvance(box->title()) + 8, h),
            Qt::white);
        p.drawText(QPoint(r.left() + 10, r.top() + p.fontMetrics().ascent()), box->title());
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        drawFramedText(p, r, edit->text(), Qt::AlignLeft);
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
        drawFramedText(p, r, spin->text(), Qt::AlignRight);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        drawFramedText(p, r, combo->currentText(), Qt::AlignLeft);
    } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
        const int s = std::min(r.height(), 12);
        const QRect mark(r.left(), r.center().y() - s / 2, s, s);
        p.setPen(QPen(Qt::black, 0));
        p.drawRect(mark);
        if (check->isChecked()) p.drawText(mark, Qt::AlignCenter, "✓");
        p.drawText(r.adjusted(s + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, check->text());
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        drawFramedText(p, r, button->text(), Qt::AlignHCenter);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
        drawFramedText(p, r, QString(), Qt::AlignLeft);
        p.drawText(r.adjusted(4, 4, -4, -4), Qt::AlignLeft | Qt::AlignTop, text->toPlainText());
    } else if (auto* list = qobject_cast<QAbstractItemView*>(w)) {
        drawFramedText(p, r, QString(), Qt::AlignLeft);
        p.setFont(list->font());
        p.drawText(r.adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignTop,
                   shownRows(list).join('\n'));
    } else if (auto* led = dynamic_cast<LedWidget*>(w)) {
        // LedWidget declares no Q_OBJECT, hence the dynamic_cast in this branch's test.
        p.setPen(QPen(Qt::black, 0));
        p.setBrush(led->shownColour());
        p.drawEllipse(r.adjusted(2, 2, -2, -2));
        // The painter is shared by the controls that follow; a brush left set would fill their
        // frames with the lamp's colour.
        p.setBrush(Qt::NoBrush);
    } else if (auto* bar = qobject_cast<QProgressBar*>(w)) {
        drawFramedText(p, r, QString::number(bar->value()) + " %", Qt::AlignHCenter);
    }
}

}  // namespace

PrintHeader makePrintHeader(const QString& unit, const QString& subject) {
    const QString version = QStringLiteral(WIRAK_VERSION_STRING);
    const std::string printed =
        QDateTime::currentDateTime().toString("dd-MM-yy hh:mm").toStdString();
    // A build without a version string still gets a readable word in the header.
    const std::string shownVersion =
        version.isEmpty() ? std::string(wirak::tr("nieustalona")) : version.toStdString();
    return {unit, subject, QString::fromStdString(format(wirak::tr("Wydrukowano: %1"), printed)),
            QString::fromStdString(
                format(wirak::tr("Wirak – program serwisowy, wersja %1"), shownVersion))};
}

void orientFor(QPrinter& printer, const PanelWindow& window) {
    // A square panel stays in portrait.
    printer.setPageOrientation(window.page()->width() > window.page()->height()
                                   ? QPageLayout::Landscape
                                   : QPageLayout::Portrait);
}

bool printPanelPage(QPagedPaintDevice& device, PanelWindow& window, const PrintHeader& header) {
    std::map<QWidget*, GraphView*> graphs;
    for (ControlView* v : window.views())
        if (auto* g = dynamic_cast<GraphView*>(v)) graphs[g->widget()] = g;
    QCPPainter p;
    if (!p.begin(&device)) return false;
    // setMode() adds a flag and keeps those already set, so both modes hold. Without caching, the
    // plot's labels are drawn as text instead of being copied from pixmaps.
    p.setMode(QCPPainter::pmVectorized);
    p.setMode(QCPPainter::pmNoCaching);
    const QRect page = p.viewport();
    const int top = drawHeader(p, page, header, QString());
    QWidget* sheet = window.page();
    const QSize panel = sheet->size();
    // The smaller ratio keeps the proportions and fits both directions: a page of 1000 by 700 with
    // a header of 100 and a panel of 800 by 600 gives min(1.25, 1.0) = 1.0. A small panel is
    // enlarged.
    const double scale = std::min(double(page.width()) / panel.width(),
                                  double(page.height() - top) / panel.height());
    // Moved before scaling, so that the header's height counts in device pixels.
    p.translate(page.left(), page.top() + top);
    p.scale(scale, scale);
    for (QObject* child : sheet->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // isHidden() tells a control that was itself hidden from one that is merely invisible
        // because its window is not shown; the latter is still printed.
        if (w != nullptr && !w->isHidden() && !w->isWindow()) drawWidget(p, w, graphs);
    }
    return p.end();
}

bool printTextPages(QPagedPaintDevice& device, const QString& text, const PrintHeader& header) {
    QPainter p;
    if (!p.begin(&device)) return false;
    const QRect page = p.viewport();
    // An empty text splits into one empty line, so it still gives one page with its header.
    const QStringList lines = text.split('\n');
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // 10 points as the printouts always were; down to 8 when that keeps the
    // text on one page.
    auto perPage = [&](int points) {
        // Has a side effect: the shared font keeps the size last asked about.
        fixed.setPointSize(points);
        // Three lines are reserved, a little more than the two and a half drawHeader() takes.
        const int headerHeight = QFontMetrics(QFont("DejaVu Sans", 11), &device).height() * 3;
        return std::max(
            1, (page.height() - headerHeight) / QFontMetrics(fixed, &device).lineSpacing());
    };
    int points = 10;
    if (lines.size() > perPage(10))
        for (int smaller = 9; smaller >= 8; --smaller)
            if (lines.size() <= perPage(smaller)) {
                points = smaller;
                break;
            }
    // Asked once more to set the font to the chosen size as well: when neither 9 nor 8 fits, the
    // trials leave it at 8 while 10 is used.
    const int rows = perPage(points);
    // Rounds up: 130 lines at 60 a page give 189 / 60 = 3 pages.
    const int pages = int((lines.size() + rows - 1) / rows);
    for (int n = 0; n < pages; ++n) {
        // begin() has already opened the first page.
        if (n > 0) device.newPage();
        const QString pageText =
            pages > 1 ? QString::fromStdString(format(wirak::tr("Strona %1 z %2"), n + 1, pages))
                      : QString();
        const int top = drawHeader(p, page, header, pageText);
        p.setFont(fixed);
        p.setPen(Qt::black);
        const int spacing = QFontMetrics(fixed, &device).lineSpacing();
        // drawText() at a point takes the baseline, so the first line is lowered by the ascent to
        // stay clear of the header.
        const int ascent = QFontMetrics(fixed, &device).ascent();
        for (int i = 0; i < rows && n * rows + i < lines.size(); ++i)
            p.drawText(QPoint(page.left(), page.top() + top + i * spacing + ascent),
                       lines[n * rows + i]);
    }
    return p.end();
}

}  // namespace wirak
