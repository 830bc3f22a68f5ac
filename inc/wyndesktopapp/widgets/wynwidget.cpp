/*
 * Turns a widget's state events into signals, can tie its height to its layout's height for width,
 * and offers static helpers for palettes, placement, layouts and small calculations. In
 * height-for-width mode a resize first passes through followLayoutHeight and is signalled
 * afterwards. The static helpers keep no state of their own and work on the widget, layout or
 * rectangle passed in; most of those taking a pointer ignore null.
 */
#include "wynwidget.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QLayout>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>

WynWidget::WynWidget(QWidget* parent)
    : QWidget(parent)
{
}

WynWidget::~WynWidget() = default;

// Switching the mode off sets Preferred in both directions; it does not bring back the policy held
// before. Repeating the current mode leaves a policy set by the owner alone.
void WynWidget::setHeightForWidthMode(bool on)
{
    if (m_heightForWidthMode == on)
        return;
    m_heightForWidthMode = on;
    if (on) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    } else {
        setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    }
}

bool WynWidget::event(QEvent* event)
{
    // The base class handles the event first, so listeners see the change completed. The event
    // also arrives when a parent is enabled or disabled, and isEnabled gives the effective state.
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::EnabledChange)
        emit enabledChanged(isEnabled());
    return result;
}

void WynWidget::moveEvent(QMoveEvent* event)
{
    emit moved(event->pos());
    emit geometryChanged(geometry());
}

void WynWidget::resizeEvent(QResizeEvent* event)
{
    // Adjusting the height before the signals lets geometryChanged report the geometry as it
    // stands afterwards, while resized carries the size from the event.
    if (m_heightForWidthMode)
        followLayoutHeight();
    emit resized(event->size());
    emit geometryChanged(geometry());
}

// The window system can also cause show and hide events, for example around minimising, so these
// signals may come without a setVisible call.
void WynWidget::showEvent(QShowEvent*)
{
    emit visibilityChanged(true);
    emit showed();
}

void WynWidget::hideEvent(QHideEvent*)
{
    emit visibilityChanged(false);
    emit hided();
}

// Asks the layout what height it needs at the current width. Changing the height can cause another
// resize event and so a nested call, which settles because the width, and with it the result,
// stays the same.
void WynWidget::followLayoutHeight()
{
    QLayout* l = layout();
    if (!l || !l->hasHeightForWidth())
        return;
    const int h = l->heightForWidth(width());
    // This branch applies when the owner has replaced the mode's own vertical policy with Fixed.
    // Once setFixedHeight has run, both limits equal h and the test ends the repetition.
    if (sizePolicy().verticalPolicy() == QSizePolicy::Fixed) {
        if (h != minimumHeight() && h != maximumHeight()) {
            setFixedHeight(h);
            updateGeometry();
        }
        return;
    }
    setMinimumHeight(h);
    updateGeometry();
}

// ---- static helpers ----

void WynWidget::setBackgroundColor(QWidget* widget, const QColor& color)
{
    if (!widget)
        return;
    // Set before the comparison, so the fill is on even if the colour already matches;
    // setPaletteColor leaves it untouched in that case.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    if (palette.color(widget->backgroundRole()) == color)
        return;
    palette.setColor(widget->backgroundRole(), color);
    widget->setPalette(palette);
}

void WynWidget::setBackgroundBrush(QWidget* widget, const QBrush& brush)
{
    if (widget)
        setPaletteBrush(widget, widget->backgroundRole(), brush);
}

