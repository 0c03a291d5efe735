#pragma once
// One panel as a window: its controls placed where the definition puts them,
// each drawn by the view of its kind.

#include "qt/control_views.h"

#include <QWidget>

#include <map>
#include <memory>
#include <vector>

namespace wirak {

class PanelWindow : public QWidget {
  public:
    PanelWindow(Runtime& rt, int panel, const PanelDef& def);
    ~PanelWindow() override;

    // Title, shown or hidden, modal (Qt thread).
    void refreshPanel();
    void refreshControl(int control, uint32_t bits);
    void refreshAll();

    int panel() const { return panel_; }
    ControlView* view(int control) const;
    QWidget* controlWidget(int control) const;
    std::vector<ControlView*> views() const;
    // The page the controls stand on, at the panel's own size.
    QWidget* page() const { return page_; }

  protected:
    // The window's close box asks the program through the panel's close
    // control (a commit of it); the window itself stays until the program
    // hides it.
    void closeEvent(QCloseEvent* event) override;

  private:
    // No larger than the screen; the page scrolls inside the window.
    void fitToScreen(QSize panel);

    Runtime& rt_;
    QWidget* page_ = nullptr;
    const int panel_;
    std::map<int, std::unique_ptr<ControlView>> views_;
};

}  // namespace wirak
