#include "qt/control_views.h"

#include "qt/graph_view.h"
#include "qt/led_widget.h"
#include "qt/list_model.h"

#include "runtime/text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableView>
#include <QWheelEvent>

#include <algorithm>

namespace wirak {

const QColor kEditedFrameColour(0xFF, 0x8C, 0x00);  // orange

QColor toQColor(int rgb, QColor fallback) {
    if (rgb == kTransparent) return QColor(0, 0, 0, 0);
    if (rgb < 0) return fallback;
    return QColor(QRgb(0xFF000000u | unsigned(rgb & 0xFFFFFF)));
}

static QString qs(const std::string& s) {
    return QString::fromUtf8(s.data(), int(s.size()));
}

// A text of the program's in the operator's language.
static QString shown(const std::string& s) {
    return qs(shownText(s));
}

// ---- Texts that fit ----

// A panel is laid out for its Polish texts; a text of another language (or a
// longer one the program writes later) must not be cut. A widget too narrow for
// its text grows to the right, and the window with it; it never shrinks below
// the width its definition gives.
static int widestLine(const QFontMetrics& metrics, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split('\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

static void growTo(QWidget* widget, int needed) {
    if (needed <= widget->width()) return;
    widget->resize(needed, widget->height());
    QWidget* window = widget->parentWidget();
    if (window == nullptr) return;
    const int right = widget->geometry().right() + 10;
    if (right <= window->width()) return;
    const int oldWidth = window->width();
    window->setFixedWidth(right);
    // The panel's page widens; so does the window it scrolls in, when it showed
    // the page's whole width.
    QWidget* top = window->window();
    if (top == window) return;
    const bool wholeWidth = top->width() >= oldWidth;
    top->setMaximumWidth(top->maximumWidth() + (right - oldWidth));
    if (wholeWidth) top->resize(top->width() + (right - oldWidth), top->height());
}

// Room for a text beside the frame and padding of buttons, boxes and frames.
constexpr int kButtonPadding = 12;
constexpr int kFramePadding = 20;
constexpr int kComboArrow = 28;

static void fitText(QWidget* widget, const QString& text, int padding) {
    growTo(widget, widestLine(widget->fontMetrics(), text) + padding);
}

// ---- What every view shares ----

class ControlView::EventForwarder : public QObject {
  public:
    EventForwarder(ControlView& view, QObject* parent, bool clicksOnly)
        : QObject(parent), view_(view), clicksOnly_(clicksOnly) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (!view_.def_.callback) return false;
        const bool click = event->type() == QEvent::MouseButtonPress ||
                           event->type() == QEvent::MouseButtonDblClick;
        if (clicksOnly_ && !click) return false;
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto* m = static_cast<QMouseEvent*>(event);
                int row = view_.rowAt(m->position().toPoint());
                if (m->button() == Qt::LeftButton) send(UiEvent::LeftClick, row);
                if (m->button() == Qt::RightButton) send(UiEvent::RightClick, row);
                break;
            }
            case QEvent::MouseButtonDblClick: {
                auto* m = static_cast<QMouseEvent*>(event);
                if (m->button() == Qt::LeftButton)
                    send(UiEvent::LeftDoubleClick, view_.rowAt(m->position().toPoint()));
                break;
            }
            case QEvent::KeyPress: {
                int key = keyCode(*static_cast<QKeyEvent*>(event));
                if (key != 0) send(UiEvent::KeyPress, key);
                break;
            }
            case QEvent::FocusOut:
                send(UiEvent::LostFocus, 0);
                break;
            default:
                break;
        }
        return false;  // the widget still does its own work with the event
    }

  private:
    void send(UiEvent event, int data1) {
        view_.rt_.operatorEvent(view_.panel_, view_.def_.id, event, data1, 0);
    }

