#pragma once
// Helpers of the look tests: colour shades computed independently of the code under test, a state
// colour set as comparable names, and an area check for screen grabs.

#include <wyndesktopapp/painting/wynpainting.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QStringList>

namespace LookTest {

inline bool isLight(const QColor& c)
{
    return !c.isValid() || c == QColor(Qt::transparent) || ((11 * c.red() + 16 * c.green() + 5 * c.blue()) >> 5) > 192;
}
// Hover and pressed shades, and the disabled colour over no background.
inline QColor H(const QColor& c) { return c.darker(isLight(c) ? 110 : 130); }
inline QColor P(const QColor& c) { return c.darker(isLight(c) ? 120 : 150); }
inline QColor D(const QColor& c)
{
    QColor d(c);
    d.setAlphaF(0.9);
    return d;
}

// A colour as comparable text, alpha included; "invalid" for an invalid one.
inline QString name(const QColor& c)
{
    return c.isValid() ? c.name(QColor::HexArgb) : QStringLiteral("invalid");
}

// The eight colours in set order.
inline QStringList names(const WynPainting::StateColors& set)
{
    QStringList out;
    for (auto state : WynPainting::AllStates)
        out << name(set.color(state));
    return out;
}

inline WynPainting::StateColors eight(const QColor& n, const QColor& h, const QColor& p, const QColor& d,
                                      const QColor& cn, const QColor& ch, const QColor& cp, const QColor& cd)
{
    return WynPainting::StateColors(n, h, p, d, cn, ch, cp, cd);
}

// True when some pixel of the area is not the colour.
inline bool differsFrom(const QImage& image, const QRect& area, QRgb colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != colour)
                return true;
    return false;
}

} // namespace LookTest
