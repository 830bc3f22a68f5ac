/*
 * Extends QListView with animated scrolling to an item and a size hint that can follow the
 * contents. scrollTo turns an item's rectangle into scroll bar values through verticalTarget and
 * horizontalTarget and hands them to QScroller. With fitToContents on, updateGeometries makes the
 * layout ask for sizeHint again. The smoothScrolling flag switches both the wheel animator and the
 * animated scrollTo.
 */
#include "wynlistview.h"

#include "animators/wynwheelanimator.h"
#include "eventfilters/wynqmenustyler.h"

#include <QScrollBar>
#include <QScroller>

namespace {
constexpr int TextMenuType = 35;
}

class WynListView::Private {
public:
    bool fitToContents = false;
    bool smoothScrolling = true;
    WynWheelAnimator* wheel = nullptr; // child of the view
};

WynListView::WynListView(QWidget* parent)
    : QListView(parent)
    , d(std::make_unique<Private>())
{
    setFrameShape(QFrame::NoFrame);
    // verticalTarget works in pixels, so the vertical scroll bar has to count pixels and not
    // items.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::NoFocus);
    new WynQMenuStyler(horizontalScrollBar(), TextMenuType);
    new WynQMenuStyler(verticalScrollBar(), TextMenuType);
    d->wheel = new WynWheelAnimator(this);
}

WynListView::~WynListView() = default;

void WynListView::setFitToContents(bool fit)
{
    if (d->fitToContents == fit)
        return;
    d->fitToContents = fit;
    updateGeometry();
}

bool WynListView::fitToContents() const
{
    return d->fitToContents;
}

void WynListView::setSmoothScrolling(bool smooth)
{
    if (d->smoothScrolling == smooth)
        return;
    d->smoothScrolling = smooth;
    // Off: wheel events take the view's ordinary path.
    d->wheel->setEnabled(smooth);
    updateGeometry();
}

bool WynListView::smoothScrolling() const
{
    return d->smoothScrolling;
}

void WynListView::setScrollStepRatio(double ratio)
{
    d->wheel->setStepRatio(ratio);
}

double WynListView::scrollStepRatio() const
{
    return d->wheel->stepRatio();
}

void WynListView::setScrollBarsStyleSheet(const QString& styleSheet)
{
    if (QScrollBar* bar = horizontalScrollBar())
        bar->setStyleSheet(styleSheet);
    if (QScrollBar* bar = verticalScrollBar())
        bar->setStyleSheet(styleSheet);
}

QSize WynListView::sizeHint() const
{
    if (!d->fitToContents)
        return QAbstractScrollArea::sizeHint();
    const QAbstractItemModel* itemModel = model();
    if (!itemModel)
        return QSize(0, 0);
    const QMargins margins = contentsMargins();
    // Asks each row for its height, so the cost grows with the model. Three rows of 20, a spacing
    // of 4 and margins of 1 give 60 + 8 + 2 = 70.
    const int rows = itemModel->rowCount(rootIndex());
    int height = 0;
    for (int row = 0; row < rows; ++row)
        height += qMax(0, sizeHintForRow(row));
    if (rows > 1)
        height += spacing() * (rows - 1);
    // Without any row height the margins are left out too, so an empty list asks for no height.
    if (height > 0)
        height += margins.top() + margins.bottom();
    // An empty column answers -1, which must not eat into the margins.
    const int width = margins.left() + margins.right() + qMax(0, sizeHintForColumn(0));
    return QSize(width, height).expandedTo(minimumSize()).boundedTo(maximumSize());
}

QSize WynListView::minimumSizeHint() const
{
    if (!d->fitToContents)
        return QAbstractScrollArea::minimumSizeHint();
    // Lets a layout make the view smaller than its contents, which then scroll.
    return minimumSize();
}

// QListView runs this when its items or its size change, and the fitted size hint may have changed
// with them.
void WynListView::updateGeometries()
{
    QListView::updateGeometries();
    if (d->fitToContents)
        updateGeometry();
}

// The rectangle is in viewport coordinates, so its top plus the current scroll value is the item's
// place in the contents, however far an earlier animation has got.
int WynListView::verticalTarget(const QRect& rect, ScrollHint hint) const
{
    const QRect area = viewport()->rect();
    const int gap = spacing();
    const QRect grown = rect.adjusted(-gap, -gap, gap, gap);
    const bool above = hint == EnsureVisible && grown.top() < area.top();
    const bool below = hint == EnsureVisible && grown.bottom() > area.bottom();
    // For an item below the view: with a viewport 100 high, a value of 40 and an item from 130 to
    // 149 without spacing, the shift is min(130, 50) and the result 90. The minimum makes an item
    // taller than the viewport show its start.
    int value = verticalScrollBar()->value();
    if (hint == PositionAtTop || above)
        value += grown.top();
    else if (hint == PositionAtBottom || below)
        value += qMin(grown.top(), grown.bottom() - area.height() + 1);
    else if (hint == PositionAtCenter)
        value += grown.top() - (area.height() - grown.height()) / 2;
    return value;
}

// Works like verticalTarget but leaves out the spacing. Centring an item 40 wide at x 250 in a
// viewport of 200 gives a delta of 250 - 80 = 170.
int WynListView::horizontalTarget(const QRect& rect, ScrollHint hint) const
{
    const QRect area = viewport()->rect();
    const bool before = hint == EnsureVisible && rect.left() < area.left();
    const bool after = hint == EnsureVisible && rect.right() > area.right();
    int delta = 0;
    if (hint == PositionAtTop || before)
        delta = rect.left();
    else if (hint == PositionAtBottom || after)
        delta = qMin(rect.left(), rect.right() - area.width() + 1);
    else if (hint == PositionAtCenter)
        delta = rect.left() - (area.width() - rect.width()) / 2;
    // Right to left, the scroll value grows as the content moves right.
    const int value = horizontalScrollBar()->value();
    return isRightToLeft() ? value - delta : value + delta;
}

void WynListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!d->smoothScrolling) {
        QListView::scrollTo(index, hint);
        return;
    }
    // Takes only direct children of the root in the shown column; an invalid index has column -1
    // and stops here too.
    if (index.parent() != rootIndex() || index.column() != modelColumn())
        return;
    const QRect rect = visualRect(index);
    if (hint == EnsureVisible && viewport()->rect().contains(rect)) {
        viewport()->update(rect);
        return;
    }
    int vertical = verticalScrollBar()->value();
    int horizontal = horizontalScrollBar()->value();
    // Without wrapping the view scrolls only along its flow, and the other scroll bar keeps its
    // value.
    if (flow() == TopToBottom || isWrapping())
        vertical = verticalTarget(rect, hint);
    if (flow() == LeftToRight || isWrapping())
        horizontal = horizontalTarget(rect, hint);
    // The scroll is animated, so the scroll bars haven't reached the target yet when this returns.
    QScroller::scroller(viewport())->scrollTo(QPointF(horizontal, vertical));
}
