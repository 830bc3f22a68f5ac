/*
 * Draws the cells of the thumbnails view and the line that marks a drop position. Both classes ask
 * the view for its state while drawing: the delegate for the mode, which picks the small or the
 * large thumbnail, and for a running drag, which holds back hover; the proxy style for the drag,
 * the flow and the drop position. sizeHint and paint use the same margin and size role, so a cell
 * has room for what is painted in it. The style itself remembers just whether the drop is refused.
 */
#include "ui/widgets/thumbnaildelegate.h"

#include "core/models/pagesmodel.h"
#include "shared/logging.h"
#include "ui/widgets/thumbnailslistview.h"

#include <wyndesktopapp/painting/wynpainting.h>
#include <wyndesktopapp/style/wynstyle.h>

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>

namespace {

// The fallback stands in for a missing style, not for an invalid colour returned by an existing
// one.
QColor styleColor(int role, const QColor& fallback)
{
    const WynStyle* style = WynStyle::instance();
    return style ? style->color(WynStyle::ColorRole(role)) : fallback;
}

} // namespace

ThumbnailDelegate::ThumbnailDelegate(ThumbnailsListView* view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
    const QColor accent = styleColor(24, QColor(0xE2, 0x29, 0x4B));
    m_hoverColor = accent.lighter(210);
    m_selectedColor = accent;
    m_cutColor = accent.lighter(210);
    m_borderColor = m_hoverColor;
    m_textColor = styleColor(21, QColor(0x2C, 0x2B, 0x30));
    m_selectedTextColor = styleColor(22, Qt::white);
}

// Has to choose by the same test as imageRole: paint fits the image into a rectangle of this size.
int ThumbnailDelegate::sizeRole() const
{
    return m_view && m_view->mode() == ThumbnailsListView::PageGrid ? PagesModel::LargeThumbnailSizeRole
                                                                     : PagesModel::ThumbnailSizeRole;
}

int ThumbnailDelegate::imageRole() const
{
    return m_view && m_view->mode() == ThumbnailsListView::PageGrid ? PagesModel::LargeThumbnailRole
                                                                     : PagesModel::ThumbnailRole;
}

QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Only the font of the item's style option counts here: a view lays out thousands of pages
    // with this, so the other roles are not read.
    const QVariant font = index.data(Qt::FontRole);
    // Attributes the item's font leaves unset come from the option's font.
    const int textHeight = font.isValid() && !font.isNull()
        ? QFontMetrics(qvariant_cast<QFont>(font).resolve(option.font)).height()
        : option.fontMetrics.height();
    const QSize thumb = index.data(sizeRole()).toSize();
    // A thumbnail of 100 x 140 with a text height of 16 gives a cell of 110 x 167.
    return QSize(thumb.width() + 2 * m_margin, textHeight + thumb.height() + 2 * m_margin + m_spacing);
}

void ThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Taken from the caller's option, because initStyleOption puts the page's own display text
    // into opt.
    const QString dragText = option.text;
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);

    const QRect inner = opt.rect.adjusted(m_margin, m_margin, -m_margin, -m_margin);
    const QSize thumbSize = index.data(sizeRole()).toSize();
    const QRect thumbRect = WynPainting::alignedRect(Qt::AlignHCenter | Qt::AlignTop, inner, thumbSize, true);
    QRect textRect;
    QRect labelFrame;
    // For a drag image textRect and labelFrame stay null, and the isEmpty tests further down then
    // leave out the page label.
    if (dragText.isEmpty()) {
        const QSize textSize = opt.fontMetrics.size(Qt::TextSingleLine, opt.text);
        textRect = WynPainting::alignedRect(Qt::AlignHCenter | Qt::AlignBottom, inner, textSize, true);
        // Reaches up into the thumbnail frame, so that both make one highlight shape.
        labelFrame = textRect.adjusted(-m_frameOutset, -m_frameOutset - 3 * m_radius, m_frameOutset, 0);
    }
    // The outset of 4 is less than the margin of 5, which keeps the highlight inside the cell.
    const QRect thumbFrame = thumbRect.adjusted(-m_frameOutset, -m_frameOutset, m_frameOutset, m_frameOutset);

    const bool disabled = !(opt.state & QStyle::State_Enabled);
    const bool selected = opt.state & QStyle::State_Selected;
    // A drag in progress suppresses every hover highlight.
    const bool hovered = (opt.state & QStyle::State_MouseOver) && !(m_view && m_view->isDragging());
    const bool cut = index.data(PagesModel::IsCuttedRole).toBool();
    const bool deleted = index.data(PagesModel::IsHiddenRole).toBool();

    // The painter is shared with the cells drawn next, so opacity, pen and brush must be restored
    // at the end.
    painter->save();
    if (disabled)
        painter->setOpacity(0.5);

    // The cut colour wins over selection, and selection over hover. A cut page that is neither
    // selected nor hovered gets no filled frame; its halved opacity further down marks it.
    QColor highlight;
    if (cut)
        highlight = m_cutColor;
    else if (selected)
        highlight = m_selectedColor;
    else if (hovered)
        highlight = m_hoverColor;
    if (selected || hovered) {
        painter->setPen(highlight);
        painter->setBrush(highlight);
        WynPainting::drawRoundedRect(painter, thumbFrame, m_radius);
        if (!labelFrame.isEmpty())
            WynPainting::drawRoundedRect(painter, labelFrame, m_radius);
    }

    if (!dragText.isEmpty()) {
        painter->fillRect(thumbRect, Qt::white);
        painter->setPen(highlight.isValid() ? highlight : m_selectedColor);
        painter->drawText(thumbRect, Qt::AlignCenter, dragText);
    } else {
        // Multiplied rather than set, so a disabled cut page ends at 0.25. The value holds until
        // restore and therefore fades the border, the deletion cross and the label too.
        if (cut)
            painter->setOpacity(painter->opacity() * 0.5);
        // Only asks: the pages model renders a missing image on its own thread.
        const QPixmap image = index.data(imageRole()).value<QPixmap>();
        if (image.isNull()) {
            painter->fillRect(thumbRect, Qt::white);
            painter->setPen(m_cutColor);
            painter->drawText(thumbRect, Qt::AlignCenter, m_placeholderText);
        } else {
            // The pixmap counts device pixels while the cell is logical: 300 x 400 at ratio 2
            // compares as 150 x 200. An image of another size than the cell's is centred and not
            // stretched.
            const QSize imageSize = (QSizeF(image.size()) / image.devicePixelRatio()).toSize();
            if (imageSize == thumbRect.size())
                painter->drawPixmap(thumbRect, image);
            else
                painter->drawPixmap(WynPainting::alignedRect(Qt::AlignCenter, thumbRect, imageSize, true), image);
        }
    }

    // A selected page has the filled frame around it instead of this border.
    if (!selected) {
        painter->setPen(m_borderColor);
        painter->setBrush(Qt::NoBrush);
        WynPainting::drawRect(painter, thumbRect);
    }
    if (deleted) {
        painter->setPen(QColor(Qt::red));
        WynPainting::drawLineBetween(painter, thumbRect.topLeft(), thumbRect.bottomRight());
        WynPainting::drawLineBetween(painter, thumbRect.topRight(), thumbRect.bottomLeft());
    }
    if (!textRect.isEmpty()) {
        painter->setPen(selected ? m_selectedTextColor : m_textColor);
        painter->drawText(textRect, Qt::AlignCenter, opt.text);
    }
    painter->restore();
}

