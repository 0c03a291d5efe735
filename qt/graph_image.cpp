/*
 * Stacks graphs from top to bottom in one picture and saves it as PNG or PDF. The stack is
 * measured first, and both writers then walk the same list, moving down by each plot's height.
 * Sizes come from the plot widgets as they are now.
 */
#include "qt/graph_image.h"

#include "qt/graph_view.h"

#include <qcustomplot.h>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPdfWriter>

#include <algorithm>

namespace wirak {

namespace {

// PNG pictures are drawn at twice the screen's pixels, so they stay sharp in a report.
constexpr double kPictureScale = 2.0;

// Widest width, summed heights: 600x200 and 500x300 give 600x500.
QSize stackedSize(const std::vector<GraphView*>& graphs) {
    QSize total(0, 0);
    for (GraphView* g : graphs) {
        total.setWidth(std::max(total.width(), g->plot()->width()));
        total.rheight() += g->plot()->height();
    }
    return total;
}

bool writePng(const std::vector<GraphView*>& graphs, QSize size, const QString& path) {
    QImage image((QSizeF(size) * kPictureScale).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QCPPainter painter(&image);
    // From here on drawing is in screen pixels; the scale fills the doubled image.
    painter.scale(kPictureScale, kPictureScale);
    painter.setRenderHint(QPainter::Antialiasing);
    int top = 0;
    for (GraphView* g : graphs) {
        painter.save();
        painter.translate(0, top);
        g->render(&painter, g->plot()->size());
        painter.restore();
        top += g->plot()->height();
    }
    painter.end();
    return image.save(path, "PNG");
}

bool writePdf(const std::vector<GraphView*>& graphs, QSize size, const QString& path) {
    QPdfWriter pdf(path);
    // One page the size of the picture, at the screen's 96 pixels an inch.
    constexpr int kDpi = 96;
    pdf.setResolution(kDpi);
    // A point is 1/72 inch: 960 pixels become 720 points, 10 inches, which at 96 dpi is 960 units
    // again, so no scaling is needed.
    pdf.setPageSize(QPageSize(QSizeF(size) * 72.0 / kDpi, QPageSize::Point));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setCreator("Wirak");
    QCPPainter painter;
    if (!painter.begin(&pdf)) return false;
    painter.setMode(QCPPainter::pmVectorized);
    // Modes add up: this keeps the vector mode set before.
    painter.setMode(QCPPainter::pmNoCaching);
    int top = 0;
    for (GraphView* g : graphs) {
        painter.save();
        painter.translate(0, top);
        g->render(&painter, g->plot()->size());
        painter.restore();
        top += g->plot()->height();
    }
    // Ending the painter completes the document, so its result counts.
    return painter.end();
}

}  // namespace

bool writeGraphImage(const std::vector<GraphView*>& graphs, const QString& path) {
    const QSize size = stackedSize(graphs);
    if (graphs.empty() || size.isEmpty()) return false;
    // Any suffix but pdf, in either case, gets PNG data.
    if (QFileInfo(path).suffix().compare("pdf", Qt::CaseInsensitive) == 0)
        return writePdf(graphs, size, path);
    return writePng(graphs, size, path);
}

}  // namespace wirak
