#include "qt/graph_view.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "runtime/text.h"

namespace wirak {

static QString qs(const std::string& s) {
    return QString::fromUtf8(s.data(), int(s.size()));
}

// A text of the program's in the operator's language.
static QString shown(const std::string& s) {
    return qs(shownText(s));
}

namespace {

// QCustomPlot with one more way to draw: a layer that keeps a picture of its own
// is drawn again alone, and only a strip of the widget is shown anew. A live
// trace that grows at its end changes that strip only: its picture is drawn
// again within the strip, and only the strip is blended with the other layers'
// pictures onto the widget.
class LivePlot : public QCustomPlot {
  public:
    using QCustomPlot::QCustomPlot;

    // False when the layer keeps no picture, or another layer's picture is out
    // of date (none drawn yet, a resize since): the whole plot is to be drawn
    // then. A picture out of date by a plot added or taken away is drawn whole.
    bool replotLayerIn(QCPLayer* layer, const QRect& strip) {
        if (layer->mode() != QCPLayer::lmBuffered) return false;
        QSharedPointer<QCPAbstractPaintBuffer> own = Layer::picture(layer);
        if (!own) return false;
        for (const QSharedPointer<QCPAbstractPaintBuffer>& buffer : mPaintBuffers)
            if (buffer != own && buffer->invalidated()) return false;
        if (own->invalidated()) {
            own->clear(Qt::transparent);
            Layer::drawWhole(layer);
            own->setInvalidated(false);
        } else {
            Layer::drawWithin(layer, *own, strip);
        }
        update(strip);
        return true;
    }

