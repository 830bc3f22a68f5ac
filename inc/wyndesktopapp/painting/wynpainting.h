#pragma once
// Free functions shared by every framework painter: the state of a style option, pixel-exact lines
// and bands, arrows, placement, font fitting, text and widget pixmaps, tinting. The values they
// take (states, colour sets, arrows) are the style's.

#include "style/wynstylevalues.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

class QImage;
class QLine;
class QPainter;
class QStyleOption;

namespace WynPainting {

WidgetState widgetState(const QStyleOption& option);

// Lines on device pixels at ratios 1, 1.5 and 2: end points move by halfPixelOffset, and
// antialiasing is used only at fractional ratios.
void drawLine(QPainter* painter, qreal x1, qreal y1, qreal x2, qreal y2);
void drawLineBetween(QPainter* painter, const QPoint& p1, const QPoint& p2);
// Fills with the brush, and draws the pen as four solid bands inside (or outside) the rectangle.
void drawRect(QPainter* painter, const QRect& rect, bool outside = false);
// Antialiased, inset by half the pen width so the stroke stays inside the rectangle.
void drawRoundedRect(QPainter* painter, const QRect& rect, qreal radius);

QRect alignedRect(Qt::Alignment alignment, const QRect& outer, const QSize& size, bool clip = false);
QRectF alignedRectF(Qt::Alignment alignment, const QRectF& outer, const QSizeF& size, bool clip = false);

void drawArrow(QPainter* painter, const QRect& box, const QColor& color, const ArrowParams& arrow);
// A three-pixel horizontal or vertical line with an inward arrow head at each end.
void drawArrowLine(QPainter* painter, const QLine& line, const QColor& color);

// The largest size (within precision points) at which text fits into rect.
QFont fitFontToRect(const QFont& font, const QRectF& rect, const QString& text, bool wordWrap,
                    qreal precision);
// Lines of text wrapped to size.width(); the last line that fits the height is elided.
QStringList elidedLines(const QFont& font, const QSize& size, const QString& text);
QPixmap textPixmap(const QString& text, const QColor& color, const QFont& font, qreal devicePixelRatio);
QPixmap grabWidget(QWidget* widget, qreal blurRadius = 0,
                   QWidget::RenderFlags flags = QWidget::DrawWindowBackground | QWidget::DrawChildren);
// Every pixel takes the colour's RGB and keeps its own alpha.
void colorizeImage(QImage& image, const QColor& color);
QPixmap createPixmap(const QSize& size, qreal devicePixelRatio, const QColor& fill = Qt::transparent);

qreal halfPixelOffset(qreal devicePixelRatio);

} // namespace WynPainting