    static int keyCode(const QKeyEvent& e) {
        switch (e.key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                return kKeyEnter;
            case Qt::Key_Escape:
                return kKeyEscape;
            case Qt::Key_Tab:
                return kKeyTab;
            case Qt::Key_Up:
                return kKeyUp;
            case Qt::Key_Down:
                return kKeyDown;
            case Qt::Key_Delete:
                return kKeyDelete;
            case Qt::Key_Backspace:
                return kKeyBackspace;
            default:
                break;
        }
        QString text = e.text();
        if (text.isEmpty() || !text[0].isPrint()) return 0;
        return int(text.toUcs4().value(0));
    }

    ControlView& view_;
    const bool clicksOnly_;
};

ControlView::ControlView(Runtime& rt, int panel, const ControlDef& def)
    : rt_(rt), panel_(panel), def_(def) {}

ControlView::~ControlView() = default;

void ControlView::place(QWidget* widget, QWidget* panel, bool captionAbove) {
    widget_ = widget;
    widget->setGeometry(def_.rect.left, def_.rect.top, def_.rect.width, def_.rect.height);
    if (!captionAbove) return;
    caption_ = new QLabel(panel);
    int h = caption_->fontMetrics().height();
    caption_->setGeometry(def_.rect.left, def_.rect.top - h - 2, std::max(def_.rect.width, 40) + 80,
                          h);
}

void ControlView::applyCommon(const ControlSnapshot& s) {
    widget_->setVisible(s.visible);
    widget_->setEnabled(!s.dimmed);
    if (caption_ != nullptr) {
        caption_->setVisible(s.visible && !(captionIsLabel_ && s.label.empty()));
        caption_->setEnabled(!s.dimmed);
        if (captionIsLabel_) {
            caption_->setText(shown(s.label));
            fitText(caption_, caption_->text(), 2);
        }
    }
    // Only the colours the program set; the others, and every colour of the
    // dimmed look, stay the style's own.
    QPalette pal = widget_->parentWidget() ? widget_->parentWidget()->palette() : QPalette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        if (s.textColour != kDefaultColour) {
            QColor text = toQColor(s.textColour);
            pal.setColor(group, QPalette::Text, text);
            pal.setColor(group, QPalette::WindowText, text);
            pal.setColor(group, QPalette::ButtonText, text);
        }
        if (s.backColour != kDefaultColour)
            pal.setColor(group, QPalette::Base, toQColor(s.backColour));
    }
    widget_->setPalette(pal);
    showEdited(s);
}

