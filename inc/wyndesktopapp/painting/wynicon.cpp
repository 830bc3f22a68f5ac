/*
 * Produces the pixmap of an icon for a state, size, pixel ratio and tint, and draws it. A request
 * first looks in the shared pixmap cache, then renders from the state's SVG renderer or, for icons
 * without renderers, from its QIcon, tints the result and stores it. The constructors here fill
 * only the QIcon map; path and renderers are set by WynIconsProvider. Painting and the mask both
 * go through the same pixmap request.
 */
#include "wynicon.h"

#include "painting/wyniconsprovider.h"
#include "painting/wynpixmapcache.h"

#include <QDebug>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

using namespace WynPainting;

WynIcon::WynIcon(const QIcon& icon)
{
    // constFirst below needs a non-empty list, so an icon that reports no sizes is treated as
    // empty.
    if (icon.isNull() || icon.availableSizes().isEmpty())
        return;
    m_size = icon.availableSizes().constFirst();
    for (State state : AllStates)
        m_icons.insert(state, icon);
}

WynIcon::WynIcon(const QMap<State, QIcon>& icons)
{
    const QIcon normal = icons.value(Normal);
    if (normal.isNull() || normal.availableSizes().isEmpty() || !normal.availableSizes().constFirst().isValid())
        return;
    m_size = normal.availableSizes().constFirst();
    m_icons = icons;
    auto fill = [this](State state, State from) {
        if (!m_icons.contains(state))
            m_icons.insert(state, m_icons.value(from));
    };
    // The order matters, as the checked states copy entries filled just before. Given only Normal
    // and Hover, CheckedHover gets the hover icon and CheckedPressed gets Pressed, by then a copy
    // of Normal. A state present in the map is kept even if its icon is null.
    fill(Hover, Normal);
    fill(Pressed, Normal);
    fill(Disabled, Normal);
    fill(Checked, Normal);
    fill(CheckedHover, Hover);
    fill(CheckedPressed, Pressed);
    fill(CheckedDisabled, Disabled);
}

QPixmap WynIcon::pixmap(qreal devicePixelRatio, const QSize& size, const QColor& color, State state) const
{
    WynPixmapCache* cache = WynIconsProvider::pixmapCache();
    // The cache exists only while a WynIconsProvider that created it lives, so before one is built
    // even an icon made from a QIcon gives a null pixmap.
    if (!cache)
        return QPixmap();
    const QSize logical = size.isValid() ? size : m_size;
    // Rendering is done in device pixels: 16x16 at ratio 1.5 becomes 24x24.
    const QSize device(qRound(logical.width() * devicePixelRatio), qRound(logical.height() * devicePixelRatio));
    if (!device.isValid())
        return QPixmap();

    QString key;
    // Icons without a path are rendered anew each time, as their keys could not tell one icon from
    // another.
    if (!m_path.isEmpty()) {
        key = QStringLiteral("WynIcon-%1-%2-%3-%4-%5-%6)")
                  .arg(m_path, color.isValid() ? color.name() : QStringLiteral("original"),
                       QString::number(devicePixelRatio, 'g', 6))
                  .arg(device.width())
                  .arg(device.height())
                  .arg(int(state));
        QPixmap cached;
        if (cache->find(key, &cached))
            return cached;
    }

    QPixmap result;
    if (!m_renderers.isEmpty()) {
        QSvgRenderer* renderer = m_renderers.value(state);
        if (!renderer) {
            qWarning() << "Can't find svgRenderer for:" << m_path << ", WidgetState" << state;
        } else if (color.isValid()) {
            QImage image(device, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer->render(&painter, QRectF(QPointF(0, 0), QSizeF(device)));
            // Painting must be finished before colorizeImage works on the image.
            painter.end();
            colorizeImage(image, color);
            result = QPixmap::fromImage(image);
        } else {
            result = QPixmap(device);
            result.fill(Qt::transparent);
            QPainter painter(&result);
            renderer->render(&painter, QRectF(QPointF(0, 0), QSizeF(device)));
        }
    } else if (!m_icons.isEmpty()) {
        const QIcon icon = m_icons.value(state);
        if (icon.isNull()) {
            qWarning() << "Can't find qtIcon for:" << m_path << ", WidgetState:" << state;
        } else {
            // The state's variant is already chosen through the map, so Qt is asked for its plain
            // mode and adds no disabled look of its own.
            result = icon.pixmap(device, QIcon::Normal, QIcon::Off);
            // QIcon never enlarges; a smaller image would show at a fraction of its size at ratio > 1.
            if (!result.isNull() && result.size() != device)
                result = result.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            if (color.isValid()) {
                QImage image = result.toImage();
                colorizeImage(image, color);
                result = QPixmap::fromImage(image);
            }
        }
    } else {
        qWarning() << "Pixmap requested for invalid WynIcon: path:" << m_path;
    }
    // With the ratio set, a 24x24 pixmap at 1.5 counts as 16x16 in layout units.
    if (!result.isNull())
        result.setDevicePixelRatio(devicePixelRatio);

    // Failures are not stored, so the next request tries again.
    if (!key.isEmpty() && !result.isNull())
        cache->insert(key, result);
    return result;
}

void WynIcon::paint(QPainter* painter, const QRect& rect, Qt::Alignment alignment, const QSize& size,
                    const QColor& color, State state) const
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QSize s = size.isValid() ? size : m_size;
    const QPixmap pm = pixmap(ratio, s, color, state);
    if (!pm.isNull())
        painter->drawPixmap(alignedRect(alignment, rect, s, true), pm);
}

QBitmap WynIcon::mask() const
{
    return pixmap(1.0, m_size, QColor(), Normal).mask();
}
