#pragma once
// A graph control drawn with QCustomPlot: the run-time's plots on the x axis and
// a left and a right y axis, text items, manual or fitted ranges, and cursors
// the operator drags with the mouse. A drag moves the cursor onto the nearest
// sample; letting go raises the commit event with that sample.
//
// The operator looks closer without changing what the program set: over the plot
// the wheel zooms about the pointer (with Ctrl the time axis only, with Shift the
// y axes only; over an axis that axis alone), a drag with Ctrl or with the middle
// button pans, a drag with Shift zooms to the rectangle drawn, and a double click
// goes back to the ranges the program gave (the "Skala" controls, else the whole
// record). A range the program sets anew replaces the operator's view of that axis.

#include "qt/control_views.h"

#include <map>
#include <optional>
#include <vector>

class QCustomPlot;
class QCPAbstractPlottable;
class QCPGraph;
class QCPAbstractItem;
class QCPAxis;
class QCPItemStraightLine;
class QCPTextElement;
class QCPPainter;
class QSize;

namespace wirak {

class GraphView : public ControlView {
  public:
    GraphView(Runtime& rt, int panel, const ControlDef& def, QWidget* parent);
    void refresh(const ControlSnapshot& s, uint32_t bits) override;

    QCustomPlot* plot() const { return plot_; }
    int shownPlots() const { return int(shown_.size()); }
    // The pixel position of a data point on the plot (for tests that drag).
    QPointF pixelOf(double x, double y, YAxis axis) const;
    // Draws the graph as it stands on screen into a painter of any device (a
    // page, a PDF, an image), `size` in the device's pixels.
    void render(QCPPainter* painter, QSize size);
    // The same for paper: on white, white lines drawn black and yellow ones dark
    // yellow; the screen is left as it was.
    void renderForPrint(QCPPainter* painter, QSize size);

  private:
    struct Shown {
        QCPAbstractPlottable* plottable = nullptr;
        QCPAbstractItem* item = nullptr;
        const Plot* source = nullptr;  // the plot as drawn (the run-time makes a grown one anew)
    };
    struct CursorLines {
        QCPItemStraightLine* vertical = nullptr;
        QCPItemStraightLine* horizontal = nullptr;
    };

    // Brings the plots on screen to the state's; true when all it changed lies
    // within the strip marked (plots added, points added to traces), false when
    // plots were taken away.
    bool syncPlots(const GraphState& g);
    // The pixel column of x changed since the last redraw.
    void markChangedAt(double x);
    void addPlot(const Plot& p);
    // Adds the points a shown trace has grown by; false when it cannot.
    bool growTrace(Shown& s, const Plot& before, const Plot& now);
    // What the last refresh needs drawn again: while only plots changed within
    // axes, labels, legend and cursors as they were, the plots' layer alone
    // (shown anew over the strip of the new points, or the plot area); else the
    // whole plot.
    void redraw(bool plotsOnly, bool inStrip);
    // Takes a plot off the screen; a graph that other plots still share stays.
    void removeShown(Shown& s);
    bool continueTrace(const Plot& p);
    // True when a range on screen changed.
    bool syncAxes(const GraphState& g);
    // Each true when it changed what is drawn.
    bool syncLabels(const GraphState& g);  // named ticks of any axis
    bool syncLegend(const GraphState& g);
    bool syncCursors(const GraphState& g);
    QCPAxis* yAxisFor(YAxis axis) const;
    // The cursor a press at this pixel picks: the one within reach, else the active one.
    int cursorAt(QPointF pos) const;
    // Puts a cursor on the sample nearest to a pixel and tells the run-time.
    void moveCursorTo(int cursor, QPointF pos, bool commit);
    void onPress(QMouseEvent* e);
    void onMove(QMouseEvent* e);
    void onRelease(QMouseEvent* e);
    void setUpLooking();
    void onDoubleClick(QMouseEvent* e);
    void startPan(QPointF pos);
    void panTo(QPointF pos);
    // Puts the axes back to the ranges the program gave.
    void restoreRanges();
    QCPAxis* axisOf(Axis a) const;

    QCustomPlot* plot_ = nullptr;
    QCPTextElement* title_ = nullptr;
    std::map<int, Shown> shown_;  // plot handle -> what draws it
    std::vector<QCPAbstractPlottable*> legendEntries_;
    std::map<QCPAbstractPlottable*, int> users_;      // plots drawn by each plottable
    std::map<std::pair<int, int>, QCPGraph*> tails_;  // (colour, axis) -> the trace to continue
    CursorLines cursors_[2];
    std::optional<GraphState> last_;  // the state last drawn
    int dragging_ = 0;                // the cursor being dragged, 0 when none
    int lastSample_ = -1;             // the sample of the drag's last move
    bool operatorRange_[3] = {};      // by Axis: the operator zoomed or panned it
    bool applying_ = false;           // the view itself sets the ranges
    bool panning_ = false;
    QRectF strip_;  // since the last redraw: the pixels along x that new points took
    QColor background_ = Qt::black;  // the plot area's colour, which the plots must read on
    QPointF panFrom_;
    double panStart_[3][2] = {};  // by Axis: the range when the pan began
};

// A plot's colour as drawn on a background: kept when it reads there, else made
// lighter (on a dark background) or darker until it does.
QColor readableOn(QColor colour, QColor background);
// The colour a plot is drawn in on screen: the program's own, except on a black
// plot area, where one that would be lost there is made readable.
QColor shownOn(QColor colour, QColor background);

std::unique_ptr<ControlView> makeGraphView(Runtime& rt, int panel, const ControlDef& def,
                                           QWidget* parent);

}  // namespace wirak
