/*
 * Paints one stamp, centred and sized from the widget's width alone, on a white card with a thin
 * border. setStamp keeps the stamp and requests a repaint; paintEvent then takes the target from
 * stampRect and has the stamp rendered for that size.
 */
#include "ui/widgets/stamppreviewwidget.h"

#include <wyndesktopapp/animators/wynstylelookup.h>
#include <wyndesktopapp/painting/wynpainting.h>

#include <QPainter>
#include <QSizeF>

namespace {

constexpr int BorderColorRole = 29;
constexpr int Inset = 10;
// The proportions of a text stamp: 135 x 52 with a date line, 135 x 40 without.
constexpr double DateRatio = 0.385;
constexpr double TextRatio = 0.296;

} // namespace

StampPreviewWidget::StampPreviewWidget(QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(383, 137);
}

void StampPreviewWidget::setStamp(const Stamp& stamp)
{
    m_stamp = stamp;
    update();
}

QRect StampPreviewWidget::stampRect(const QRect& contentsRect, const Stamp& stamp)
{
    const QRect r = contentsRect.adjusted(Inset, Inset, -Inset, -Inset);
    const double ratio = stamp.addDate || stamp.addTime ? DateRatio : TextRatio;
    // At the minimum size of 383 x 137 the inner width is 363, so a dated stamp comes to 290.4 x
    // 111.8, rounded to 290 x 112.
    const double width = 0.8 * r.width();
    const QSize size = QSizeF(width, width * ratio).toSize();
    return WynPainting::alignedRect(Qt::AlignCenter, r, size, true);
}

void StampPreviewWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = contentsRect();
    painter.setPen(WynStyleLookup::theme().color(BorderColorRole));
    painter.setBrush(QBrush(Qt::white, Qt::SolidPattern));
    WynPainting::drawRect(&painter, r);

    const QRect target = stampRect(r, m_stamp);
    // An empty target leaves the card blank, and no pixmap is asked for.
    if (target.isEmpty())
        return;
    painter.drawPixmap(target, m_stamp.toPixmap(target.size(), devicePixelRatioF(), 1.0));
}