  private:
    // What QCPLayer::replot() uses: the layer's picture and its drawing into it.
    struct Layer : QCPLayer {
        static QSharedPointer<QCPAbstractPaintBuffer> picture(QCPLayer* layer) {
            return (layer->*(&Layer::mPaintBuffer)).toStrongRef();
        }
        static void drawWhole(QCPLayer* layer) { (layer->*(&Layer::drawToPaintBuffer))(); }
        // The layer's plots drawn as the layer draws them, each in its own clip
        // narrowed to the strip, over the strip cleared.
        static void drawWithin(QCPLayer* layer, QCPAbstractPaintBuffer& buffer,
                               const QRect& strip) {
            QCPPainter* painter = buffer.startPainting();
            if (painter == nullptr) return;
            if (painter->isActive()) {
                painter->setCompositionMode(QPainter::CompositionMode_Source);
                painter->fillRect(strip, Qt::transparent);
                painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
                for (QCPLayerable* child : layer->children()) {
                    if (!child->realVisibility()) continue;
                    painter->save();
                    painter->setClipRect(Layerable::clip(child).translated(0, -1));
                    painter->setClipRect(strip, Qt::IntersectClip);
                    Layerable::paint(child, painter);
                    painter->restore();
                }
            }
            delete painter;
            buffer.donePainting();
        }
    };
    struct Layerable : QCPLayerable {
        static QRect clip(const QCPLayerable* l) { return (l->*(&Layerable::clipRect))(); }
        static void paint(QCPLayerable* l, QCPPainter* painter) {
            (l->*(&Layerable::applyDefaultAntialiasingHint))(painter);
            (l->*(&Layerable::draw))(painter);
        }
    };
};

}  // namespace

GraphView::GraphView(Runtime& rt, int panel, const ControlDef& def, QWidget* parent)
    : ControlView(rt, panel, def) {
    plot_ = new LivePlot(parent);
    place(plot_, parent, false);
    captionIsLabel_ = false;  // the label is the graph's title, inside the plot
    plot_->setNoAntialiasingOnDrag(true);
    plot_->setAutoAddPlottableToLegend(false);  // the legend lists the program's entries only
    plot_->plotLayout()->insertRow(0);
    title_ = new QCPTextElement(plot_, QString(), QFont(plot_->font().family(), 9, QFont::Bold));
    plot_->plotLayout()->addElement(0, 0, title_);
    plot_->xAxis->setLabel(shown(def.xName));
    plot_->yAxis->setLabel(shown(def.yName));
    plot_->yAxis2->setVisible(def.rightAxis);
    plot_->yAxis2->setLabel(shown(def.y2Name));
    plot_->xAxis->setRange(0, 10);
    plot_->yAxis->setRange(0, 10);
    plot_->yAxis2->setRange(0, 10);
    // Cursors are drawn on a layer above the plots. The plots' layer keeps a
    // picture of its own, so a live trace that grows is drawn again alone, over
    // the grid, axes and legend drawn before.
    plot_->addLayer("cursors", plot_->layer("main"), QCustomPlot::limAbove);
    plot_->layer("main")->setMode(QCPLayer::lmBuffered);
    for (int i = 0; i < def.cursors; ++i) {
        QPen pen(toQColor(def.cursorColour, Qt::white), 1, i == 0 ? Qt::SolidLine : Qt::DashLine);
        CursorLines& c = cursors_[i];
        c.vertical = new QCPItemStraightLine(plot_);
        c.horizontal = new QCPItemStraightLine(plot_);
        for (QCPItemStraightLine* line : {c.vertical, c.horizontal}) {
            line->setLayer("cursors");
            line->setPen(pen);
            line->setSelectable(false);
        }
    }
    setUpLooking();
    QObject::connect(plot_, &QCustomPlot::mousePress, plot_,
                     [this](QMouseEvent* e) { onPress(e); });
    QObject::connect(plot_, &QCustomPlot::mouseMove, plot_, [this](QMouseEvent* e) { onMove(e); });
    QObject::connect(plot_, &QCustomPlot::mouseRelease, plot_,
                     [this](QMouseEvent* e) { onRelease(e); });
    QObject::connect(plot_, &QCustomPlot::mouseDoubleClick, plot_,
                     [this](QMouseEvent* e) { onDoubleClick(e); });
}

void GraphView::setUpLooking() {
    QCPAxisRect* area = plot_->axisRect();
    plot_->setInteraction(QCP::iRangeZoom, true);
    area->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    area->setRangeZoomAxes({plot_->xAxis}, {plot_->yAxis, plot_->yAxis2});
    area->setRangeZoomFactor(0.85);
    plot_->selectionRect()->setPen(QPen(QColor(0x40, 0x90, 0xFF), 1, Qt::DashLine));
    // The wheel's axes follow the modifier held for this notch; the plot zooms
    // after it has told its listeners.
    QObject::connect(plot_, &QCustomPlot::mouseWheel, plot_, [this](QWheelEvent* e) {
        Qt::Orientations zoom = Qt::Horizontal | Qt::Vertical;
        if (e->modifiers() & Qt::ControlModifier) zoom = Qt::Horizontal;
        if (e->modifiers() & Qt::ShiftModifier) zoom = Qt::Vertical;
        plot_->axisRect()->setRangeZoom(zoom);
    });
    // A range that changes while the view is not setting it is the operator's.
    for (Axis a : {Axis::X, Axis::Left, Axis::Right}) {
        QObject::connect(axisOf(a), qOverload<const QCPRange&>(&QCPAxis::rangeChanged), plot_,
                         [this, a](const QCPRange&) {
                             if (!applying_) operatorRange_[int(a)] = true;
                         });
    }
}

QCPAxis* GraphView::axisOf(Axis a) const {
    switch (a) {
        case Axis::X:
            return plot_->xAxis;
        case Axis::Left:
            return plot_->yAxis;
        case Axis::Right:
            return plot_->yAxis2;
    }
    return plot_->xAxis;
}

void GraphView::refresh(const ControlSnapshot& s, uint32_t bits) {
    applyCommon(s);
    title_->setText(shown(s.label));
    QColor area = toQColor(s.backColour, Qt::black);
    background_ = area;
    plot_->axisRect()->setBackground(area);
    QColor grid = area.lightness() < 128 ? QColor(70, 70, 70) : QColor(200, 200, 200);
    for (QCPAxis* axis : {plot_->xAxis, plot_->yAxis})
        axis->grid()->setPen(QPen(grid, 0, Qt::DotLine));
    bool plotsOnly = false;
    bool inStrip = false;
    if (bits == 0 || bits & (kChangePlots | kChangeGraph)) {
        std::optional<GraphState> g = rt_.graphSnapshot(panel_, def_.id);
        if (g) {
            inStrip = syncPlots(*g);
            bool rest = syncAxes(*g);
            rest = syncLabels(*g) || rest;
            rest = syncLegend(*g) || rest;
            rest = syncCursors(*g) || rest;
            last_ = std::move(g);
            plotsOnly = bits != 0 && (bits & ~(kChangePlots | kChangeGraph)) == 0 && !rest;
        }
    }
    redraw(plotsOnly, inStrip);
}

void GraphView::markChangedAt(double x) {
    const QRectF at(plot_->xAxis->coordToPixel(x), 0, 0, 1);
    if (std::isfinite(at.left())) strip_ = strip_.isNull() ? at : strip_.united(at);
}

void GraphView::redraw(bool plotsOnly, bool inStrip) {
    const QRectF strip = strip_;
    strip_ = QRectF();
    if (plotsOnly) {
        // New points and plots: the strip they lie in, the whole height of the
        // plot area, with room for a line's width, its smoothing and a mark; plots
        // taken away: the plot area, which clips every plot.
        const QRect area = plot_->axisRect()->rect();
        const QRect shown = inStrip && !strip.isNull()
                                ? QRect(QPoint(int(std::floor(strip.left())) - 4, area.top()),
                                        QPoint(int(std::ceil(strip.right())) + 4, area.bottom()))
                                : area.adjusted(-2, -2, 2, 2);
        if (static_cast<LivePlot*>(plot_)->replotLayerIn(plot_->layer("main"), shown)) return;
    }
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

QCPAxis* GraphView::yAxisFor(YAxis axis) const {
    return axis == YAxis::Right ? plot_->yAxis2 : plot_->yAxis;
}

void GraphView::removeShown(Shown& s) {
    if (s.plottable != nullptr && users_[s.plottable] <= 0) {
        for (auto it = tails_.begin(); it != tails_.end();)
            it = it->second == s.plottable ? tails_.erase(it) : std::next(it);
        users_.erase(s.plottable);
        plot_->removePlottable(s.plottable);
        s.plottable = nullptr;
    }
    if (s.item != nullptr) plot_->removeItem(s.item);
}

// A plot the view has drawn changes only by growing at its end, so the view adds
// the new plots and the new points of grown traces, and drops the deleted plots.
bool GraphView::syncPlots(const GraphState& g) {
    std::map<int, const Plot*> present;
    for (const auto& p : g.plots) present[p->handle] = p.get();
    bool inStrip = true;
    bool redraw = false;  // a plot went whose points share a graph with plots that stay
    for (auto it = shown_.begin(); it != shown_.end();) {
        auto now = present.find(it->first);
        if (now != present.end()) {
            if (now->second != it->second.source &&
                !growTrace(it->second, *it->second.source, *now->second))
                redraw = true;
            ++it;
            continue;
        }
        inStrip = false;
        if (it->second.plottable != nullptr && --users_[it->second.plottable] > 0) redraw = true;
        removeShown(it->second);
        it = shown_.erase(it);
    }
    if (redraw) {
        inStrip = false;
        std::set<QCPAbstractPlottable*> gone;
        for (auto& [handle, s] : shown_) {
            if (s.plottable != nullptr && gone.insert(s.plottable).second)
                plot_->removePlottable(s.plottable);
            if (s.item != nullptr) plot_->removeItem(s.item);
        }
        shown_.clear();
        users_.clear();
        tails_.clear();
    }
    for (const auto& p : g.plots)
        if (shown_.count(p->handle) == 0) {
            // A text reaches beyond its anchor; other plots lie within their points.
            if (p->kind == PlotKind::Text || p->x.empty()) inStrip = false;
            for (double x : p->x) markChangedAt(x);
            addPlot(*p);
        }
    return inStrip;
}

bool GraphView::growTrace(Shown& s, const Plot& before, const Plot& now) {
    auto* graph = qobject_cast<QCPGraph*>(s.plottable);
    const size_t had = before.x.size();
    if (graph == nullptr || now.kind != PlotKind::Trace || now.x.size() < had || had == 0 ||
        graph->data()->isEmpty() ||
        graph->data()->at(graph->data()->size() - 1)->key != before.x.back() ||
        !std::is_sorted(now.x.begin() + long(had) - 1, now.x.end()))
        return false;
    QVector<double> xs(now.x.begin() + long(had), now.x.end());
    QVector<double> ys(now.y.begin() + long(had), now.y.end());
    graph->addData(xs, ys, true);
    s.source = &now;
    // The pixels from the last point drawn to the new last point change.
    markChangedAt(before.x.back());
    markChangedAt(now.x.back());
    return true;
}

// A trace that starts where a shown trace of its colour and axis ends continues
// it (a sweep drawn block by block): its points go onto that graph, so the plot
// holds one graph per signal however many blocks came.
bool GraphView::continueTrace(const Plot& p) {
    if (p.kind != PlotKind::Trace || p.style != PlotStyle::Line || p.x.empty()) return false;
    auto it = tails_.find({p.colour, int(p.axis)});
    if (it == tails_.end()) return false;
    QCPGraph* graph = it->second;
    if (graph->data()->isEmpty() ||
        graph->data()->at(graph->data()->size() - 1)->key != p.x.front() ||
        !std::is_sorted(p.x.begin(), p.x.end()))
        return false;
    QVector<double> xs(p.x.begin() + 1, p.x.end());
    QVector<double> ys(p.y.begin() + 1, p.y.end());
    graph->addData(xs, ys, true);
    ++users_[graph];
    shown_[p.handle] = Shown{graph, nullptr, &p};
    return true;
}

namespace {

// A level line may lie a hair beyond the axis's end (a level of 400.0002 A
// under a range to 400): clipped to the plot area it would vanish, so a line
// that lies within three pixels of the area's top or bottom is drawn just inside it.
class LevelLine : public QCPItemLine {
  public:
    using QCPItemLine::QCPItemLine;

  protected:
    void draw(QCPPainter* painter) override {
        QPointF a = start->pixelPosition(), b = end->pixelPosition();
        const QRect area = clipRect();
        constexpr double kReach = 3;
        // Drawn one pixel inside, where it reads against the area, not the panel.
        for (auto [edge, inside] : {std::pair{double(area.top()), area.top() + 1.5},
                                    std::pair{double(area.bottom()), area.bottom() - 1.5}}) {
            if (std::abs(a.y() - edge) <= kReach && std::abs(b.y() - edge) <= kReach) {
                a.setY(inside);
                b.setY(inside);
            }
        }
        painter->setPen(mainPen());
        painter->drawLine(QLineF(a, b));
    }
};

}  // namespace

static QCPScatterStyle scatterFor(PointStyle style, QColor colour) {
    switch (style) {
        case PointStyle::Dot:
            return QCPScatterStyle(QCPScatterStyle::ssDisc, colour, colour, 4);
        case PointStyle::Circle:
            return QCPScatterStyle(QCPScatterStyle::ssCircle, colour, 6);
        case PointStyle::Square:
            return QCPScatterStyle(QCPScatterStyle::ssSquare, colour, 6);
        case PointStyle::Cross:
            return QCPScatterStyle(QCPScatterStyle::ssCross, colour, 6);
    }
    return QCPScatterStyle();
}

// The relative luminance of a colour, as the eye weighs red, green and blue.
static double luminance(const QColor& c) {
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

static double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(QColor colour, QColor background) {
    // Below 2:1 a line is lost in the background (navy or dark red on black);
    // such a colour keeps its hue and is made lighter (or darker) until it reads.
    constexpr double kLost = 2.0, kReads = 3.0;
    if (contrast(colour, background) >= kLost) return colour;
    const bool lighten = luminance(background) < 0.5;
    float h = 0, s = 0, l = 0;
    colour.getHslF(&h, &s, &l);
    for (int step = 0; step < 20 && contrast(colour, background) < kReads; ++step) {
        l = std::clamp(l + (lighten ? 0.05f : -0.05f), 0.0f, 1.0f);
        colour = QColor::fromHslF(h, s, l);
    }
    return colour;
}

QColor shownOn(QColor colour, QColor background) {
    // A black plot area is where dark colours vanish; on the oscillograph's grey
    // the signals keep the colours that name them.
    constexpr double kDark = 0.05;
    return luminance(background) < kDark ? readableOn(colour, background) : colour;
}

void GraphView::addPlot(const Plot& p) {
    if (continueTrace(p)) return;
    QColor colour = shownOn(toQColor(p.colour, Qt::white), background_);
    // One pixel wide: the painter's fast path for lines, which a live sweep redraws
    // many times a second.
    QPen pen(colour, 1);
    QCPAxis* y = yAxisFor(p.axis);
    Shown s;
    bool marks = p.style != PlotStyle::Line;
    bool joined = p.style != PlotStyle::Points;
    QVector<double> xs(p.x.begin(), p.x.end());
    QVector<double> ys(p.y.begin(), p.y.end());
    switch (p.kind) {
        case PlotKind::Trace:
        case PlotKind::Point: {
            QCPGraph* graph = plot_->addGraph(plot_->xAxis, y);
            graph->setPen(pen);
            bool sorted = std::is_sorted(p.x.begin(), p.x.end());
            graph->setData(xs, ys, sorted);
            graph->setLineStyle(joined && p.kind == PlotKind::Trace ? QCPGraph::lsLine
                                                                    : QCPGraph::lsNone);
            if (marks || p.kind == PlotKind::Point)
                graph->setScatterStyle(scatterFor(p.pointStyle, colour));
            s.plottable = graph;
            if (p.kind == PlotKind::Trace && p.style == PlotStyle::Line && sorted)
                tails_[{p.colour, int(p.axis)}] = graph;
            break;
        }
        case PlotKind::Curve: {
            auto* curve = new QCPCurve(plot_->xAxis, y);
            curve->setPen(pen);
            curve->setData(xs, ys);
            curve->setLineStyle(joined ? QCPCurve::lsLine : QCPCurve::lsNone);
            if (marks) curve->setScatterStyle(scatterFor(p.pointStyle, colour));
            s.plottable = curve;
            break;
        }
        case PlotKind::Line: {
            auto* line = new LevelLine(plot_);
            line->setPen(pen);
            line->start->setAxes(plot_->xAxis, y);
            line->end->setAxes(plot_->xAxis, y);
            line->start->setCoords(p.x[0], p.y[0]);
            line->end->setCoords(p.x[1], p.y[1]);
            line->setSelectable(false);
            s.item = line;
            break;
        }
        case PlotKind::Text: {
            auto* text = new QCPItemText(plot_);
            text->position->setAxes(plot_->xAxis, y);
            text->position->setCoords(p.x[0], p.y[0]);
            text->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
            text->setText(shown(p.text));
            text->setColor(colour);
            QFont font = plot_->font();
            if (!p.font.empty()) font.setFamily(qs(p.font));
            text->setFont(font);
            if (p.backColour >= 0) text->setBrush(QBrush(toQColor(p.backColour)));
            text->setClipToAxisRect(true);
            text->setSelectable(false);
            s.item = text;
            break;
        }
    }
    if (s.plottable != nullptr) {
        s.plottable->setSelectable(QCP::stNone);
        users_[s.plottable] = 1;
    }
    s.source = &p;
    shown_[p.handle] = s;
}

namespace {

// The extent of the data on one axis, for ranges the frontend fits.
struct Extent {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    void add(double v) {
        if (!std::isfinite(v)) return;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    bool empty() const { return lo > hi; }
};

bool sameLabels(const std::vector<AxisLabel>& a, const std::vector<AxisLabel>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const AxisLabel& x, const AxisLabel& y) {
                          return x.value == y.value && x.text == y.text;
                      });
}

bool sameLegend(const std::vector<LegendEntry>& a, const std::vector<LegendEntry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const LegendEntry& x, const LegendEntry& y) {
                          return x.colour == y.colour && x.text == y.text;
                      });
}

bool sameRange(const AxisRange& a, const AxisRange& b) {
    return a.manual == b.manual &&
           (!a.manual || (a.minimum == b.minimum && a.maximum == b.maximum));
}

QCPRange fitted(const Extent& e, const QCPRange& previous) {
    if (e.empty()) return previous;
    if (e.lo == e.hi) return QCPRange(e.lo - 1, e.hi + 1);
    double pad = (e.hi - e.lo) * 0.05;
    return QCPRange(e.lo - pad, e.hi + pad);
}

}  // namespace

