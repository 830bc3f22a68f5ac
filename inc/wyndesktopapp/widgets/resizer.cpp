/*
 * Lets the user resize a frameless window through a ring-shaped companion window laid around its
 * edge. An event filter on the window moves and shows the ring along with it; the same filter on
 * the ring itself cuts the middle out of its mask at every resize. A press records the zone, the
 * pointer and the window's geometry, each move computes a new geometry from that record, and a
 * release clears it. Setting the window's geometry sends its events back through the filter, so
 * the ring follows during the drag.
 */
#include "resizer.h"

#include "widgets/windowcompanion.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

Resizer::Resizer(QWidget* window)
    : QWidget(window, WindowCompanion::Flags)
    , m_window(window)
{
    WindowCompanion::setUp(this, QStringLiteral("Resizer"));
    // Moves must arrive with no button held, or the cursor could not change while the pointer
    // merely passes over the ring.
    setMouseTracking(true);
    installEventFilter(this);
    window->installEventFilter(this);
    updateGeometry();
}

Resizer::Zone Resizer::zoneAt(const QSize& bandSize, const QPoint& pos, int innerWidth, int outerWidth)
{
    const int w = bandSize.width();
    const int h = bandSize.height();
    const int b = innerWidth + outerWidth;
    const int c = outerWidth + 2 * innerWidth;
    // With the default widths b is 8 and c is 11. Testing the inner rectangle first cuts each
    // corner square to an L: in a band of 200 by 100, (10, 3) is TopLeft, (50, 3) is Top and (10,
    // 10) is None.
    if (QRect(b, b, w - 2 * b, h - 2 * b).contains(pos))
        return None;
    const std::pair<QRect, Zone> zones[] = {
        {QRect(0, 0, c, c), TopLeft},        {QRect(w - c, h - c, c, c), BottomRight},
        {QRect(w - c, 0, c, c), TopRight},   {QRect(0, h - c, c, c), BottomLeft},
        {QRect(c, 0, w - 2 * c, b), Top},    {QRect(c, h - b, w - 2 * c, b), Bottom},
        {QRect(0, c, b, h - 2 * c), Left},   {QRect(w - b, c, b, h - 2 * c), Right},
    };
    for (const auto& [rect, zone] : zones) {
        if (rect.contains(pos))
            return zone;
    }
    return None;
}

Qt::CursorShape Resizer::cursorFor(Zone zone)
{
    switch (zone) {
    case Top:
    case Bottom:
        return Qt::SizeVerCursor;
    case Left:
    case Right:
        return Qt::SizeHorCursor;
    case TopLeft:
    case BottomRight:
        return Qt::SizeFDiagCursor;
    case TopRight:
    case BottomLeft:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

QRect Resizer::resized(Zone zone, const QRect& start, const QPoint& delta, int minimumWidth,
                       const std::function<int(int)>& minimumHeightForWidth)
{
    QRect r = start;
    if (zone == Top || zone == TopLeft || zone == TopRight)
        r.setTop(r.top() + delta.y());
    if (zone == Left || zone == TopLeft || zone == BottomLeft)
        r.setLeft(r.left() + delta.x());
    if (zone == Bottom || zone == BottomLeft || zone == BottomRight)
        r.setBottom(r.bottom() + delta.y());
    if (zone == Right || zone == TopRight || zone == BottomRight)
        r.setRight(r.right() + delta.x());

    // Without a function the height is only kept from going below 0.
    const int minimumHeight = minimumHeightForWidth ? minimumHeightForWidth(r.width()) : 0;
    const bool movesTopOrLeft = zone != Bottom && zone != Right && zone != BottomRight;
    // With the left edge at 100, width 300 and a minimum of 200, dragging Left by 250 leaves a
    // width of 50; the right edge is 399, so left becomes 399 - 200 + 1 = 200. The + 1 is there
    // because QRect::right() is left + width - 1. TopRight drags the right edge and BottomLeft the
    // bottom one, so those sides are left to the size calls below.
    if (movesTopOrLeft) {
        // The edge that was dragged gives way; the opposite edge stays where it was.
        if (r.width() < minimumWidth && zone != TopRight)
            r.setLeft(r.right() - minimumWidth + 1);
        if (r.height() < minimumHeight && zone != BottomLeft)
            r.setTop(r.bottom() - minimumHeight + 1);
    }
    if (r.width() < minimumWidth)
        r.setWidth(minimumWidth);
    if (r.height() < minimumHeight)
        r.setHeight(minimumHeight);
    return r;
}

void Resizer::updateGeometry()
{
    // A window at 100, 100 of 400 by 300 gives a ring at 95, 95 of 410 by 310.
    setGeometry(m_window->geometry().adjusted(-m_outerWidth, -m_outerWidth, m_outerWidth, m_outerWidth));
}

void Resizer::updateVisibility()
{
    setVisible(WindowCompanion::showsNormal(m_window));
    updateGeometry();
}

bool Resizer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        if (event->type() != QEvent::Resize)
            return false;
        const int b = m_innerWidth + m_outerWidth;
        // Only the ring exists: the window itself keeps its mouse.
        setMask(QRegion(rect()).subtracted(QRegion(b, b, width() - 2 * b, height() - 2 * b)));
        return true;
    }
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        updateGeometry();
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::WindowStateChange:
        updateVisibility();
        break;
    default:
        break;
    }
    // The window must still handle its own events, so none of them is taken.
    return false;
}

void Resizer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton && event->buttons() != Qt::LeftButton)
        return;
    m_zone = zoneAt(size(), event->pos(), m_innerWidth, m_outerWidth);
    if (m_zone != None) {
        // Global, because the ring moves with the window during the drag and local positions would
        // shift under the pointer.
        m_pressPosition = event->globalPos();
        m_startGeometry = m_window->geometry();
    }
}

void Resizer::mouseReleaseEvent(QMouseEvent*)
{
    m_zone = None;
    m_pressPosition = QPoint();
    m_startGeometry = QRect();
}

void Resizer::mouseMoveEvent(QMouseEvent* event)
{
    if (m_zone == None) {
        const Qt::CursorShape shape = cursorFor(zoneAt(size(), event->pos(), m_innerWidth, m_outerWidth));
        if (cursor().shape() != shape)
            setCursor(shape);
        return;
    }
    QWidget* window = m_window;
    // Computed from the geometry at the press, not from the previous step, so a drag beyond the
    // minimum and back meets the pointer again. heightForWidth() is -1 for a widget whose height
    // does not depend on its width, and minimumHeight() then decides.
    const QRect r = resized(m_zone, m_startGeometry, event->globalPos() - m_pressPosition, window->minimumWidth(),
                            [window](int width) { return qMax(window->heightForWidth(width), window->minimumHeight()); });
    window->setGeometry(r);
}

void Resizer::paintEvent(QPaintEvent*)
{
    // Almost transparent, yet painted, so that the ring receives the mouse.
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 255, 1));
}
