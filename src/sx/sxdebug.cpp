#include "sxdebug.h"

#include "sxconvert.h"

namespace SX {
namespace Debug {

QString exceptionToString(SX::IException* exception)
{
    if (!exception)
        return QStringLiteral("SxNullException");
    switch (exception->get_Code()) {
    case SxErrorNone: return QStringLiteral("SxErrorNone");
    case SxErrorPathNotFound: return QStringLiteral("SxErrorPathNotFound");
    case SxErrorAccessDenied: return QStringLiteral("SxErrorAccessDenied");
    case SxErrorOutOfMemory: return QStringLiteral("SxErrorOutOfMemory");
    case SxErrorOutOfSpace: return QStringLiteral("SxErrorOutOfSpace");
    case SxErrorLibrary: return QStringLiteral("SxErrorLibrary");
    case SxErrorSystem: return QStringLiteral("SxErrorSystem");
    case SxErrorOutOfRange: return QStringLiteral("SxErrorOutOfRange");
    case SxErrorPermDenied: return QStringLiteral("SxErrorPermDenied");
    case SxErrorInvalidFormat: return QStringLiteral("SxErrorInvalidFormat");
    case SxErrorNotImplemented: return QStringLiteral("SxErrorNotImplemented");
    case SxErrorInvalidParam: return QStringLiteral("SxErrorInvalidParam");
    case SxErrorInvalidUse: return QStringLiteral("SxErrorInvalidUse");
    case SxErrorNonConform: return QStringLiteral("SxErrorNonConform");
    case SxErrorBreakProcessing: return QStringLiteral("SxErrorBreakProcessing");
    case SxErrorDocSecurity: return QStringLiteral("SxErrorDocSecurity");
    case SxErrorCryptoEngine: return QStringLiteral("SxErrorCryptoEngine");
    case SxErrorInternetConnect: return QStringLiteral("SxErrorInternetConnect");
    default: return QStringLiteral("SxErrorUndefined");
    }
}

namespace {

QString fixed2(double value)
{
    return QStringLiteral("%1").arg(value, 0, 'f', 2);
}

} // namespace

QString colorToString(const sx_color& color)
{
    const uint8_t* b = color.data;
    switch (color.tag) {
    case color_i_g: return QStringLiteral("color_i_g(g:%1)").arg(int(b[0]));
    case color_ti_rgb:
        return QStringLiteral("color_ti_rgb(r:%1, g:%2, b:%3)").arg(int(b[0])).arg(int(b[1])).arg(int(b[2]));
    case color_ti_rgba:
        return QStringLiteral("color_ti_rgba(r:%1, g:%2, b:%3, a:%4)")
            .arg(int(b[0]))
            .arg(int(b[1]))
            .arg(int(b[2]))
            .arg(int(b[3]));
    case color_ti_cmyk:
        return QStringLiteral("color_ti_cmyk(c:%1, m:%2, y:%3, k:%4)")
            .arg(int(b[0]))
            .arg(int(b[1]))
            .arg(int(b[2]))
            .arg(int(b[3]));
    case color_tf_g: return QStringLiteral("color_tf_g(g:%1)").arg(double(colorChannelF(color, 0)));
    case color_tf_rgb:
        return QStringLiteral("color_tf_rgb(r:%1, g:%2, b:%3)")
            .arg(double(colorChannelF(color, 0)))
            .arg(double(colorChannelF(color, 1)))
            .arg(double(colorChannelF(color, 2)));
    case color_tf_rgba:
        return QStringLiteral("color_tf_rgba(r:%1, g:%2, b:%3, a:%4)")
            .arg(double(colorChannelF(color, 0)))
            .arg(double(colorChannelF(color, 1)))
            .arg(double(colorChannelF(color, 2)))
            .arg(double(colorChannelF(color, 3)));
    case color_f_cmyk:
        return QStringLiteral("color_f_cmyk(c:%1, m:%2, y:%3, k:%4)")
            .arg(double(colorChannelF(color, 0)))
            .arg(double(colorChannelF(color, 1)))
            .arg(double(colorChannelF(color, 2)))
            .arg(double(colorChannelF(color, 3)));
    default: return QStringLiteral("color(none)");
    }
}

QString colorToString(const sx_color* color)
{
    return color ? colorToString(*color) : QStringLiteral("sx_color(null)");
}

QString pointToString(const sx_point& point)
{
    return QStringLiteral("point(%1; %2)").arg(point.x).arg(point.y);
}

QString rectToString(const sx_rect& rect)
{
    return QStringLiteral("rect(%1;%2 %3x%4)").arg(rect.x).arg(rect.y).arg(rect.width).arg(rect.height);
}

QString sizeToString(const sx_size& size)
{
    return QStringLiteral("size(%1x%2)").arg(size.width).arg(size.height);
}

QString quadToString(const sx_quad& quad)
{
    return QStringLiteral("quad({%1, %2}, {%3, %4}, {%5, %6}, {%7, %8})")
        .arg(quad.p1.x)
        .arg(quad.p1.y)
        .arg(quad.p2.x)
        .arg(quad.p2.y)
        .arg(quad.p3.x)
        .arg(quad.p3.y)
        .arg(quad.p4.x)
        .arg(quad.p4.y);
}

QString matrixToString(const sx_matrix& m)
{
    // Either sign of zero counts as no rotation or skew.
    if (m.m12 == 0.0 && m.m21 == 0.0)
        return QStringLiteral("matrix(dx: %1, dy: %2, m11: %3, m22: %4)")
            .arg(fixed2(m.dx), fixed2(m.dy), fixed2(m.m11), fixed2(m.m22));
    return QStringLiteral("matrix(dx: %1, dy: %2, m11: %3, m22: %4, m12: %5, m21: %6)")
        .arg(fixed2(m.dx), fixed2(m.dy), fixed2(m.m11), fixed2(m.m22), fixed2(m.m12), fixed2(m.m21));
}

} // namespace Debug
} // namespace SX
