#include "qt/panel_window.h"

#include <QCloseEvent>

namespace wirak {

PanelWindow::PanelWindow(Runtime& rt, int panel, const PanelDef& def)
    : QWidget(nullptr, Qt::Window), rt_(rt), panel_(panel) {
    setFixedSize(def.width, def.height);
    setObjectName(QString::fromStdString(def.name));
    for (const ControlDef& c : def.controls)
        if (auto view = makeControlView(rt, panel, c, this)) views_[c.id] = std::move(view);
}

PanelWindow::~PanelWindow() {
    // A widget that loses the focus tells its view, and the view the run-time.
    // So the focus leaves, and the widgets go, while every view still exists:
    // the views themselves go only after this body.
    if (QWidget* focused = focusWidget()) focused->clearFocus();
    const QObjectList children = this->children();
    for (QObject* child : children) delete child;
}

ControlView* PanelWindow::view(int control) const {
    auto it = views_.find(control);
    return it == views_.end() ? nullptr : it->second.get();
}

std::vector<ControlView*> PanelWindow::views() const {
    std::vector<ControlView*> out;
    for (const auto& [id, v] : views_) out.push_back(v.get());
    return out;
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
    // Every close that reaches the window is a request to the program: the
    // window manager's close box, the desktop ending the session, an assistive
    // tool. The frontend itself never closes a window (it hides and deletes
    // them), and a window being deleted is told nothing here.
    event->ignore();
    rt_.operatorClosePanel(panel_);
}

}  // namespace wirak
