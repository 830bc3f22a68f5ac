#pragma once
// Values the style hands out and every widget reads: widget state, per-state colour sets, arrows,
// the colour helpers that derive shades from a base colour, and points to pixels. They keep the
// painters' namespace, where they began, so that callers spell them as before.

#include <QColor>
#include <QMargins>
#include <QSize>
#include <QString>

class QDebug;

namespace WynPainting {

// One bit at a time, never combined; the upper four are the checked states.
enum WidgetState {
    Normal = 1,
    Hover = 2,
    Pressed = 4,
    Disabled = 8,
    Checked = 16,
    CheckedHover = 32,
    CheckedPressed = 64,
    CheckedDisabled = 128,
};

// The eight states in colour-set order.
constexpr WidgetState AllStates[] = {Normal, Hover, Pressed, Disabled,
                                     Checked, CheckedHover, CheckedPressed, CheckedDisabled};

// Colour helpers: "light" decides how strongly shades darken and how transparent disabled looks are.
bool isLightColor(const QColor& color);
QColor disabledColor(const QColor& color, const QColor& background = QColor());
QColor hoverShade(const QColor& color);
QColor pressedShade(const QColor& color);
QColor withAlpha(const QColor& color, qreal alpha);

// Eight colours chosen by widget state: normal, hover, pressed, disabled, then the checked four.
class StateColors {
public:
    // Transparent, with the disabled colour of transparent, for both halves.
    StateColors();
    StateColors(const QColor& n, const QColor& h, const QColor& p, const QColor& d,
                const QColor& cn, const QColor& ch, const QColor& cp, const QColor& cd);
    // Disabled colours derived from n and cn.
    StateColors(const QColor& n, const QColor& h, const QColor& p,
                const QColor& cn, const QColor& ch, const QColor& cp);
    // The checked half repeats the first four.
    StateColors(const QColor& n, const QColor& h, const QColor& p, const QColor& d);
    StateColors(const QColor& n, const QColor& h, const QColor& p);
    StateColors(const QColor& c);
    StateColors(QRgb rgb);
    StateColors(Qt::GlobalColor color);

    // Any value that is not one of the eight states selects the normal colour.
    QColor color(int state) const;
    void setColor(int state, const QColor& color);

    bool operator==(const StateColors& other) const;
    bool operator!=(const StateColors& other) const { return !(*this == other); }

private:
    static int indexOf(int state);
    QColor m_colors[8];
};

// size: the triangle; margins: space around it inside its box; direction: Qt::ArrowType (1 up,
// 2 down, 3 left, 4 right); stroke 0 fills, 1/2/3 outline with pen width 1/1.5/2.
struct ArrowParams {
    QSize size;
    QMargins margins;
    int direction = Qt::DownArrow;
    int stroke = 0;

    // Absent when size plus margins is empty.
    bool isNull() const;
    bool operator==(const ArrowParams& other) const;
    bool operator!=(const ArrowParams& other) const { return !(*this == other); }
};

QString widgetStateText(int state);
bool isCheckedState(int state);

int pointsToPixels(qreal points);
qreal pixelsToPoints(int pixels);

} // namespace WynPainting

QDebug operator<<(QDebug debug, WynPainting::WidgetState state);
