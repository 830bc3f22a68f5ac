/*
 * Turns engine values into their Qt counterparts and back, and compares and combines engine
 * geometry. The functions keep no state between calls, so they can be called in any order. Pens
 * and brushes are read through their getters and lead to the colour and dash conversions, which
 * reject values Qt cannot use before Qt sees them. A missing or unknown input gives a defined
 * fallback, such as an invalid colour, a solid line or left alignment, and not an error.
 */
#include "sx/sxconvert.h"

#include "sx/sxptr.h"

#include <sx/sxcontent.h>

#include <QVector>

#include <cmath>
#include <cstring>

namespace SX {

QString toQString(IString* str)
{
    // The holder gives the reference back on every path, a throwing getter included.
    const ObjPtr<IString> holder(str);
    // A null holder must be caught here, since the buffer getter needs an object. A null buffer is
    // caught in fromWChars.
    if (holder.isNull())
        return QString();
    return fromWChars(holder->get_Buffer());
}

QString fromWChars(const wchar_t* text)
{
    // fromWCharArray looks for the terminating zero, so a null pointer must not reach it. The
    // characters are copied, and the result does not depend on the engine's buffer afterwards.
    return text ? QString::fromWCharArray(text) : QString();
}

namespace {

// The tag decides how the data bytes are read later, so a new colour starts from it; the callers
// then fill only the bytes their tag uses.
sx_color colorWithTag(uint8_t tag)
{
    sx_color color; // data starts zeroed
    color.tag = tag;
    return color;
}

} // namespace

float colorChannelF(const sx_color& color, int index)
{
    float value = 0.0f;
    // Copying the bytes avoids a misaligned float read: channel 2 is bytes 8 to 11. The index is
    // not checked, so callers must stay within the channels the tag has.
    std::memcpy(&value, color.data + 4 * index, sizeof(value));
    return value;
}

QColor toQColor(const sx_color& color)
{
    const uint8_t* b = color.data;
    const auto f = [&color](int i) { return qreal(colorChannelF(color, i)); };
    // Qt's range checks let NaN through into its integer rounding; such a colour is no colour.
    const auto finite = [&f](int count) {
        for (int i = 0; i < count; ++i)
            if (!std::isfinite(f(i)))
                return false;
        return true;
    };
    // Only the channels the tag really has are tested, because a shorter colour may end before the
    // fourth float. The 4 also comes out for byte colours, but the tag range test on the next line
    // keeps finite from being called for them. That test relies on the float tags being
    // consecutive, from color_tf_g to color_f_cmyk.
    const int floats = color.tag == color_tf_g ? 1 : color.tag == color_tf_rgb ? 3 : 4;
    if (color.tag >= color_tf_g && color.tag <= color_f_cmyk && !finite(floats))
        return QColor();
    switch (color.tag) {
    case color_i_g: return QColor(b[0], b[0], b[0], 255);
    case color_ti_rgb: return QColor(b[0], b[1], b[2], 255);
    case color_ti_rgba: return QColor(b[0], b[1], b[2], b[3]);
    case color_ti_cmyk: return QColor::fromCmyk(b[0], b[1], b[2], b[3], 255);
    case color_tf_g: return QColor::fromRgbF(f(0), f(0), f(0), 1.0);
    case color_tf_rgb: return QColor::fromRgbF(f(0), f(1), f(2), 1.0);
    case color_tf_rgba: return QColor::fromRgbF(f(0), f(1), f(2), f(3));
    case color_f_cmyk: return QColor::fromCmykF(f(0), f(1), f(2), f(3), 1.0);
    default: return QColor();
    }
}

QColor toQColor(const sx_color* color)
{
    return color ? toQColor(*color) : QColor();
}

sx_color fromQColor(const QColor& color)
{
    // An invalid QColor reads as 0, 0, 0 and so becomes black; the engine colour keeps no sign
    // that there was none.
    sx_color result = colorWithTag(color_ti_rgb);
    result.data[0] = uint8_t(color.red());
    result.data[1] = uint8_t(color.green());
    result.data[2] = uint8_t(color.blue());
    return result;
}

sx_color fromQColorRgba(const QColor& color)
{
    sx_color result = colorWithTag(color_ti_rgba);
    result.data[0] = uint8_t(color.red());
    result.data[1] = uint8_t(color.green());
    result.data[2] = uint8_t(color.blue());
    result.data[3] = uint8_t(color.alpha());
    return result;
}

QBrush toQBrush(Content::IBrush* brush)
{
    if (!brush)
        return QBrush(Qt::NoBrush);
    // Only a solid brush has a single colour to hand over. The default QBrush returned for other
    // kinds has the style NoBrush, so it paints nothing, just as for null.
    if (brush->get_BrushType() == brush_type_solid)
        return QBrush(toQColor(brush->get_Color()));
    return QBrush();
}

namespace {

// The engine's dash lengths alternate on and off from the start, with the phase as the offset
// into the pattern. Qt wants an even count and measures in pen widths. Empty when Qt cannot draw
// the pattern (negative or non-finite lengths, nothing but zeros).
QVector<qreal> dashPattern(Content::IDashStyle* dashStyle, qreal unit, qreal* offset)
{
    QVector<qreal> pattern;
    if (!dashStyle)
        return pattern;
    const unsigned count = dashStyle->get_Count();
    qreal total = 0;
    for (unsigned i = 0; i < count; ++i) {
        const qreal length = dashStyle->GetDash(i);
        // NaN compares false with everything, so the sign test alone would let it through. One bad
        // length discards the whole pattern.
        if (!std::isfinite(length) || length < 0)
            return QVector<qreal>();
        total += length;
        // A dash of 6 with a pen width of 2 becomes 3, because Qt multiplies it by the width again
        // when it draws.
        pattern << length / unit;
    }
    if (pattern.isEmpty() || !(total > 0))
        return QVector<qreal>();
    // The list is doubled, not padded, to keep the alternation right: [2, 1, 4] becomes [2, 1, 4,
    // 2, 1, 4], so the second round starts with a gap. It is appended from a copy, as the vector
    // grows meanwhile.
    if (pattern.size() % 2)
        pattern += QVector<qreal>(pattern); // [3] means 3 on, 3 off
    // The offset is written only when a pattern is returned; the caller must set it beforehand. A
    // phase that is not finite counts as 0.
    const qreal phase = dashStyle->get_Phase();
    *offset = std::isfinite(phase) ? phase / unit : 0;
    return pattern;
}

} // namespace

QPen toQPen(Content::IPen* pen)
{
    QPen result;
    if (!pen) {
        // A default QPen is one unit wide; width 0 makes it a cosmetic pen, which stays one device
        // pixel wide under scaling.
        result.setWidth(0);
        return result;
    }
    const double width = pen->get_Width();
    result.setWidthF(width);
    result.setMiterLimit(pen->get_MiterLimit());
    switch (pen->get_LineCap()) {
    case line_cap_butt: result.setCapStyle(Qt::FlatCap); break;
    case line_cap_round: result.setCapStyle(Qt::RoundCap); break;
    case line_cap_square: result.setCapStyle(Qt::SquareCap); break;
    // An unknown cap keeps the one a new QPen has, and the join below is treated the same way.
    default: break;
    }
    switch (pen->get_LineJoin()) {
    case line_join_miter: result.setJoinStyle(Qt::MiterJoin); break;
    case line_join_round: result.setJoinStyle(Qt::RoundJoin); break;
    case line_join_bevel: result.setJoinStyle(Qt::BevelJoin); break;
    default: break;
    }
    // A zero-width pen draws one device pixel wide, and Qt measures its dashes in that.
    const qreal unit = width > 0 && std::isfinite(width) ? width : 1.0;
    qreal offset = 0;
    const QVector<qreal> pattern = dashPattern(pen->get_DashStyle(), unit, &offset);
    if (pattern.isEmpty()) {
        result.setStyle(Qt::SolidLine);
    } else {
        // Setting a pattern also switches the pen to Qt's custom dash style, so no setStyle is
        // needed in this branch.
        result.setDashPattern(pattern);
        result.setDashOffset(offset);
    }
    return result;
}

QDateTime toQDateTime(const sx_date& date)
{
    // Fields that make no real date, such as month 0, give an invalid QDateTime.
    return QDateTime(QDate(date.year, date.month, date.day), QTime(date.hour, date.minute, date.second, 0),
                     Qt::LocalTime);
}

sx_date currentDateTime()
{
    // The clock is read once, so that date and time belong to the same moment even around
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    sx_date result;
    result.year = uint16_t(d.year());
    result.month = uint16_t(d.month());
    result.dayOfWeek = uint16_t(d.dayOfWeek() % 7); // Qt counts Monday 1 to Sunday 7
    result.day = uint16_t(d.day());
    result.hour = uint16_t(t.hour());
    result.minute = uint16_t(t.minute());
    result.second = uint16_t(t.second());
    result.milliseconds = uint16_t(t.msec());
    return result;
}

QPointF toQPointF(const sx_point& point)
{
    return QPointF(point.x, point.y);
}

QPoint toQPoint(const sx_point& point)
{
    // Rounds to the nearest integer, so 2.6 becomes 3; the fraction is lost.
    return toQPointF(point).toPoint();
}

QRectF toQRectF(const sx_rect& rect)
{
    return QRectF(rect.x, rect.y, rect.width, rect.height);
}

QRect toQRect(const sx_rect& rect)
{
    // x 0.5 with width 1 reaches to 1.5 and becomes x 0 with width 2. Rounding would cut off
    // partly covered pixels.
    return toQRectF(rect).toAlignedRect();
}

QSizeF toQSizeF(const sx_size& size)
{
    return QSizeF(size.width, size.height);
}

QSize toQSize(const sx_size& size)
{
    // Rounds to the nearest integer, unlike toQRect, so a width of 10.4 becomes 10.
    return toQSizeF(size).toSize();
}

sx_point fromQPoint(const QPoint& point)
{
    // The casts are needed: braces do not accept an int variable where a double is expected.
    return sx_point{double(point.x()), double(point.y())};
}

sx_point fromQPointF(const QPointF& point)
{
    return sx_point{point.x(), point.y()};
}

sx_rect fromQRect(const QRect& rect)
{
    // Built from the width and not from QRect::right(), which lies one less than x + width.
    return sx_rect{double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())};
}

