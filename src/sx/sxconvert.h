#pragma once
// Conversions between engine values and Qt values, and a few operations on engine values.

#include <sx/sxbase.h>
#include <sx/sxenums.h>

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QPen>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace SX {

namespace Content {
struct IBrush;
struct IPen;
} // namespace Content

// Engine strings. toQString takes over the one reference it is given and releases it, also when
// the text is empty or reading it throws; null gives an empty text. fromWChars only reads a text
// that stays the engine's.
QString toQString(IString* str);
QString fromWChars(const wchar_t* text);

// Colours, by tag; an unknown tag or a null pointer gives an invalid QColor. The colour is read by
// reference: its size depends on the tag.
QColor toQColor(const sx_color& color);
// Float channel 0 to 3 of a float-tagged colour; the floats sit unaligned after the tag.
float colorChannelF(const sx_color& color, int index);
QColor toQColor(const sx_color* color);
// Tag 2 (red, green, blue); the alpha is dropped.
sx_color fromQColor(const QColor& color);
// Tag 3 (red, green, blue, alpha).
sx_color fromQColorRgba(const QColor& color);

// Null gives no fill; a solid brush its colour; gradients, images and patterns a default QBrush.
QBrush toQBrush(Content::IBrush* brush);
// Null gives a default QPen of width 0. Dash lengths are taken in on/off order and, like the phase,
// measured in pen widths as Qt expects; a pattern Qt cannot draw gives a solid line.
QPen toQPen(Content::IPen* pen);

// Day of week and milliseconds are ignored.
QDateTime toQDateTime(const sx_date& date);
// The current local time with all eight fields set (day of week 0 is Sunday).
sx_date currentDateTime();

QPointF toQPointF(const sx_point& point);
QPoint toQPoint(const sx_point& point);
QRectF toQRectF(const sx_rect& rect);
// The smallest integer rectangle that contains the engine rectangle.
QRect toQRect(const sx_rect& rect);
QSizeF toQSizeF(const sx_size& size);
QSize toQSize(const sx_size& size);

sx_point fromQPoint(const QPoint& point);
sx_point fromQPointF(const QPointF& point);
sx_rect fromQRect(const QRect& rect);
sx_rect fromQRectF(const QRectF& rect);
sx_size fromQSize(const QSize& size);
sx_size fromQSizeF(const QSizeF& size);

// Content text alignment (0 left, 1 centre, 2 right).
Qt::Alignment toQtAlignment(int alignment);
// XHTML paragraph alignment (1 left, 2 centre, 3 right).
Qt::Alignment xhtmlAlignmentToQt(int alignment);
// The whole value is compared: a horizontal flag combined with a vertical one counts as left.
int fromQtAlignment(Qt::Alignment alignment);
int fromQtAlignmentXhtml(Qt::Alignment alignment);

// Corners (x, y + height), (x + width, y + height), (x, y), (x + width, y): the visual order in
// annotation space.
sx_quad quadFromRect(double x, double y, double width, double height);
// The rectangle spanned by two corners, in any order.
sx_rect rectFromPoints(const sx_point& a, const sx_point& b);
bool rectContains(const sx_rect& rect, const sx_point& point, bool inclusive);

// Exact comparisons of every field; a NaN field makes two values unequal.
bool operator==(const sx_point& a, const sx_point& b);
bool operator!=(const sx_point& a, const sx_point& b);
bool operator==(const sx_size& a, const sx_size& b);
bool operator!=(const sx_size& a, const sx_size& b);
bool operator==(const sx_rect& a, const sx_rect& b);
bool operator!=(const sx_rect& a, const sx_rect& b);
bool operator==(const sx_matrix& a, const sx_matrix& b);
bool operator!=(const sx_matrix& a, const sx_matrix& b);

} // namespace SX
