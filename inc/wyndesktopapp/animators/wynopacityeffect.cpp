#include "wynopacityeffect.h"

#include <QPainter>
#include <QWidget>

WynOpacityEffect::WynOpacityEffect(QWidget* widget)
    : QGraphicsEffect(widget)
{
    setEnabled(true);
    widget->setGraphicsEffect(this);
}

void WynOpacityEffect::setOpacity(double opacity)
{
    opacity = qBound(0.0, opacity, 1.0);
    if (qFuzzyCompare(opacity, m_opacity))
        return;
    m_opacity = opacity;
    update();
}

void WynOpacityEffect::draw(QPainter* painter)
{
    if (qFuzzyIsNull(m_opacity))
        return;
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    painter->save();
    painter->setOpacity(m_opacity);
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}