// A value changed and not written: bold, in an orange frame that no colour of the
// program's (the green of a checked setting) is mistaken for.
void ControlView::showEdited(const ControlSnapshot& s) {
    QFont font = widget_->font();
    if (font.bold() != s.edited) {
        font.setBold(s.edited);
        widget_->setFont(font);
    }
    if (!s.edited && editFrame_ == nullptr) return;
    if (editFrame_ == nullptr) {
        // A border alone: a setting's transparent field shows the panel, not the frame.
        editFrame_ = new QFrame(widget_->parentWidget());
        const QString name = QString::fromStdString(def_.name) + "EditedFrame";
        editFrame_->setObjectName(name);
        editFrame_->setStyleSheet(
            QString("QFrame#%1 { border: 3px solid %2; background: transparent; }")
                .arg(name, kEditedFrameColour.name()));
        editFrame_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    editFrame_->setGeometry(widget_->geometry().adjusted(-3, -3, 3, 3));
    editFrame_->stackUnder(widget_);
    editFrame_->setVisible(s.edited && s.visible);
}

void ControlView::forwardEvents(QWidget* target) {
    target->installEventFilter(new EventForwarder(*this, target, false));
}

void ControlView::forwardClicks(QWidget* inner) {
    inner->installEventFilter(new EventForwarder(*this, inner, true));
}

// ---- Numeric ----

// A wheel notch changes a value only in the control the operator works in
// (clicked or tabbed into; a wheel gives no focus). Over any other control the
// notch goes on to what lies under it, as on every desktop: scrolling past a
// setting, a bank or a port never changes it.
template <class Widget>
class FocusedWheel : public Widget {
  public:
    using Widget::Widget;

  protected:
    void wheelEvent(QWheelEvent* event) override {
        if (!this->hasFocus()) {
            event->ignore();  // to the parent
            return;
        }
        Widget::wheelEvent(event);
    }
};

// A spin box that reads a decimal comma as well as a point, whatever the
// desktop's locale, and shows its value with a point, as the program writes
// numbers everywhere else. What it cannot read it does not take: the keystroke
// is refused, and a text left unfinished gives the old value back.
class DecimalSpinBox : public FocusedWheel<QDoubleSpinBox> {
  public:
    explicit DecimalSpinBox(QWidget* parent) : FocusedWheel<QDoubleSpinBox>(parent) {
        setFocusPolicy(Qt::StrongFocus);
    }

    QValidator::State validate(QString& input, int&) const override {
        const QString text = input.trimmed();
        static const QRegularExpression typing(R"(^[+-]?[0-9]*[.,]?[0-9]*$)");
        if (!typing.match(text).hasMatch()) return QValidator::Invalid;
        if (text.startsWith('-') && minimum() >= 0) return QValidator::Invalid;
        return parseDecimal(text.toStdString()) ? QValidator::Acceptable : QValidator::Intermediate;
    }

    double valueFromText(const QString& text) const override {
        return parseDecimal(text.toStdString()).value_or(value());
    }

    QString textFromValue(double value) const override {
        return qs(formatNumber(value, decimals()));
    }

    void fixup(QString&) const override {}

    QLineEdit* textField() const { return lineEdit(); }
};

class NumericView : public ControlView {
  public:
    NumericView(Runtime& rt, int panel, const ControlDef& def, QWidget* parent)
        : ControlView(rt, panel, def) {
        spin_ = new DecimalSpinBox(parent);
        spin_->setKeyboardTracking(false);  // a value counts when typed in and confirmed
        spin_->setDecimals(def.numericType == NumericType::Integer ? 0 : def.precision);
        spin_->setRange(std::max(def.minimum, -1e15), std::min(def.maximum, 1e15));
        spin_->setAlignment(Qt::AlignRight);
        if (def.indicator) {
            spin_->setReadOnly(true);
            spin_->setButtonSymbols(QAbstractSpinBox::NoButtons);
            spin_->setFocusPolicy(Qt::NoFocus);
        }
        place(spin_, parent, true);
        forwardEvents(spin_);
        // A click on the text lands in the spin box's line edit, not on the box.
        forwardClicks(spin_->textField());
        QObject::connect(spin_, &QDoubleSpinBox::valueChanged, spin_,
                         [this](double v) { rt_.operatorSetValue(panel_, def_.id, v); });
    }

    void refresh(const ControlSnapshot& s, uint32_t) override {
        applyCommon(s);
        QSignalBlocker block(spin_);
        spin_->setRange(std::max(s.minimum, -1e15), std::min(s.maximum, 1e15));
        spin_->setValue(s.value);
    }

  private:
    DecimalSpinBox* spin_ = nullptr;
};

// ---- Ring ----

class RingView : public ControlView {
  public:
    RingView(Runtime& rt, int panel, const ControlDef& def, QWidget* parent)
        : ControlView(rt, panel, def) {
        if (def.indicator) {
            // An indicator ring reads like a display of its current label.
            shown_ = new QLineEdit(parent);
            shown_->setReadOnly(true);
            shown_->setFocusPolicy(Qt::NoFocus);
            place(shown_, parent, true);
            forwardEvents(shown_);
            return;
        }
        combo_ = new FocusedWheel<QComboBox>(parent);
        combo_->setFocusPolicy(Qt::StrongFocus);
        for (const RingItem& item : def.items) combo_->addItem(shown(item.label));
        place(combo_, parent, true);
        for (int i = 0; i < combo_->count(); ++i) fitText(combo_, combo_->itemText(i), kComboArrow);
        forwardEvents(combo_);
        QObject::connect(combo_, &QComboBox::activated, combo_,
                         [this](int index) { rt_.operatorPickRing(panel_, def_.id, index); });
    }

    void refresh(const ControlSnapshot& s, uint32_t) override {
        applyCommon(s);
        if (shown_ != nullptr) {
            bool valid = s.ringIndex >= 0 && s.ringIndex < int(s.ringItems.size());
            shown_->setText(valid ? shown(s.ringItems[s.ringIndex].label) : QString());
            return;
        }
        QSignalBlocker block(combo_);
        combo_->setCurrentIndex(s.ringIndex);
    }

  private:
    QComboBox* combo_ = nullptr;
    QLineEdit* shown_ = nullptr;
};

// ---- Toggle and check box ----

class ToggleView : public ControlView {
  public:
    ToggleView(Runtime& rt, int panel, const ControlDef& def, QWidget* parent)
        : ControlView(rt, panel, def) {
        button_ = new QPushButton(parent);
        button_->setCheckable(true);
        bool captions = !def.onText.empty() || !def.offText.empty();
        place(button_, parent, captions);
        forwardEvents(button_);
        if (def.indicator) button_->setAttribute(Qt::WA_TransparentForMouseEvents);
        QObject::connect(button_, &QPushButton::clicked, button_,
                         [this](bool on) { rt_.operatorSetValue(panel_, def_.id, on ? 1 : 0); });
    }

    void refresh(const ControlSnapshot& s, uint32_t) override {
        applyCommon(s);
        bool on = s.value != 0;
        QSignalBlocker block(button_);
        button_->setChecked(on);
        bool captions = !s.onText.empty() || !s.offText.empty();
        button_->setText(shown(captions ? (on ? s.onText : s.offText) : s.label));
        fitText(button_, button_->text(), kButtonPadding);
    }

  private:
    QPushButton* button_ = nullptr;
};

class CheckBoxView : public ControlView {
  public:
    CheckBoxView(Runtime& rt, int panel, const ControlDef& def, QWidget* parent)
        : ControlView(rt, panel, def) {
        box_ = new QCheckBox(parent);
        place(box_, parent, false);
        forwardEvents(box_);
        if (def.indicator) box_->setAttribute(Qt::WA_TransparentForMouseEvents);
        QObject::connect(box_, &QCheckBox::clicked, box_,
                         [this](bool on) { rt_.operatorSetValue(panel_, def_.id, on ? 1 : 0); });
    }

    void refresh(const ControlSnapshot& s, uint32_t) override {
        applyCommon(s);
        QSignalBlocker block(box_);
        box_->setChecked(s.value != 0);
        box_->setText(shown(s.label));
        const int indicator = box_->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                              box_->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
        fitText(box_, box_->text(), indicator + 4);
    }

  private:
    QCheckBox* box_ = nullptr;
};

// ---- Text box and text display ----

class TextBoxView : public ControlView {
  public:
    TextBoxView(Runtime& rt, int panel, const ControlDef& def, QWidget* parent)
        : ControlView(rt, panel, def) {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        if (def.lines <= 1) {
            line_ = new QLineEdit(parent);
            if (def.maxLength > 0) line_->setMaxLength(def.maxLength);
            line_->setReadOnly(def.indicator);
            if (def.fixedPitch) line_->setFont(fixed);
            place(line_, parent, true);
            forwardEvents(line_);
            QObject::connect(line_, &QLineEdit::editingFinished, line_, [this] {
                if (!line_->isModified()) return;
                line_->setModified(false);
                rt_.operatorSetText(panel_, def_.id, line_->text().toStdString());
            });
            return;
        }
        edit_ = new QPlainTextEdit(parent);
        edit_->setReadOnly(def.indicator);
        if (def.fixedPitch) edit_->setFont(fixed);
        place(edit_, parent, true);
        forwardEvents(edit_);
        forwardClicks(edit_->viewport());  // clicks on the text land on the page
        // A many-line box is taken when the operator leaves it.
        QObject::connect(edit_->document(), &QTextDocument::modificationChanged, edit_,
                         [this](bool changed) { typed_ = typed_ || changed; });
        edit_->installEventFilter(new FocusWatcher(this, edit_));
    }

    void refresh(const ControlSnapshot& s, uint32_t bits) override {
        applyCommon(s);
        if (!(bits & kChangeValue) && (bits != 0)) return;
        // What the program writes into a read-only box is its own text; what the
        // operator can edit is data, shown as it is.
        QString text = def_.indicator ? shown(s.text) : qs(s.text);
        if (line_ != nullptr) {
            QString first = text.section(QRegularExpression("[\r\n]"), 0, 0);
            if (line_->text() != first) line_->setText(first);
            line_->setModified(false);
        } else if (edit_->toPlainText() != text) {
            edit_->setPlainText(text);
            typed_ = false;
        }
    }

  private:
    class FocusWatcher : public QObject {
      public:
        FocusWatcher(TextBoxView* view, QObject* parent) : QObject(parent), view_(view) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::FocusOut && view_->typed_) {
                view_->typed_ = false;
                view_->edit_->document()->setModified(false);
                view_->rt_.operatorSetText(view_->panel_, view_->def_.id,
                                           view_->edit_->toPlainText().toStdString());
            }
            return false;
        }
        TextBoxView* view_;
    };

    QLineEdit* line_ = nullptr;
    QPlainTextEdit* edit_ = nullptr;
    bool typed_ = false;
};

