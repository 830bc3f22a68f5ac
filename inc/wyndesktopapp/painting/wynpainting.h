#pragma once
// Value types and free functions shared by every framework painter: widget state, per-state colour
// sets, arrows, pixel-exact lines and bands, placement, font fitting, text and widget pixmaps, tinting.

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

class QDebug;
class QImage;
class QLine;
class QPainter;
class QStyleOption;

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

WidgetState widgetState(const QStyleOption& option);
QString widgetStateText(int state);
bool isCheckedState(int state);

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

int pointsToPixels(qreal points);
qreal pixelsToPoints(int pixels);
qreal halfPixelOffset(qreal devicePixelRatio);

} // namespace WynPainting

QDebug operator<<(QDebug debug, WynPainting::WidgetState state);
