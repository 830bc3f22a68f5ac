/*
 * Gives Qt's integer, floating-point and date-time spin boxes a shared way of painting, sizing and
 * reporting keys. Each class hands its size to WynSpinBoxPainter on resize and lets it draw from
 * Qt's style option instead of calling Qt's paintEvent(). Size hints are Qt's own plus the margins
 * of the inner text field, so setContentPadding() asks the layout to measure again. Key presses
 * are reported by signals first and then passed on to Qt.
 */
#include "wynspinbox.h"

#include "eventfilters/wynqmenustyler.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionSpinBox>

namespace {

// Room the inner text field's text margins and padding take beside what Qt asks for.
QSize withEditMargins(QSize hint, const QLineEdit* edit)
{
    if (!edit)
        return hint;
    const QMargins text = edit->textMargins();
    const QMargins padding = edit->contentsMargins();
    // Negative margins shrink the hint: text margins of -2 and padding of 6 on both sides make it
    // -4 + 12 = 8 wider.
    return hint + QSize(text.left() + text.right() + padding.left() + padding.right(),
                        text.top() + text.bottom() + padding.top() + padding.bottom());
}

// The menu type of the context menus of text and range widgets.
constexpr int TextMenuType = 35;

// The text may start closer to the frame than Qt places it; the context menu takes the framework look.
void setUpLineEdit(QLineEdit* edit)
{
    new WynQMenuStyler(edit, TextMenuType);
    QMargins margins = edit->textMargins();
    // The change is relative to the present margins, so a second call on the same field would move
    // the text by another 2 on each side.
    margins.setLeft(margins.left() - 2);
    margins.setRight(margins.right() - 2);
    edit->setTextMargins(margins);
}

} // namespace

// The keys that can ask for a neighbouring widget; addNextWidgetKey() extends only the second
// list.
class WynSpinBox::Private {
public:
    QList<int> prevWidgetKeys{Qt::Key_Left};
    QList<int> nextWidgetKeys{Qt::Key_Right};
};

WynSpinBox::WynSpinBox(QWidget* parent)
    : QSpinBox(parent)
    , WynSpinBoxPainter(this)
    , d(std::make_unique<Private>())
{
    setUpLineEdit(lineEdit());
    // The relay hangs on the box's own valueChanged, so blocking the box's signals silences both.
    connect(this, QOverload<int>::of(&QSpinBox::valueChanged), this, &WynSpinBox::intValueChanged);
}

WynSpinBox::~WynSpinBox() = default;

void WynSpinBox::setContentPadding(const QMargins& padding)
{
    lineEdit()->setContentsMargins(padding);
    updateGeometry();
}

void WynSpinBox::setValueSilently(int value)
{
    if (value == this->value())
        return;
    const QSignalBlocker blocker(this);
    // The shown text still changes, and Qt clamps a value outside the range.
    setValue(value);
}

void WynSpinBox::addNextWidgetKey(int key)
{
    d->nextWidgetKeys.append(key);
}

QSize WynSpinBox::sizeHint() const
{
    return withEditMargins(QAbstractSpinBox::sizeHint(), lineEdit());
}

QSize WynSpinBox::minimumSizeHint() const
{
    return withEditMargins(QAbstractSpinBox::minimumSizeHint(), lineEdit());
}

// The cursor is tested before Qt moves it. In "125", Right at position 2 only moves the cursor to
// 3; the next press asks for the next widget. A key in both lists counts only as a previous-widget
// key. Since Qt's handler still runs after the signals, a slot must not delete the box directly.
void WynSpinBox::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const QLineEdit* edit = lineEdit();
    if (key == Qt::Key_Enter || key == Qt::Key_Return) {
        emit enterPressed();
    } else if (d->prevWidgetKeys.contains(key)) {
        if (edit && edit->cursorPosition() == 0)
            emit prevWidgetRequested();
    } else if (d->nextWidgetKeys.contains(key)) {
        if (edit && edit->cursorPosition() == edit->text().length())
            emit nextWidgetRequested();
    }
    QAbstractSpinBox::keyPressEvent(event);
}

