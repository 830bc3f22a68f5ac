#pragma once
// A translucent ring around a frameless window, 5 pixels outside and 3 inside its edge, that
// shows the resize cursors and resizes the window by dragging an edge or a corner. It follows the
// window's geometry and is visible only while the window shows normal.

#include <QRect>
#include <QWidget>

#include <functional>

class Resizer : public QWidget {
public:
    enum Zone { None = 0, Top, Left, Bottom, Right, TopLeft, TopRight, BottomLeft, BottomRight };

    explicit Resizer(QWidget* window);

    // The zone of a point in a band of the given size.
    static Zone zoneAt(const QSize& bandSize, const QPoint& pos, int innerWidth = 3, int outerWidth = 5);
    static Qt::CursorShape cursorFor(Zone zone);
    // The start geometry with the zone's edges moved by delta, kept at least at the minimum width
    // and at the minimum height for the resulting width, without moving the fixed edges.
    static QRect resized(Zone zone, const QRect& start, const QPoint& delta, int minimumWidth,
                         const std::function<int(int width)>& minimumHeightForWidth);

    Zone zone() const { return m_zone; }
    void updateGeometry();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateVisibility();

    QWidget* m_window;
    int m_innerWidth = 3;
    int m_outerWidth = 5;
    Zone m_zone = None;
    QPoint m_pressPosition;
    QRect m_startGeometry;
};
