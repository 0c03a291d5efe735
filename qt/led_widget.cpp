#include "qt/led_widget.h"

#include <QPainter>
#include <QRadialGradient>

namespace wirak {

LedWidget::LedWidget(QWidget* parent) : QWidget(parent) {}

void LedWidget::setState(bool on, QColor onColour, QColor offColour) {
    if (on == on_ && onColour == onColour_ && offColour == offColour_) return;
    on_ = on;
    onColour_ = onColour;
    offColour_ = offColour;
    update();
}

void LedWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    int d = qMin(width(), height()) - 2;
    QRectF r((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    QColor base = shownColour();
    if (!isEnabled()) base = base.darker(160);
    // A lit lamp has a bright centre; an unlit one stays flat.
    QRadialGradient g(r.center() - QPointF(d / 6.0, d / 6.0), d / 1.6);
    g.setColorAt(0, on_ ? base.lighter(170) : base.lighter(115));
    g.setColorAt(1, base);
    p.setBrush(g);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.drawEllipse(r);
}

}  // namespace wirak
