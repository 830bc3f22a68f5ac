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
    // Opaque: painted straight, without the pass through a pixmap of the whole widget (which also
    // lays out every hidden window below it that waits for its size).
    if (m_opacity >= 1.0) {
        drawSource(painter);
        return;
    }
    // A widget's source is in device pixels at its offset in the painter's device: drawn there with no
    // transform. Logical pixels drawn with the transform cleared would land at the device's origin.
    const Qt::CoordinateSystem system = sourceIsPixmap() ? Qt::LogicalCoordinates : Qt::DeviceCoordinates;
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(system, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    painter->save();
    painter->setOpacity(m_opacity);
    if (system == Qt::DeviceCoordinates)
        painter->setWorldTransform(QTransform());
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}
