/*
 * Renders another widget into a pixmap once, when it is set, and paints that pixmap with the
 * current opacity and alignment. Changes to either only repaint; the source is not rendered again.
 */
#include "otherwidgetpixmapclone.h"

#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include <wyndesktopapp/painting/wynpainting.h>

struct OtherWidgetPixmapClone::Private {
    QPixmap pixmap;
    // Becomes null by itself when the source is destroyed, while the snapshot stays.
    QPointer<QWidget> widget;
    int opacity = 255;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
};

OtherWidgetPixmapClone::OtherWidgetPixmapClone(QWidget* parent)
    : QWidget(parent)
    , d(new Private)
{
    QPalette pal = palette();
    pal.setColor(backgroundRole(), Qt::transparent);
    setPalette(pal);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

OtherWidgetPixmapClone::~OtherWidgetPixmapClone() = default;

void OtherWidgetPixmapClone::setWidget(QWidget* widget)
{
    if (!widget) {
        // The remembered source is kept, so widget() still returns it.
        d->pixmap = QPixmap();
        update();
        return;
    }
    d->widget = widget;
    // At this widget's pixel ratio, where it is shown. Pixels the source leaves unpainted stay
    // see-through.
    QPixmap pixmap = WynPainting::createPixmap(widget->size(), devicePixelRatioF());
    widget->render(&pixmap, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    d->pixmap = pixmap;
    update();
}

QWidget* OtherWidgetPixmapClone::widget() const
{
    return d->widget;
}

int OtherWidgetPixmapClone::opacity() const
{
    return d->opacity;
}

void OtherWidgetPixmapClone::setOpacity(int value, bool repaintNow)
{
    // Clamped before the comparison, so 300 on a clone already at 255 neither repaints nor emits.
    value = qBound(0, value, 255);
    if (value == d->opacity)
        return;
    d->opacity = value;
    // Paints before returning instead of waiting for the event loop.
    if (repaintNow)
        repaint();
    else
        update();
    emit opacityChanged(value);
}

Qt::Alignment OtherWidgetPixmapClone::alignment() const
{
    return d->alignment;
}

void OtherWidgetPixmapClone::setAlignment(Qt::Alignment alignment)
{
    d->alignment = alignment;
    update();
}

void OtherWidgetPixmapClone::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(d->opacity / 255.0);
    painter.fillRect(rect(), palette().color(backgroundRole()));
    if (d->pixmap.isNull())
        return;
    // Layout needs logical pixels: a snapshot 200 pixels wide at ratio 2 takes up 100.
    const QSize size = d->pixmap.size() / d->pixmap.devicePixelRatioF();
    painter.drawPixmap(WynPainting::alignedRect(d->alignment, rect(), size), d->pixmap);
}