// Qt's own painting is left out on purpose; the text field is a child widget and paints itself.
void WynSpinBox::paintEvent(QPaintEvent*)
{
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    QPainter painter(this);
    draw(&painter, &option);
}

void WynSpinBox::resizeEvent(QResizeEvent* event)
{
    // size() already holds the new size here. Qt's handler must still run, as it places the text
    // field.
    setSize(size());
    QAbstractSpinBox::resizeEvent(event);
}

class WynDoubleSpinBox::Private {};

WynDoubleSpinBox::WynDoubleSpinBox(QWidget* parent)
    : QDoubleSpinBox(parent)
    , WynSpinBoxPainter(this)
    , d(std::make_unique<Private>())
{
    setFrame(false);
    setUpLineEdit(lineEdit());
    connect(this, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &WynDoubleSpinBox::doubleValueChanged);
}

WynDoubleSpinBox::~WynDoubleSpinBox() = default;

void WynDoubleSpinBox::setContentPadding(const QMargins& padding)
{
    lineEdit()->setContentsMargins(padding);
    updateGeometry();
}

void WynDoubleSpinBox::setValueSilently(double value)
{
    // value() is rounded to the box's decimals, so with two decimals 1.234 never equals a held
    // 1.23. It then goes through setValue(), which rounds it back to 1.23 without a signal.
    if (value == this->value())
        return;
    const QSignalBlocker blocker(this);
    setValue(value);
}

QSize WynDoubleSpinBox::sizeHint() const
{
    return withEditMargins(QAbstractSpinBox::sizeHint(), lineEdit());
}

QSize WynDoubleSpinBox::minimumSizeHint() const
{
    return withEditMargins(QAbstractSpinBox::minimumSizeHint(), lineEdit());
}

// Enter is reported before Qt handles the key, so slots of enterPressed run ahead of those of
// editingFinished.
void WynDoubleSpinBox::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape)
        emit escPressed();
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        emit enterPressed();
    QAbstractSpinBox::keyPressEvent(event);
}

void WynDoubleSpinBox::paintEvent(QPaintEvent*)
{
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    QPainter painter(this);
    draw(&painter, &option);
}

void WynDoubleSpinBox::resizeEvent(QResizeEvent* event)
{
    setSize(size());
    QAbstractSpinBox::resizeEvent(event);
}

class WynDateTimeEdit::Private {};

// Unlike the two number boxes, this one keeps the text margins and context menu of its inner field
// and relays no value signal.
WynDateTimeEdit::WynDateTimeEdit(QWidget* parent)
    : QDateTimeEdit(parent)
    , WynSpinBoxPainter(this)
    , d(std::make_unique<Private>())
{
}

WynDateTimeEdit::~WynDateTimeEdit() = default;

void WynDateTimeEdit::setContentPadding(const QMargins& padding)
{
    lineEdit()->setContentsMargins(padding);
    updateGeometry();
}

QSize WynDateTimeEdit::sizeHint() const
{
    // QDateTimeEdit has a size hint of its own, so that one is the basis here; the minimum hint
    // below comes from QAbstractSpinBox as in the other boxes.
    return withEditMargins(QDateTimeEdit::sizeHint(), lineEdit());
}

QSize WynDateTimeEdit::minimumSizeHint() const
{
    return withEditMargins(QAbstractSpinBox::minimumSizeHint(), lineEdit());
}

void WynDateTimeEdit::paintEvent(QPaintEvent*)
{
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    QPainter painter(this);
    draw(&painter, &option);
}

void WynDateTimeEdit::resizeEvent(QResizeEvent* event)
{
    setSize(size());
    QAbstractSpinBox::resizeEvent(event);
}