bool GraphView::syncAxes(const GraphState& g) {
    Extent x, left, right;
    for (const auto& p : g.plots) {
        Extent& y = p->axis == YAxis::Right ? right : left;
        for (double v : p->x) x.add(v);
        for (double v : p->y) y.add(v);
    }
    struct {
        QCPAxis* axis;
        const AxisRange& range;
        const Extent& extent;
    } axes[] = {{plot_->xAxis, g.axes[int(Axis::X)], x},
                {plot_->yAxis, g.axes[int(Axis::Left)], left},
                {plot_->yAxis2, g.axes[int(Axis::Right)], right}};
    bool changed = false;
    applying_ = true;
    for (int i = 0; i < 3; ++i) {
        auto& a = axes[i];
        // The operator's zoom of an axis holds until the program sets that axis anew.
        if (operatorRange_[i] && last_ && sameRange(last_->axes[i], a.range)) continue;
        operatorRange_[i] = false;
        const QCPRange before = a.axis->range();
        if (a.range.manual)
            a.axis->setRange(a.range.minimum, a.range.maximum);
        else
            a.axis->setRange(fitted(a.extent, a.axis->range()));
        changed = changed || a.axis->range() != before;
    }
    applying_ = false;
    return changed;
}

void GraphView::restoreRanges() {
    if (!last_) return;
    for (bool& zoomed : operatorRange_) zoomed = false;
    syncAxes(*last_);
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

// Named ticks replace the numbers of an axis (the binary graph's trace names).
bool GraphView::syncLabels(const GraphState& g) {
    bool changed = false;
    for (Axis a : {Axis::X, Axis::Left, Axis::Right}) {
        const std::vector<AxisLabel>& labels = g.labels[int(a)];
        if (last_ && sameLabels(last_->labels[int(a)], labels) &&
            (labels.empty() || qSharedPointerDynamicCast<QCPAxisTickerText>(axisOf(a)->ticker())))
            continue;
        changed = true;
        if (labels.empty()) {
            axisOf(a)->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
            continue;
        }
        QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
        for (const AxisLabel& label : labels) ticker->addTick(label.value, qs(label.text));
        axisOf(a)->setTicker(ticker);
    }
    return changed;
}

// The legend lists entries of its own: plottables without data that carry
// only a name and a pen, so the plots themselves stay as the program drew them.
bool GraphView::syncLegend(const GraphState& g) {
    if (last_ && sameLegend(last_->legend, g.legend) && legendEntries_.size() == g.legend.size())
        return false;
    for (QCPAbstractPlottable* entry : legendEntries_) plot_->removePlottable(entry);
    legendEntries_.clear();
    for (const LegendEntry& e : g.legend) {
        QCPGraph* entry = plot_->addGraph(plot_->xAxis, plot_->yAxis);
        entry->setName(shown(e.text));
        entry->setPen(QPen(shownOn(toQColor(e.colour, Qt::white), background_), 2));
        entry->setSelectable(QCP::stNone);
        entry->addToLegend();
        legendEntries_.push_back(entry);
    }
    QCPLegend* legend = plot_->legend;
    legend->setVisible(!g.legend.empty());
    // On the plot area's own colour, the signals' colours read as the traces do.
    legend->setBrush(background_);
    legend->setTextColor(background_.lightness() < 128 ? Qt::white : Qt::black);
    legend->setBorderPen(QPen(background_.lightness() < 128 ? Qt::gray : Qt::darkGray));
    plot_->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    return true;
}

bool GraphView::syncCursors(const GraphState& g) {
    bool changed = !last_ || last_->activeCursor != g.activeCursor;
    for (int i = 0; i < def_.cursors; ++i) {
        const GraphCursor& c = g.cursors[i];
        const Plot* on = findPlot(g, c.plot);
        if (last_) {
            const GraphCursor& was = last_->cursors[i];
            changed = changed || was.x != c.x || was.y != c.y || was.plot != c.plot ||
                      cursors_[i].vertical->visible() != (on != nullptr);
        }
        QCPAxis* y = yAxisFor(on != nullptr ? on->axis : YAxis::Left);
        CursorLines& lines = cursors_[i];
        // A cursor that no longer sits on a plot (its record was cleared) is not drawn.
        lines.vertical->setVisible(on != nullptr);
        lines.horizontal->setVisible(on != nullptr);
        lines.vertical->point1->setAxes(plot_->xAxis, y);
        lines.vertical->point2->setAxes(plot_->xAxis, y);
        lines.vertical->point1->setCoords(c.x, 0);
        lines.vertical->point2->setCoords(c.x, 1);
        lines.horizontal->point1->setAxes(plot_->xAxis, y);
        lines.horizontal->point2->setAxes(plot_->xAxis, y);
        lines.horizontal->point1->setCoords(0, c.y);
        lines.horizontal->point2->setCoords(1, c.y);
        // The active cursor is drawn solid, the other one dashed.
        QPen pen = lines.vertical->pen();
        pen.setStyle(g.activeCursor == i + 1 ? Qt::SolidLine : Qt::DashLine);
        lines.vertical->setPen(pen);
        lines.horizontal->setPen(pen);
    }
    return changed;
}

QPointF GraphView::pixelOf(double x, double y, YAxis axis) const {
    return QPointF(plot_->xAxis->coordToPixel(x), yAxisFor(axis)->coordToPixel(y));
}

int GraphView::cursorAt(QPointF pos) const {
    if (!last_ || def_.cursors == 0) return 0;
    int best = last_->activeCursor;
    double bestDistance = 8;  // pixels within which a press takes a cursor
    for (int i = 0; i < def_.cursors; ++i) {
        const GraphCursor& c = last_->cursors[i];
        double d = std::abs(plot_->xAxis->coordToPixel(c.x) - pos.x());
        if (d < bestDistance) {
            bestDistance = d;
            best = i + 1;
        }
    }
    return best;
}

void GraphView::moveCursorTo(int cursor, QPointF pos, bool commit) {
    if (!last_) return;
    const GraphState& g = *last_;
    // A cursor that sits on a plot stays on it; a free one takes the nearest plot.
    const Plot* own = findPlot(g, g.cursors[cursor - 1].plot);
    int bestPlot = 0;
    int bestSample = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const auto& p : g.plots) {
        if (own != nullptr && p.get() != own) continue;
        if (p->kind != PlotKind::Trace && p->kind != PlotKind::Curve && p->kind != PlotKind::Point)
            continue;
        QCPAxis* y = yAxisFor(p->axis);
        for (std::size_t i = 0; i < p->x.size(); ++i) {
            double dx = plot_->xAxis->coordToPixel(p->x[i]) - pos.x();
            double dy = y->coordToPixel(p->y[i]) - pos.y();
            // Along a trace only the time counts; on a path in the plane both.
            double d =
                p->kind == PlotKind::Trace && own != nullptr ? std::abs(dx) : std::hypot(dx, dy);
            if (d < bestDistance) {
                bestDistance = d;
                bestPlot = p->handle;
                bestSample = int(i);
            }
        }
    }
    if (bestPlot == 0) return;
    if (!commit && bestSample == lastSample_) return;
    lastSample_ = bestSample;
    rt_.operatorMoveCursor(panel_, def_.id, cursor, bestPlot, bestSample, commit);
}

