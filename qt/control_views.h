#pragma once
// The Qt widget of each kind of control. A view is built once from the
// control's definition and refreshed from the run-time's snapshot whenever the
// control carries a change mark; what the operator does goes back to the
// run-time as operator actions, never straight into the program.

#include "runtime/runtime.h"

#include <QColor>
#include <QLabel>
#include <QWidget>

#include <memory>

class QFrame;

namespace wirak {

class ControlView {
  public:
    ControlView(Runtime& rt, int panel, const ControlDef& def);
    virtual ~ControlView();
    ControlView(const ControlView&) = delete;
    ControlView& operator=(const ControlView&) = delete;

    // Shows the control's state; `bits` tells what changed (Qt thread).
    virtual void refresh(const ControlSnapshot& s, uint32_t bits) = 0;

    QWidget* widget() const { return widget_; }
    QLabel* caption() const { return caption_; }
    const ControlDef& definition() const { return def_; }

  protected:
    // Puts the widget at the control's place, with its caption above it.
    void place(QWidget* widget, QWidget* panel, bool captionAbove);
    // Visibility, dimming, caption text and colours shared by every kind.
    void applyCommon(const ControlSnapshot& s);
    void showEdited(const ControlSnapshot& s);
    // Sends clicks, keys and lost focus of `target` to the run-time.
    void forwardEvents(QWidget* target);
    // Sends only the clicks of `inner`: a part of the control's widget that
    // takes the mouse itself (the text of a spin box, the page of a text box),
    // while keys and the focus reach the widget.
    void forwardClicks(QWidget* inner);
    // For list boxes: the row a mouse event landed on.
    virtual int rowAt(QPoint) const { return 0; }

    Runtime& rt_;
    const int panel_;
    const ControlDef def_;
    QWidget* widget_ = nullptr;
    QLabel* caption_ = nullptr;
    bool captionIsLabel_ = true;   // the caption shows the control's label
    QFrame* editFrame_ = nullptr;  // the coloured frame of an edited value, behind the widget

  private:
    class EventForwarder;
    friend class EventForwarder;
};

// The frame around a value changed and not written.
extern const QColor kEditedFrameColour;

// A run-time colour (0xRRGGBB, kDefaultColour, kTransparent) for Qt.
QColor toQColor(int rgb, QColor fallback = QColor());

// Builds the view of a control (null for controls without a widget: timers).
std::unique_ptr<ControlView> makeControlView(Runtime& rt, int panel, const ControlDef& def,
                                             QWidget* parent);

}  // namespace wirak
