#pragma once
// A round lamp in its on or off colour.

#include <QColor>
#include <QWidget>

namespace wirak {

class LedWidget : public QWidget {
  public:
    explicit LedWidget(QWidget* parent = nullptr);
    void setState(bool on, QColor onColour, QColor offColour);
    bool isOn() const { return on_; }
    QColor shownColour() const { return on_ ? onColour_ : offColour_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool on_ = false;
    QColor onColour_{0, 224, 0};
    QColor offColour_{48, 80, 48};
};

}  // namespace wirak