void GraphView::onPress(QMouseEvent* e) {
    QPointF pos = e->position();
    if (e->button() == Qt::RightButton) {
        rt_.operatorEvent(panel_, def_.id, UiEvent::RightClick, 0, 0);
        return;
    }
    const bool inArea = plot_->axisRect()->rect().contains(pos.toPoint());
    // The plot draws a rubber band only for a press that asks for one.
    const bool band = e->button() == Qt::LeftButton && (e->modifiers() & Qt::ShiftModifier);
    plot_->setSelectionRectMode(band && inArea ? QCP::srmZoom : QCP::srmNone);
    if (inArea && (e->button() == Qt::MiddleButton ||
                   (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ControlModifier)))) {
        startPan(pos);
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    rt_.operatorEvent(panel_, def_.id, UiEvent::LeftClick, 0, 0);
    if (!inArea || band) return;
    dragging_ = cursorAt(pos);
    lastSample_ = -1;
    if (dragging_ != 0) moveCursorTo(dragging_, pos, false);
}

void GraphView::onMove(QMouseEvent* e) {
    if (panning_) panTo(e->position());
    if (dragging_ != 0) moveCursorTo(dragging_, e->position(), false);
}

void GraphView::onRelease(QMouseEvent* e) {
    if (panning_) {
        panTo(e->position());
        panning_ = false;
        return;
    }
    if (dragging_ == 0 || e->button() != Qt::LeftButton) return;
    moveCursorTo(dragging_, e->position(), true);
    dragging_ = 0;
}

