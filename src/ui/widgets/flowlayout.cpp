/*
 * Lays items out from left to right and starts a new line when the next one does not fit. One
 * routine, doLayout, serves both to measure and to place: heightForWidth runs it without moving
 * anything, setGeometry runs it for real, so the two agree. Spacing is looked up in steps: the
 * layout's own value, then the parent's, then one for each item, with a negative number meaning
 * undecided.
 */
#include "flowlayout.h"

#include <QApplication>
#include <QWidget>

namespace {

// The spacing of an item when the layout has none of its own: its widget's style, else the
// application's. A style without layout spacings answers -1, which would let items overlap.
int itemSpacing(QLayoutItem* item, Qt::Orientation orientation)
{
    QWidget* widget = item->widget();
    const QStyle* style = widget ? widget->style() : QApplication::style();
    if (!style)
        return 0;
    const int space = style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, orientation);
    return space < 0 ? 0 : space;
}

} // namespace

FlowLayout::FlowLayout(QWidget* parent, int margin, int hSpacing, int vSpacing)
    : QLayout(parent)
    , m_hSpace(hSpacing)
    , m_vSpace(vSpacing)
{
    // A negative margin keeps the margins QLayout starts with.
    if (margin >= 0)
        setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::FlowLayout(int margin, int hSpacing, int vSpacing)
    : m_hSpace(hSpacing)
    , m_vSpace(vSpacing)
{
    if (margin >= 0)
        setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::~FlowLayout()
{
    // Widget items do not own their widgets, so this leaves the widgets alive.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

int FlowLayout::horizontalSpacing() const
{
    return m_hSpace >= 0 ? m_hSpace : smartSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int FlowLayout::verticalSpacing() const
{
    return m_vSpace >= 0 ? m_vSpace : smartSpacing(QStyle::PM_LayoutVerticalSpacing);
}

void FlowLayout::addItem(QLayoutItem* item)
{
    // The layout owns the item from here on; the destructor deletes what has not been taken out.
    m_items.append(item);
}

int FlowLayout::count() const
{
    return m_items.size();
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    // Null past the end is what callers rely on to stop, the destructor's loop among them.
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    // The width includes the margins, which doLayout takes off itself. The height can be 0 because
    // lines break only on the width.
    return doLayout(QRect(0, 0, width, 0), true);
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

QSize FlowLayout::minimumSize() const
{
    QSize size(0, 0);
    // Wide enough for the widest single item, not for a whole line; an empty layout needs just its
    // margins.
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

int FlowLayout::doLayout(const QRect& rect, bool testOnly) const
{
    const QMargins margins = contentsMargins();
    const QRect work = rect.adjusted(margins.left(), margins.top(), -margins.right(), -margins.bottom());
    int x = work.x();
    int y = work.y();
    int lineHeight = 0;
    const int hSpace = horizontalSpacing();
    const int vSpace = verticalSpacing();

    for (QLayoutItem* item : m_items) {
        const int spaceX = hSpace >= 0 ? hSpace : itemSpacing(item, Qt::Horizontal);
        const int spaceY = vSpace >= 0 ? vSpace : itemSpacing(item, Qt::Vertical);
        const QSize hint = item->sizeHint();
        int nextX = x + hint.width() + spaceX;
        // The first item of a line stays on it, however wide it is.
        if (nextX - spaceX > work.right() && lineHeight > 0) {
            x = work.x();
            y = y + lineHeight + spaceY;
            nextX = x + hint.width() + spaceX;
            lineHeight = 0;
        }
        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        lineHeight = qMax(lineHeight, hint.height());
    }
    // Measured from the top of rect, so both margins are included; the example above gives 25 + 20
    // = 45.
    return y + lineHeight - rect.y() + margins.bottom();
}

int FlowLayout::smartSpacing(QStyle::PixelMetric metric) const
{
    QObject* parent = this->parent();
    // A layout not yet placed in anything has nobody to ask; -1 sends doLayout on to itemSpacing.
    if (!parent)
        return -1;
    if (parent->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(parent);
        return widget->style()->pixelMetric(metric, nullptr, widget);
    }
    // The parent of a layout is either a widget or another layout, which is what makes this cast
    // valid.
    return static_cast<QLayout*>(parent)->spacing();
}
