#include "qt/panel_window.h"

#include <QCloseEvent>

namespace wirak {

PanelWindow::PanelWindow(UiRuntime& rt, int panel, const PanelDef& def)
    : QWidget(nullptr, Qt::Window), rt_(rt), panel_(panel) {
    setFixedSize(def.width, def.height);
    setObjectName(QString::fromStdString(def.name));
    for (const ControlDef& c : def.controls)
        if (auto view = makeControlView(rt, panel, c, this)) views_[c.id] = std::move(view);
}

// The widgets go first: each carries an event forwarder that speaks for its
// view, and taking a window down moves the focus, whose events would otherwise
// reach views already gone.
PanelWindow::~PanelWindow() {
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

ControlView* PanelWindow::view(int control) const {
    auto it = views_.find(control);
    return it == views_.end() ? nullptr : it->second.get();
}

QWidget* PanelWindow::controlWidget(int control) const {
    ControlView* v = view(control);
    return v == nullptr ? nullptr : v->widget();
}

void PanelWindow::refreshPanel() {
    PanelSnapshot p = rt_.panelSnapshot(panel_);
    setWindowTitle(QString::fromStdString(p.title));
    Qt::WindowModality modality = p.modal ? Qt::ApplicationModal : Qt::NonModal;
    if (windowModality() != modality) {
        // Modality takes effect when a window is shown.
        hide();
        setWindowModality(modality);
    }
    if (p.visible && !isVisible()) {
        show();
        raise();
    } else if (!p.visible && isVisible()) {
        hide();
    }
}

void PanelWindow::refreshControl(int control, uint32_t bits) {
    if (ControlView* v = view(control)) v->refresh(rt_.controlSnapshot(panel_, control), bits);
}

void PanelWindow::refreshAll() {
    for (auto& [id, v] : views_) v->refresh(rt_.controlSnapshot(panel_, id), 0);
    refreshPanel();
}

void PanelWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (event->spontaneous()) rt_.operatorClosePanel(panel_);
}

}  // namespace wirak