class TextDisplayView : public ControlView {
  public:
    TextDisplayView(Runtime& rt, int panel, const ControlDef& def, QWidget* parent)
        : ControlView(rt, panel, def) {
        text_ = new QLabel(parent);
        text_->setTextFormat(Qt::PlainText);
        text_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        text_->setFrameShape(QFrame::StyledPanel);
        text_->setAutoFillBackground(true);
        if (def.fixedPitch) text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        place(text_, parent, true);
        forwardEvents(text_);
    }

    void refresh(const ControlSnapshot& s, uint32_t) override {
        applyCommon(s);
        QPalette pal = text_->palette();
        pal.setColor(QPalette::Window, toQColor(s.backColour, pal.color(QPalette::Base)));
        text_->setPalette(pal);
        text_->setText(shown(s.text));
        fitText(text_, text_->text(), 8);
    }

  private:
    QLabel* text_ = nullptr;
};

// ---- List box ----

class ListBoxView : public ControlView {
  public:
    ListBoxView(Runtime& rt, int panel, const ControlDef& def, QWidget* parent)
        : ControlView(rt, panel, def) {
        // One column of rows of one height, without headers or grid. A table
        // view places a row by arithmetic, where a list view lays every row out
        // again after each new one: the newest event at the end of a list of a
        // hundred thousand is then as quick to show as in a short list.
        view_ = new QTableView(parent);
        model_ = new RuntimeListModel(rt, panel, def.id, view_);
        view_->setModel(model_);
        view_->horizontalHeader()->hide();
        view_->horizontalHeader()->setStretchLastSection(true);
        view_->verticalHeader()->hide();
        view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view_->setShowGrid(false);
        view_->setWordWrap(false);
        view_->setTabKeyNavigation(false);
        view_->setSelectionBehavior(QAbstractItemView::SelectRows);
        view_->setSelectionMode(QAbstractItemView::SingleSelection);
        view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        if (def.fixedPitch) view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        view_->verticalHeader()->setMinimumSectionSize(1);
        view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height());
        place(view_, parent, true);
        forwardEvents(view_->viewport());
        forwardEvents(view_);
        QObject::connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, view_,
                         [this](const QModelIndex& current) {
                             if (!syncing_ && current.isValid())
                                 rt_.operatorSelectRow(panel_, def_.id, current.row());
                         });
    }

    void refresh(const ControlSnapshot& s, uint32_t bits) override {
        applyCommon(s);
        syncing_ = true;
        if (bits & kChangeItems || bits == 0) model_->sync();
        if (bits & (kChangeValue | kChangeItems) || bits == 0) {
            QModelIndex selected = model_->index(s.listSelected);
            if (view_->currentIndex() != selected) {
                view_->setCurrentIndex(selected);
                if (selected.isValid()) view_->scrollTo(selected);
            }
        }
        syncing_ = false;
    }

  protected:
    int rowAt(QPoint pos) const override { return view_->indexAt(pos).row(); }

  private:
    QTableView* view_ = nullptr;
    RuntimeListModel* model_ = nullptr;
    bool syncing_ = false;  // the selection moves because the program moved it
};