// The base style is created by name, since QProxyStyle takes ownership of a style object passed to
// it and must not take the application's.
ThumbnailsListViewProxyStyle::ThumbnailsListViewProxyStyle(ThumbnailsListView* view)
    : QProxyStyle(QApplication::style() ? QApplication::style()->objectName() : QString())
    , m_view(view)
{
    // QWidget::setStyle does not take ownership, so the view is made the parent.
    setParent(view);
    m_indicatorColor = styleColor(1004, QColor(0x19, 0xA1, 0x70));
    qCDebug(lcUiPagesView) << "Instance created" << this;
}

void ThumbnailsListViewProxyStyle::setDropRejected(bool rejected)
{
    m_dropRejected = rejected;
    // Repaints at once, so the line vanishes or returns without waiting for the mouse to move.
    if (m_view)
        m_view->viewport()->update();
}

QLine ThumbnailsListViewProxyStyle::indicatorLine(const QRect& rect) const
{
    if (!m_view || !m_view->isDragging())
        return QLine();
    const bool leftToRight = m_view->flow() == QListView::LeftToRight;
    const QPoint shift = leftToRight ? QPoint(1, 0) : QPoint(0, 1);
    switch (m_view->dropPosition()) {
    case ThumbnailsListView::AboveItem:
        return leftToRight ? QLine(rect.topLeft(), rect.bottomLeft()) : QLine(rect.topLeft(), rect.topRight());
    // The rect is taken to lie at the gap already, so the same leading edge serves as for
    // AboveItem, one pixel further on. In left-to-right flow a rect at 100, 0 of height 140 gives
    // x 100 for AboveItem and 101 here, from y 0 to 139.
    case ThumbnailsListView::BelowItem: {
        const QLine line = leftToRight ? QLine(rect.topLeft(), rect.bottomLeft()) : QLine(rect.topLeft(), rect.topRight());
        return line.translated(shift);
    }
    case ThumbnailsListView::OnViewport: {
        // After the last page: along the far edge of the last thumbnail.
        QAbstractItemModel* model = m_view->model();
        const int rows = model ? model->rowCount(m_view->rootIndex()) : 0;
        // An empty list has no last thumbnail to draw along.
        if (rows == 0)
            return QLine();
        const QRect last = m_view->visualRect(model->index(rows - 1, 0, m_view->rootIndex()));
        const QLine line = leftToRight ? QLine(last.topRight(), last.bottomRight()) : QLine(last.bottomLeft(), last.bottomRight());
        return line.translated(shift);
    }
    // A position on top of a page is not a gap between pages and gets no line.
    case ThumbnailsListView::OnItem:
    default:
        return QLine();
    }
}

void ThumbnailsListViewProxyStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                                 QPainter* painter, const QWidget* widget) const
{
    if (element != PE_IndicatorItemViewItemDrop) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Tests for a negative width and not for an empty rect: an indicator rect between two items
    // can have no thickness and still mark a valid place.
    if (m_dropRejected || !option || option->rect.width() < 0)
        return;
    const QLine line = indicatorLine(option->rect);
    if (line.isNull())
        return;
    WynPainting::drawArrowLine(painter, line, m_indicatorColor);
}