void GraphView::onDoubleClick(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) restoreRanges();
}

void GraphView::startPan(QPointF pos) {
    panning_ = true;
    panFrom_ = pos;
    for (Axis a : {Axis::X, Axis::Left, Axis::Right}) {
        QCPRange r = axisOf(a)->range();
        panStart_[int(a)][0] = r.lower;
        panStart_[int(a)][1] = r.upper;
    }
}

// The plot follows the pointer: the point grabbed stays under it.
void GraphView::panTo(QPointF pos) {
    const QRect area = plot_->axisRect()->rect();
    if (area.width() <= 0 || area.height() <= 0) return;
    for (Axis a : {Axis::X, Axis::Left, Axis::Right}) {
        const double lo = panStart_[int(a)][0], hi = panStart_[int(a)][1];
        const double shift = a == Axis::X ? (panFrom_.x() - pos.x()) * (hi - lo) / area.width()
                                          : (pos.y() - panFrom_.y()) * (hi - lo) / area.height();
        axisOf(a)->setRange(lo + shift, hi + shift);
    }
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void GraphView::render(QCPPainter* painter, QSize size) {
    plot_->toPainter(painter, size.width(), size.height());
}

namespace {

constexpr QRgb kPrintDarkYellow = 0xB8A000;

// A colour of the screen as it prints on white.
QColor forPaper(const QColor& c) {
    if (c.rgb() == QColor(Qt::white).rgb()) return Qt::black;
    if (c.rgb() == qRgb(0xFF, 0xFF, 0x00)) return QColor(kPrintDarkYellow);
    return readableOn(c, Qt::white);
}

// Sets every pen and text colour for paper and puts the screen's back when it goes.
class PaperColours {
  public:
    explicit PaperColours(QCustomPlot* plot) : plot_(plot) {
        for (int i = 0; i < plot->plottableCount(); ++i) {
            QCPAbstractPlottable* p = plot->plottable(i);
            pens_.push_back(p->pen());
            QPen pen = p->pen();
            pen.setColor(forPaper(pen.color()));
            p->setPen(pen);
            if (auto* g = qobject_cast<QCPGraph*>(p)) {
                scatters_.push_back(g->scatterStyle());
                QCPScatterStyle s = g->scatterStyle();
                s.setPen(QPen(forPaper(s.pen().color())));
                if (s.brush().style() != Qt::NoBrush) s.setBrush(forPaper(s.brush().color()));
                g->setScatterStyle(s);
            }
        }
        for (int i = 0; i < plot->itemCount(); ++i) {
            QCPAbstractItem* item = plot->item(i);
            if (auto* line = qobject_cast<QCPItemLine*>(item)) {
                itemPens_.push_back(line->pen());
                line->setPen(QPen(forPaper(line->pen().color()), line->pen().widthF()));
            } else if (auto* cursor = qobject_cast<QCPItemStraightLine*>(item)) {
                itemPens_.push_back(cursor->pen());
                QPen pen = cursor->pen();
                pen.setColor(QColor(0x00, 0x80, 0x80));
                cursor->setPen(pen);
            } else if (auto* text = qobject_cast<QCPItemText*>(item)) {
                textColours_.push_back(text->color());
                text->setColor(forPaper(text->color()));
            }
        }
        background_ = plot->axisRect()->backgroundBrush();
        plot->axisRect()->setBackground(Qt::white);
        legendBrush_ = plot->legend->brush();
        legendText_ = plot->legend->textColor();
        plot->legend->setBrush(Qt::white);
        plot->legend->setTextColor(Qt::black);
        for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
            grids_.push_back(axis->grid()->pen());
            axis->grid()->setPen(QPen(QColor(200, 200, 200), 0, Qt::DotLine));
        }
    }
    ~PaperColours() {
        size_t n = 0, s = 0;
        for (int i = 0; i < plot_->plottableCount(); ++i) {
            QCPAbstractPlottable* p = plot_->plottable(i);
            p->setPen(pens_[n++]);
            if (auto* g = qobject_cast<QCPGraph*>(p)) g->setScatterStyle(scatters_[s++]);
        }
        size_t pen = 0, text = 0;
        for (int i = 0; i < plot_->itemCount(); ++i) {
            QCPAbstractItem* item = plot_->item(i);
            if (auto* line = qobject_cast<QCPItemLine*>(item))
                line->setPen(itemPens_[pen++]);
            else if (auto* cursor = qobject_cast<QCPItemStraightLine*>(item))
                cursor->setPen(itemPens_[pen++]);
            else if (auto* t = qobject_cast<QCPItemText*>(item))
                t->setColor(textColours_[text++]);
        }
        plot_->axisRect()->setBackground(background_);
        plot_->legend->setBrush(legendBrush_);
        plot_->legend->setTextColor(legendText_);
        plot_->xAxis->grid()->setPen(grids_[0]);
        plot_->yAxis->grid()->setPen(grids_[1]);
    }
    PaperColours(const PaperColours&) = delete;
    PaperColours& operator=(const PaperColours&) = delete;

  private:
    QCustomPlot* plot_;
    std::vector<QPen> pens_, itemPens_, grids_;
    std::vector<QCPScatterStyle> scatters_;
    std::vector<QColor> textColours_;
    QBrush background_, legendBrush_;
    QColor legendText_;
};

}  // namespace

void GraphView::renderForPrint(QCPPainter* painter, QSize size) {
    PaperColours paper(plot_);
    render(painter, size);
}

std::unique_ptr<ControlView> makeGraphView(Runtime& rt, int panel, const ControlDef& def,
                                           QWidget* parent) {
    return std::make_unique<GraphView>(rt, panel, def, parent);
}

}  // namespace wirak