// ---- LED, button, frame ----

class LedView : public ControlView {
  public:
    LedView(Runtime& rt, int panel, const ControlDef& def, QWidget* parent)
        : ControlView(rt, panel, def) {
        led_ = new LedWidget(parent);
        place(led_, parent, false);
        forwardEvents(led_);
        caption_ = new QLabel(parent);  // to the right of the lamp
        int h = caption_->fontMetrics().height();
        caption_->setGeometry(def.rect.left + def.rect.width + 6,
                              def.rect.top + (def.rect.height - h) / 2, 160, h);
    }

    void refresh(const ControlSnapshot& s, uint32_t) override {
        applyCommon(s);
        led_->setState(s.value != 0, toQColor(s.onColour, Qt::green),
                       toQColor(s.offColour, Qt::darkGreen));
    }

  private:
    LedWidget* led_ = nullptr;
};

class ButtonView : public ControlView {
  public:
    ButtonView(Runtime& rt, int panel, const ControlDef& def, QWidget* parent)
        : ControlView(rt, panel, def) {
        button_ = new QPushButton(parent);
        place(button_, parent, false);
        forwardEvents(button_);
        QObject::connect(button_, &QPushButton::clicked, button_,
                         [this] { rt_.operatorPress(panel_, def_.id); });
    }

