/*
 * Paints temporary marks over a target widget: a group of rectangles, a selection rectangle, a
 * circle, a pixmap and a frozen picture. The draw methods only store a shape and ask for a
 * repaint; paintEvent then draws whatever is stored, so a shape stays until it is replaced or
 * cleared. The window follows the target's geometry through updateGeometry, except while detached,
 * when its rectangle is kept empty.
 */
#include "ui/mainwindow/painteroverlay.h"

#include "shared/style.h"

#include <wyndesktopapp/painting/wynpainting.h>

#include <QPainter>

namespace {
constexpr int OverlayOptions = OverlayWindow::TranslucentBackground | OverlayWindow::NoFocus |
                               OverlayWindow::TransparentForInput;
} // namespace

PainterOverlay::PainterOverlay(QWidget* target)
    : OverlayWindow(target, OverlayOptions, QStringLiteral("PainterOverlay")),
      m_groupRectColor(QColor(0x00, 0xA2, 0xE8)), m_childRectColor(QColor(0x99, 0x99, 0x99))
{
    // The colours set above remain only when there is no style.
    if (const Style* style = Style::instance()) {
        m_groupRectColor = style->color(WynStyle::ColorRole(1023));
        m_childRectColor = style->color(WynStyle::ColorRole(1022));
    }
    setGeometry(QRect());
}

// Converts device pixels to logical ones. A ratio of zero or less returns the rectangle unchanged,
// which avoids the division. Rounding goes outwards so nothing is cut off: at ratio 2, (5, 3, 10 x
// 7) becomes (2.5, 1.5, 5 x 3.5) and then (2, 1, 6 x 4).
QRect PainterOverlay::toLogical(const QRect& rect, qreal ratio)
{
    if (qFuzzyCompare(ratio, 1.0) || ratio <= 0)
        return rect;
    return QRectF(rect.x() / ratio, rect.y() / ratio, rect.width() / ratio, rect.height() / ratio).toAlignedRect();
}

// Shifts everything paintEvent draws, so the stored shapes need no change.
void PainterOverlay::setViewerOffset(const QPoint& offset)
{
    if (offset == m_viewerOffset)
        return;
    m_viewerOffset = offset;
    update();
}

// Expects device pixels and replaces the previous group and children together.
void PainterOverlay::drawOverlayRects(const QRect& groupRect, const QList<QRect>& childRects)
{
    const qreal ratio = devicePixelRatioF();
    m_groupRect = toLogical(groupRect, ratio);
    m_childRects.clear();
    m_childRects.reserve(childRects.size());
    for (const QRect& child : childRects)
        m_childRects.append(toLogical(child, ratio));
    update();
}

void PainterOverlay::clearOverlayRects()
{
    m_groupRect = QRect();
    m_childRects.clear();
    update();
}

// Unlike the group, the rectangle is stored unconverted, so it has to be in logical pixels. It
// must also be normalised: a negative width or height counts as empty and is not drawn.
void PainterOverlay::drawSelectionRect(const QRect& rect)
{
    if (rect == m_selectionRect)
        return;
    m_selectionRect = rect;
    update();
}

void PainterOverlay::clearSelectionRect()
{
    if (m_selectionRect.isEmpty())
        return;
    m_selectionRect = QRect();
    update();
}

// The centre (0, 0) means no circle to paintEvent, which is how clearOverlayCircle switches it
// off.
void PainterOverlay::drawOverlayCircle(const QPoint& viewPos, int radius, const QPen& pen, const QBrush& brush)
{
    m_circleCentre = viewPos;
    m_circleRadius = radius;
    m_circlePen = pen;
    m_circleBrush = brush;
    update();
}

void PainterOverlay::clearOverlayCircle()
{
    m_circleCentre = QPoint();
    m_circleRadius = 0;
    m_circlePen = QPen();
    m_circleBrush = QBrush();
    update();
}

void PainterOverlay::drawOverlayPixmap(const QPoint& pos, const QPixmap& pixmap)
{
    m_pixmapPos = pos;
    m_pixmap = pixmap;
    update();
}

void PainterOverlay::clearOverlayPixmap()
{
    m_pixmapPos = QPoint();
    m_pixmap = QPixmap();
    update();
}

// Unlike update(), repaint() paints before it returns.
void PainterOverlay::freezeVisialState(const QPixmap& pixmap)
{
    m_frozenPixmap = pixmap;
    // The live viewer changes under it right after this call.
    repaint();
}

void PainterOverlay::unfreezeVisialState()
{
    m_frozenPixmap = QPixmap();
    update();
}

// The viewer offset and the detached state are kept. The repeated update() calls merge into one
// paint event.
void PainterOverlay::clearAll()
{
    clearOverlayRects();
    m_selectionRect = QRect();
    update();
    clearOverlayCircle();
    clearOverlayPixmap();
    unfreezeVisialState();
}

void PainterOverlay::setDetached(bool detached)
{
    // Set before updateGeometry, which reads it. On attaching again the window takes the target's
    // present geometry.
    m_detached = detached;
    updateGeometry(detached ? QRect() : targetGeometry());
}

// The check here also covers onTargetGeometryChanged, so a moving target cannot bring a detached
// overlay back.
void PainterOverlay::updateGeometry(const QRect& globalGeometry)
{
    setGeometry(m_detached ? QRect() : mapFromTargetGlobal(globalGeometry));
}

void PainterOverlay::onTargetGeometryChanged(const QRect& globalGeometry)
{
    updateGeometry(globalGeometry);
}

// The order decides what covers what: the frozen picture lies lowest, then children, group, circle
// and selection, with the pixmap on top. Where a child's edge meets the group's, the group colour
// wins.
void PainterOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.translate(m_viewerOffset);
    painter.setBrush(Qt::NoBrush);
    if (!m_frozenPixmap.isNull())
        painter.drawPixmap(0, 0, m_frozenPixmap);
    if (!m_childRects.isEmpty()) {
        painter.setPen(QPen(m_childRectColor, 1));
        for (const QRect& child : qAsConst(m_childRects))
            WynPainting::drawRect(&painter, child);
    }
    if (!m_groupRect.isEmpty()) {
        painter.setPen(QPen(m_groupRectColor, 1));
        WynPainting::drawRect(&painter, m_groupRect);
    }
    if (!m_circleCentre.isNull()) {
        // Save and restore keep the circle's antialiasing, pen and brush from reaching the shapes
        // drawn after it.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(m_circlePen);
        painter.setBrush(m_circleBrush);
        painter.drawEllipse(m_circleCentre, m_circleRadius, m_circleRadius);
        painter.restore();
    }
    if (!m_selectionRect.isEmpty()) {
        painter.setPen(QPen(m_selectionRectColor, 1));
        painter.setBrush(Qt::NoBrush);
        WynPainting::drawRect(&painter, m_selectionRect);
    }
    // As with the circle, position (0, 0) means there is nothing to draw.
    if (!m_pixmap.isNull() && !m_pixmapPos.isNull())
        painter.drawPixmap(m_pixmapPos, m_pixmap);
}
