/*
 * Supplies the plain values widgets are painted from: a set of eight colours picked by widget
 * state, arrow geometry, and conversions between points and pixels. The shorter StateColors
 * constructors delegate to longer ones until the eight-colour one fills the array, deriving on the
 * way what the caller left out. Hover, pressed and disabled shades start from isLightColor(), so a
 * change to its threshold shifts those looks together.
 */
#include "wynstylevalues.h"

#include <QDebug>

#include <cmath>

namespace WynPainting {

// ---- colours ----

bool isLightColor(const QColor& color)
{
    // An unset or fully transparent colour counts as light, so disabledColor() without a
    // background gives alpha 0.9.
    if (!color.isValid() || color == QColor(Qt::transparent))
        return true;
    const QRgb rgb = color.rgb();
    // The weights add up to 32, which the shift divides out: yellow gives 27 * 255 >> 5 = 215 and
    // is light, pure green gives 127 and is dark.
    return ((11 * qRed(rgb) + 16 * qGreen(rgb) + 5 * qBlue(rgb)) >> 5) > 192;
}

QColor disabledColor(const QColor& color, const QColor& background)
{
    QColor result(color);
    result.setAlphaF(isLightColor(background) ? 0.9 : 0.5);
    return result;
}

QColor hoverShade(const QColor& color)
{
    return color.darker(isLightColor(color) ? 110 : 130);
}

QColor pressedShade(const QColor& color)
{
    return color.darker(isLightColor(color) ? 120 : 150);
}

QColor withAlpha(const QColor& color, qreal alpha)
{
    QColor result(color);
    result.setAlphaF(alpha);
    return result;
}

// ---- StateColors ----

StateColors::StateColors()
    : StateColors(QColor(Qt::transparent))
{
}

StateColors::StateColors(const QColor& n, const QColor& h, const QColor& p, const QColor& d,
                         const QColor& cn, const QColor& ch, const QColor& cp, const QColor& cd)
    : m_colors{n, h, p, d, cn, ch, cp, cd}
{
}

StateColors::StateColors(const QColor& n, const QColor& h, const QColor& p,
                         const QColor& cn, const QColor& ch, const QColor& cp)
    : StateColors(n, h, p, disabledColor(n), cn, ch, cp, disabledColor(cn))
{
}

StateColors::StateColors(const QColor& n, const QColor& h, const QColor& p, const QColor& d)
    : StateColors(n, h, p, d, n, h, p, d)
{
}

StateColors::StateColors(const QColor& n, const QColor& h, const QColor& p)
    : StateColors(n, h, p, disabledColor(n))
{
}

StateColors::StateColors(const QColor& c)
    : StateColors(c, c, c, disabledColor(c))
{
}

StateColors::StateColors(QRgb rgb)
    : StateColors(QColor(rgb))
{
}

StateColors::StateColors(Qt::GlobalColor color)
    : StateColors(QColor(color))
{
}

int StateColors::indexOf(int state)
{
    switch (state) {
    case Hover: return 1;
    case Pressed: return 2;
    case Disabled: return 3;
    case Checked: return 4;
    case CheckedHover: return 5;
    case CheckedPressed: return 6;
    case CheckedDisabled: return 7;
    // Normal lands here together with every value that is not a single state: 18, Hover and
    // Checked combined, selects the normal colour, and setColor() with it overwrites that colour.
    default: return 0;
    }
}

QColor StateColors::color(int state) const
{
    return m_colors[indexOf(state)];
}

void StateColors::setColor(int state, const QColor& color)
{
    m_colors[indexOf(state)] = color;
}

bool StateColors::operator==(const StateColors& other) const
{
    for (int i = 0; i < 8; ++i)
        if (m_colors[i] != other.m_colors[i])
            return false;
    return true;
}

// ---- ArrowParams ----

bool ArrowParams::isNull() const
{
    // A default arrow is null because QSize() is -1 by -1; margins of 1 on every side would grow
    // it to 1 by 1, and it would count as present.
    return size.grownBy(margins).isEmpty();
}

bool ArrowParams::operator==(const ArrowParams& other) const
{
    return size == other.size && margins == other.margins && direction == other.direction
        && stroke == other.stroke;
}

// ---- states ----

QString widgetStateText(int state)
{
    const char* name = "Normal";
    switch (state) {
    case Hover: name = "Hover"; break;
    case Pressed: name = "Pressed"; break;
    case Disabled: name = "Disabled"; break;
    case Checked: name = "Checked"; break;
    case CheckedHover: name = "CheckedHover"; break;
    case CheckedPressed: name = "CheckedPressed"; break;
    case CheckedDisabled: name = "CheckedDisabled"; break;
    default: break;
    }
    return QStringLiteral("WidgetState(%1)").arg(QLatin1String(name));
}

bool isCheckedState(int state)
{
    // Relies on the order of the bits: Disabled, 8, is the highest unchecked state and Checked,
    // 16, the lowest checked one.
    return state > 15;
}

// ---- units ----

int pointsToPixels(qreal points)
{
    // std::round rounds halves away from zero.
    return int(std::round(points / 0.75));
}

qreal pixelsToPoints(int pixels)
{
    // Not an exact inverse of pointsToPixels(): 10 points become 13 pixels, which come back as
    // 9.75 points.
    return pixels * 0.75;
}

} // namespace WynPainting

QDebug operator<<(QDebug debug, WynPainting::WidgetState state)
{
    // Restores the caller's quoting and spacing on return, so noquote() affects this one value
    // only.
    QDebugStateSaver saver(debug);
    debug.noquote() << WynPainting::widgetStateText(state);
    return debug;
}
