/*
 * Paints and measures list rows through one inherited button painter. For each ordinary row,
 * loadRow() puts the row's text and perhaps its icon into that shared state, the frame is painted
 * or measured, and a row's own icon is taken out again. Separator rows bypass this.
 */
#include "wynitemdelegate.h"

#include <QPainter>

namespace {

bool isSeparator(const QModelIndex& index)
{
    return index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}

} // namespace

WynItemDelegate::WynItemDelegate(QObject* parent)
    : QAbstractItemDelegate(parent)
    , WynButtonPainter(nullptr)
{
}

WynItemDelegate::~WynItemDelegate() = default;

bool WynItemDelegate::loadRow(const QModelIndex& index)
{
    // An icon set beforehand wins over the row's decoration. A row icon left behind would pass for
    // such a fixed icon on the next row.
    const bool rowIcon = !hasIcon();
    if (rowIcon)
        setIconName(index.data(Qt::DecorationRole).toString());
    setText(index.data(Qt::DisplayRole).toString());
    return rowIcon;
}

void WynItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (isSeparator(index)) {
        painter->save();
        painter->setPen(QColor(0xDA, 0xDA, 0xDA));
        const QRect& r = option.rect;
        const qreal y = r.top() + r.height() / 2;
        // QRect::right() is the last pixel inside, so one is added to reach the row's full width.
        WynPainting::drawLine(painter, r.left(), y, r.right() + 1, y);
        painter->restore();
        return;
    }
    // The painter state is per row; the delegate is shared by every row it paints.
    auto* self = const_cast<WynItemDelegate*>(this);
    const bool rowIcon = self->loadRow(index);
    self->setRect(option.rect);
    self->paintFrame(painter, WynPainting::widgetState(option));
    if (rowIcon)
        self->setIconName(QString());
}

QSize WynItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option)
    if (isSeparator(index))
        return QSize(0, 2);
    auto* self = const_cast<WynItemDelegate*>(this);
    const bool rowIcon = self->loadRow(index);
    const QSize size = frameSize();
    if (rowIcon)
        self->setIconName(QString());
    return size;
}
