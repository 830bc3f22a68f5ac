/*
 * Builds short log texts for engine error codes, colours, geometry and matrices. Each function
 * reads its argument and returns a new text, and no state changes between calls. Colours go
 * through a table that pairs a tag with its channel letters and number kind, while the geometry
 * texts fill a fixed pattern. Null pointers and unknown codes or tags give a text of their own, so
 * a log line can be written without checking first.
 */
#include "sx/sxdebug.h"

#include "sx/sxconvert.h"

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
    // Codes without a case end here, so a new error code needs its own case to show up by name in
    // the logs.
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
    struct Kind {
        uint8_t tag;
        const char* name;
        const char* channels; // one letter per channel
        bool isFloat;
    };
    // The number of letters in channels decides how many values are read from the colour, so it
    // must match the tag's layout; a letter too many would read past the colour's data.
    static const Kind kinds[] = {
        {color_i_g, "color_i_g", "g", false},
        {color_ti_rgb, "color_ti_rgb", "rgb", false},
        {color_ti_rgba, "color_ti_rgba", "rgba", false},
        {color_ti_cmyk, "color_ti_cmyk", "cmyk", false},
        {color_tf_g, "color_tf_g", "g", true},
        {color_tf_rgb, "color_tf_rgb", "rgb", true},
        {color_tf_rgba, "color_tf_rgba", "rgba", true},
        {color_f_cmyk, "color_f_cmyk", "cmyk", true},
    };
    for (const Kind& kind : kinds) {
        if (kind.tag != color.tag)
            continue;
        QString text = QLatin1String(kind.name) + QLatin1Char('(');
        // Stops at the zero that ends the letters. A color_ti_rgb colour with bytes 255, 0, 16
        // gives "color_ti_rgb(r:255, g:0, b:16)".
        for (int i = 0; kind.channels[i]; ++i) {
            if (i)
                text += QStringLiteral(", ");
            text += QLatin1Char(kind.channels[i]);
            text += QLatin1Char(':');
            // Bytes as integers 0 to 255, floats in the general number form.
            text += kind.isFloat ? QStringLiteral("%1").arg(double(colorChannelF(color, i)))
                                 : QString::number(color.data[i]);
        }
        return text + QLatin1Char(')');
    }
    // Reached only when no table row has the colour's tag; the data is not read then, as its
    // layout is unknown.
    return QStringLiteral("color(none)");
}

QString colorToString(const sx_color* color)
{
    return color ? colorToString(*color) : QStringLiteral("sx_color(null)");
}

QString pointToString(const sx_point& point)
{
    // Numbers use the general form with six significant digits, so 1234567 shows as 1.23457e+06.
    // The rectangle, size and quad texts do the same.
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
    // Each arg call fills the lowest marker still left, so the order of the calls must follow the
    // order of the corners.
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
    // A tiny skew such as 0.001 still takes this longer form, although it prints as 0.00; the form
    // itself tells that the entry is not exactly zero.
    return QStringLiteral("matrix(dx: %1, dy: %2, m11: %3, m22: %4, m12: %5, m21: %6)")
        .arg(fixed2(m.dx), fixed2(m.dy), fixed2(m.m11), fixed2(m.m22), fixed2(m.m12), fixed2(m.m21));
}

} // namespace Debug
} // namespace SX