sx_rect fromQRectF(const QRectF& rect)
{
    return sx_rect{rect.x(), rect.y(), rect.width(), rect.height()};
}

sx_size fromQSize(const QSize& size)
{
    return sx_size{double(size.width()), double(size.height())};
}

sx_size fromQSizeF(const QSizeF& size)
{
    return sx_size{size.width(), size.height()};
}

Qt::Alignment toQtAlignment(int alignment)
{
    switch (alignment) {
    case text_align_center: return Qt::AlignHCenter;
    case text_align_right: return Qt::AlignRight;
    default: return Qt::AlignLeft;
    }
}

Qt::Alignment xhtmlAlignmentToQt(int alignment)
{
    switch (alignment) {
    case xhtml_align_center: return Qt::AlignHCenter;
    case xhtml_align_right: return Qt::AlignRight;
    default: return Qt::AlignLeft;
    }
}

int fromQtAlignment(Qt::Alignment alignment)
{
    if (alignment == Qt::AlignRight)
        return text_align_right;
    if (alignment == Qt::AlignHCenter)
        return text_align_center;
    return text_align_left;
}

int fromQtAlignmentXhtml(Qt::Alignment alignment)
{
    if (alignment == Qt::AlignRight)
        return xhtml_align_right;
    if (alignment == Qt::AlignHCenter)
        return xhtml_align_center;
    return xhtml_align_left;
}

