#include "qt/panel_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "qt/remembered_places.h"
#include "runtime/text.h"

namespace wirak {

PanelWindow::PanelWindow(Runtime& rt, int panel, const PanelDef& def)
    : QWidget(nullptr, Qt::Window), rt_(rt), panel_(panel) {
    setObjectName(QString::fromStdString(def.name));
    // The controls stand on a page of the panel's size; the window shows as much
    // of it as the screen holds and scrolls to the rest.
    page_ = new QWidget;
    page_->setFixedSize(def.width, def.height);
    for (const ControlDef& c : def.controls)
        if (auto view = makeControlView(rt, panel, c, page_)) views_[c.id] = std::move(view);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    fitToScreen(QSize(def.width, def.height));
    // Where the operator left it, when that is on a screen that exists.
    restoreWindowPlace(this, def.name);
}

void PanelWindow::fitToScreen(QSize panel) {
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    setMaximumSize(panel + QSize(bar, bar));
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        resize(panel);
        return;
    }
    // Room for the window manager's frame and title bar.
    const QSize room = screen->availableGeometry().size() - QSize(16, 48);
    QSize size(std::min(panel.width(), room.width()), std::min(panel.height(), room.height()));
    // A scroll bar takes its width from the other direction.
    if (size.width() < panel.width()) size.setHeight(std::min(size.height() + bar, room.height()));
    if (size.height() < panel.height()) size.setWidth(std::min(size.width() + bar, room.width()));
    resize(size);
}

PanelWindow::~PanelWindow() {
    // A widget that loses the focus tells its view, and the view the run-time.
    // So the focus leaves, and the widgets go, while every view still exists:
    // the views themselves go only after this body.
    if (isVisible()) keepWindowPlace(this, objectName().toStdString());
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
    setWindowTitle(QString::fromStdString(shownText(p.title)));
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
        keepWindowPlace(this, objectName().toStdString());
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
