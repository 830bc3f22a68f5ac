#pragma once
// Thin separator line: under a dialog's title bar, above its footer, between menu items.

#include <QColor>
#include <QWidget>

class WynDelimiter : public QWidget {
public:
    WynDelimiter(const QColor& color, int thickness, int penWidth, int linePosition,
                 Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
    ~WynDelimiter() override;

    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    void setOrientation(Qt::Orientation orientation);
    Qt::Orientation orientation() const { return m_orientation; }
    int thickness() const { return m_thickness; }
    int penWidth() const { return m_penWidth; }
    int linePosition() const { return m_linePosition; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    int m_thickness;
    int m_penWidth;
    int m_linePosition;
    // Neither orientation, so that the constructor's first set applies the size policy.
    Qt::Orientation m_orientation = Qt::Orientation(0);
};