sx_quad quadFromRect(double x, double y, double width, double height)
{
    return sx_quad{{x, y + height}, {x + width, y + height}, {x, y}, {x + width, y}};
}

sx_rect rectFromPoints(const sx_point& a, const sx_point& b)
{
    // Corners (5, 1) and (2, 4) give x 2, y 1, width 3, height 3; width and height are never
    // negative.
    return sx_rect{qMin(a.x, b.x), qMin(a.y, b.y), qAbs(a.x - b.x), qAbs(a.y - b.y)};
}

bool rectContains(const sx_rect& rect, const sx_point& point, bool inclusive)
{
    // With the edges included, a rectangle of zero width can still contain points on its line. A
    // negative width or height contains nothing in either mode.
    if (inclusive)
        return rect.x <= point.x && point.x <= rect.x + rect.width && rect.y <= point.y
               && point.y <= rect.y + rect.height;
    return rect.x < point.x && point.x < rect.x + rect.width && rect.y < point.y && point.y < rect.y + rect.height;
}

bool operator==(const sx_point& a, const sx_point& b)
{
    return a.x == b.x && a.y == b.y;
}

bool operator!=(const sx_point& a, const sx_point& b)
{
    // Defined through ==, as are the other pairs below, so the two operators stay opposites; a new
    // field has to be added in one place only.
    return !(a == b);
}

bool operator==(const sx_size& a, const sx_size& b)
{
    return a.width == b.width && a.height == b.height;
}

bool operator!=(const sx_size& a, const sx_size& b)
{
    return !(a == b);
}

bool operator==(const sx_rect& a, const sx_rect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

bool operator!=(const sx_rect& a, const sx_rect& b)
{
    return !(a == b);
}

bool operator==(const sx_matrix& a, const sx_matrix& b)
{
    return a.m11 == b.m11 && a.m12 == b.m12 && a.m21 == b.m21 && a.m22 == b.m22 && a.dx == b.dx && a.dy == b.dy;
}

bool operator!=(const sx_matrix& a, const sx_matrix& b)
{
    return !(a == b);
}

} // namespace SX