void WynWidget::setPaletteColor(QWidget* widget, QPalette::ColorRole role, const QColor& color)
{
    if (!widget)
        return;
    QPalette palette = widget->palette();
    // Leaving early spares the widget a palette change and a repaint.
    if (palette.color(role) == color)
        return;
    palette.setColor(role, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void WynWidget::setPaletteBrush(QWidget* widget, QPalette::ColorRole role, const QBrush& brush)
{
    if (!widget)
        return;
    QPalette palette = widget->palette();
    if (palette.brush(role) == brush)
        return;
    palette.setBrush(role, brush);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QRect WynWidget::globalRect(const QWidget* widget)
{
    if (!widget)
        return QRect();
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// A point outside all screens falls back to the primary one; with no screen at all the result is
// an empty rectangle, which fitToScreen tests for.
QRect WynWidget::availableGeometryAt(const QPoint& globalPos)
{
    QScreen* screen = QGuiApplication::screenAt(globalPos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Places r outside one side of the anchor, then aligns it, moving without resizing. The alignment
// comes second and wins if it acts on the same axis, so top and bottom sides need a horizontal
// alignment, left and right a vertical one. An unknown side or a combination of alignment flags
// leaves that step out.
QRect WynWidget::placeRelative(QRect r, const QRect& anchor, int side, int alignment, const QPoint& offsets)
{
    const int gap = offsets.x();
    const int shift = offsets.y();
    switch (side) {
    case Qt::TopEdge:
        // QRect's bottom is the last row inside, hence the extra 1: with the anchor's top at 100
        // and a gap of 4 the bottom lands on 95, leaving rows 96 to 99 free.
        r.moveBottom(anchor.top() - gap - 1);
        break;
    case Qt::LeftEdge:
        r.moveRight(anchor.left() - gap - 1);
        break;
    case Qt::RightEdge:
        r.moveLeft(anchor.left() + anchor.width() + gap);
        break;
    case Qt::BottomEdge:
        r.moveTop(anchor.top() + anchor.height() + gap);
        break;
    default:
        break;
    }
    switch (alignment) {
    case Qt::AlignLeft:
        r.moveLeft(anchor.left() + shift);
        break;
    case Qt::AlignRight:
        r.moveRight(anchor.right() + shift);
        break;
    case Qt::AlignHCenter:
        r.moveCenter(QPoint(anchor.center().x() + shift, r.center().y()));
        break;
    case Qt::AlignTop:
        r.moveTop(anchor.top() + shift);
        break;
    case Qt::AlignBottom:
        r.moveBottom(anchor.bottom() + shift);
        break;
    case Qt::AlignVCenter:
        r.moveCenter(QPoint(r.center().x(), anchor.center().y() + shift));
        break;
    case Qt::AlignJustify:
        // Keep the anchor's extent covered along the side.
        if (side == Qt::LeftEdge || side == Qt::RightEdge) {
            if (anchor.top() + shift < r.top())
                r.moveTop(anchor.top() + shift);
            else if (r.bottom() < anchor.bottom() + shift)
                r.moveBottom(anchor.bottom() + shift);
        } else {
            // With the anchor at 100 to 199 and no shift, r at 150 to 349 moves to 100 to 299, and
            // r at 0 to 149 moves to 50 to 199. If r already spans the anchor it stays.
            if (anchor.left() + shift < r.left())
                r.moveLeft(anchor.left() + shift);
            else if (r.right() < anchor.right() + shift)
                r.moveRight(anchor.right() + shift);
        }
        break;
    default:
        break;
    }
    return r;
}

// The screen is chosen by the reference's centre, not by r. On each axis r is moved inside first
// and cut only if it is larger than the area: 1200 wide on an area from 0 to 999, it is moved to
// end at 999 and then trimmed to start at 0.
QRect WynWidget::fitToScreen(QRect r, const QRect& reference, int step, int margin)
{
    const QRect area = availableGeometryAt(reference.center());
    if (area.isEmpty())
        return r;
    int top = area.top();
    // Lowers the top limit so that the height left, less both margins, is a whole number of steps:
    // 1040 high with margin 5 and step 20 gives 1030 % 20 = 10, leaving 1020, or 51 steps.
    if (step > 1)
        top += (area.height() - 2 * margin) % step;
    if (r.left() < area.left())
        r.moveLeft(area.left());
    if (r.right() > area.right())
        r.moveRight(area.right());
    if (r.left() < area.left())
        r.setLeft(area.left());
    if (r.top() < top)
        r.moveTop(top);
    if (r.bottom() > area.bottom())
        r.moveBottom(area.bottom());
    if (r.top() < top)
        r.setTop(top);
    return r;
}

// Adds to the present margins, so repeated calls accumulate.
void WynWidget::addContentsMargins(QWidget* widget, int left, int top, int right, int bottom)
{
    if (widget)
        widget->setContentsMargins(widget->contentsMargins() + QMargins(left, top, right, bottom));
}

QSize WynWidget::grownBy(const QSize& size, const QMargins& margins)
{
    return QSize(size.width() + margins.left() + margins.right(), size.height() + margins.top() + margins.bottom());
}

void WynWidget::setWidgetsVisible(const QList<QWidget*>& widgets, bool visible)
{
    for (QWidget* widget : widgets)
        if (widget)
            widget->setVisible(visible);
}

// Empties the layout but keeps the layout object. Widgets are deleted at once, so it must not run
// from a handler of a widget inside.
void WynWidget::clearLayout(QLayout* layout)
{
    if (!layout)
        return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        // A nested layout is its own item, so it has to be emptied before the item is deleted.
        clearLayout(item->layout());
        delete item;
    }
}

namespace {

void invalidateItems(QLayout* layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        item->invalidate();
        if (QLayout* nested = item->layout())
            invalidateItems(nested);
    }
}

} // namespace

// Works from the innermost widgets outwards, so each layout is activated after those below it have
// been refreshed. Child windows are skipped because they take no part in this widget's layout.
void WynWidget::relayout(QWidget* widget)
{
    if (!widget)
        return;
    for (QObject* child : widget->children()) {
        QWidget* w = qobject_cast<QWidget*>(child);
        if (w && !w->isWindow())
            relayout(w);
    }
    if (QLayout* l = widget->layout()) {
        invalidateItems(l);
        l->invalidate();
        l->activate();
    } else {
        widget->updateGeometry();
    }
}

// Values outside the input range are extrapolated, not clamped: 0 to 10 onto 0 to 100 maps 5 to 50
// and 12 to 120.
int WynWidget::mapRange(int value, int inMin, int inMax, int outMin, int outMax)
{
    // An empty input range has no slope; rounding its infinity would be undefined.
    if (inMax == inMin)
        return outMin;
    return outMin + qRound(double(value - inMin) / double(inMax - inMin) * double(outMax - outMin));
}

// Adds spacing and vertical margins only; the widgets' own heights come from addWidgetHeight.
// Three visible widgets with spacing 6 and margins of 4 above and below add 12 + 8 = 20. Nested
// layouts and spacer items are not counted.
void WynWidget::addLayoutHeight(int& total, const QLayout* layout)
{
    if (!layout)
        return;
    if (qobject_cast<const QVBoxLayout*>(layout)) {
        int visible = 0;
        for (int i = 0; i < layout->count(); ++i) {
            const QWidget* w = layout->itemAt(i)->widget();
            if (w && w->isVisibleTo(w->parentWidget()))
                ++visible;
        }
        if (visible > 0)
            total += layout->spacing() * (visible - 1);
    }
    const QMargins m = layout->contentsMargins();
    total += m.top() + m.bottom();
}

void WynWidget::addWidgetHeight(int& total, const QWidget* widget)
{
    if (widget && widget->isVisibleTo(widget->parentWidget()))
        total += widget->sizeHint().height();
}

// Spreads the hues evenly and truncates them: a count of 4 gives 0, 55, 111 and 166. Above 222 the
// step drops below one and hues repeat; zero or less returns an empty list without dividing.
QList<QColor> WynWidget::distinctColors(int count)
{
    QList<QColor> colors;
    for (int i = 0; i < count; ++i)
        colors << QColor::fromHsv(int(i * 222.4922359499622 / count), 245, 245, 255);
    return colors;
}