    void refresh(const ControlSnapshot& s, uint32_t) override {
        applyCommon(s);
        button_->setText(shown(s.label));
        fitText(button_, button_->text(), kButtonPadding);
    }

  private:
    QPushButton* button_ = nullptr;
};

class DecorationView : public ControlView {
  public:
    DecorationView(Runtime& rt, int panel, const ControlDef& def, QWidget* parent)
        : ControlView(rt, panel, def) {
        frame_ = new QGroupBox(parent);
        place(frame_, parent, false);
        frame_->lower();  // frames lie under the controls they group
    }

    void refresh(const ControlSnapshot& s, uint32_t) override {
        applyCommon(s);
        frame_->setTitle(shown(s.label));
        fitText(frame_, frame_->title(), kFramePadding);
    }

  private:
    QGroupBox* frame_ = nullptr;
};

std::unique_ptr<ControlView> makeControlView(Runtime& rt, int panel, const ControlDef& def,
                                             QWidget* parent) {
    switch (def.kind) {
        case ControlKind::Numeric:
            return std::make_unique<NumericView>(rt, panel, def, parent);
        case ControlKind::Ring:
            return std::make_unique<RingView>(rt, panel, def, parent);
        case ControlKind::Toggle:
            return std::make_unique<ToggleView>(rt, panel, def, parent);
        case ControlKind::CheckBox:
            return std::make_unique<CheckBoxView>(rt, panel, def, parent);
        case ControlKind::TextBox:
            return std::make_unique<TextBoxView>(rt, panel, def, parent);
        case ControlKind::ListBox:
            return std::make_unique<ListBoxView>(rt, panel, def, parent);
        case ControlKind::Led:
            return std::make_unique<LedView>(rt, panel, def, parent);
        case ControlKind::Button:
            return std::make_unique<ButtonView>(rt, panel, def, parent);
        case ControlKind::TextDisplay:
            return std::make_unique<TextDisplayView>(rt, panel, def, parent);
        case ControlKind::Graph:
            return makeGraphView(rt, panel, def, parent);
        case ControlKind::Decoration:
            return std::make_unique<DecorationView>(rt, panel, def, parent);
        case ControlKind::Timer:
            return nullptr;
    }
    return nullptr;
}

}  // namespace wirak
