/*
 * Draws one straight line across a widget that is fixed in size across the line and free along it.
 * Orientation decides the size policy, the size hint and the direction painted, so
 * setOrientation() renews the layout as well as the picture, while a new colour needs only a
 * repaint.
 */
#include "widgets/wyndelimiter.h"

#include "animators/wynstylelookup.h"
#include "painting/wynpainting.h"

#include <QPainter>
#include <QPen>

WynDelimiter::WynDelimiter(const QColor& color, int thickness, int penWidth, int linePosition,
                           Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent)
    , m_color(color.isValid() ? color : WynStyleLookup::theme().color(1))
    , m_thickness(thickness)
    , m_penWidth(penWidth)
    , m_linePosition(linePosition)
{
    setAutoFillBackground(false);
    setOrientation(orientation);
    setObjectName(QStringLiteral("Delimiter"));
}

WynDelimiter::~WynDelimiter() = default;

void WynDelimiter::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void WynDelimiter::setOrientation(Qt::Orientation orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    if (orientation == Qt::Horizontal)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    updateGeometry();
    update();
}

QSize WynDelimiter::sizeHint() const
{
    // The length is 0 because the expanding policy leaves it to the layout.
    return m_orientation == Qt::Vertical ? QSize(m_thickness, 0) : QSize(0, m_thickness);
}

void WynDelimiter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // With thickness 20 and linePosition 10 the line runs ten pixels from the top, or from the
    // left when vertical.
    painter.setPen(QPen(QBrush(m_color), m_penWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    if (m_orientation == Qt::Vertical)
        WynPainting::drawLine(&painter, m_linePosition, 0, m_linePosition, height());
    else
        WynPainting::drawLine(&painter, 0, m_linePosition, width(), m_linePosition);
}
