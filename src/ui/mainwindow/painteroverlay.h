#pragma once
// What the tool modes show above the engine's viewer: a group rectangle with child rectangles, a
// selection rectangle, a circle, a pixmap and a frozen picture of the viewer. Lies over the
// document area's page stack; input and focus pass through it. Coordinates are logical pixels of
// the native viewer's origin; the painter adds the viewer offset.

#include "ui/widgets/overlaywindow.h"

#include <QBrush>
#include <QColor>
#include <QList>
#include <QPen>
#include <QPixmap>
#include <QPoint>
#include <QRect>

class PainterOverlay : public OverlayWindow {
    Q_OBJECT
public:
    // Starts detached: an empty geometry until a scroll area attaches it.
    explicit PainterOverlay(QWidget* target);

    bool isDetached() const { return m_detached; }
    QPoint viewerOffset() const { return m_viewerOffset; }
    QRect groupRect() const { return m_groupRect; }
    QList<QRect> childRects() const { return m_childRects; }
    QRect selectionRect() const { return m_selectionRect; }
    QPoint circleCentre() const { return m_circleCentre; }
    int circleRadius() const { return m_circleRadius; }
    QPoint pixmapPos() const { return m_pixmapPos; }
    QPixmap pixmap() const { return m_pixmap; }
    QPixmap frozenPixmap() const { return m_frozenPixmap; }

    // Rectangles from the host in device pixels, divided by the ratio and widened to whole pixels.
    static QRect toLogical(const QRect& rect, qreal ratio);

public slots:
    void setViewerOffset(const QPoint& offset);
    void drawOverlayRects(const QRect& groupRect, const QList<QRect>& childRects);
    void clearOverlayRects();
    void drawSelectionRect(const QRect& rect);
    void clearSelectionRect();
    void drawOverlayCircle(const QPoint& viewPos, int radius, const QPen& pen, const QBrush& brush);
    void clearOverlayCircle();
    void drawOverlayPixmap(const QPoint& pos, const QPixmap& pixmap);
    void clearOverlayPixmap();
    void freezeVisialState(const QPixmap& pixmap);
    void unfreezeVisialState();
    void clearAll();
    void setDetached(bool detached);

protected:
    // The target's rectangle, or an empty one while detached.
    virtual void updateGeometry(const QRect& globalGeometry);
    void onTargetGeometryChanged(const QRect& globalGeometry) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_detached = true;
    QPoint m_viewerOffset;
    QRect m_groupRect;
    QList<QRect> m_childRects;
    QColor m_groupRectColor;
    QColor m_childRectColor;
    QRect m_selectionRect;
    QColor m_selectionRectColor = Qt::gray;
    QPoint m_circleCentre;
    int m_circleRadius = 0;
    QPen m_circlePen;
    QBrush m_circleBrush;
    QPoint m_pixmapPos;
    QPixmap m_pixmap;
    QPixmap m_frozenPixmap;
};
