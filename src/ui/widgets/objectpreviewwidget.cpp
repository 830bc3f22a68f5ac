/*
 * Paints a sample of one object kind from the style values its setters store, layered over a
 * checkerboard that can fade in and out. A style setter that really changes a value drops the
 * cached drawing and asks for a repaint; paintEvent rebuilds whichever pixmap is null and then
 * composites the two. A new type or opacity also starts a zero-length timer, whose handler picks
 * the direction of the fade. Fade steps arrive through the checkersOpacity property and leave both
 * cached pixmaps alone.
 */
#include "ui/widgets/objectpreviewwidget.h"

#include "sx/sxobjecttypes.h"

#include <wyndesktopapp/animators/wynpropertyanimator.h>
#include <wyndesktopapp/animators/wynstylelookup.h>
#include <wyndesktopapp/painting/wynpainting.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QRadialGradient>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

namespace T = SX::ObjectTypes;

// The eraser tool's bit: no object carries it, the panel sets it for the preview.
constexpr quint64 EraserType = 0x40000000;

// A key into the theme, like the two colour numbers below, not a size in pixels.
constexpr int HeightMetric = 1013;
constexpr int CheckerLightColor = 1002;
constexpr int EraserColor = 1006;
constexpr int MarkupFontSize = 5;
constexpr int Square = 5;
// Width of the strip along each edge in which the checkerboard fades out, in logical pixels.
constexpr int Band = 30;

// Has to match the Q_PROPERTY name in the header; the same key registers, starts and queries the
// fade.
const QByteArray CheckersOpacityName("checkersOpacity");

// At 96 pixels and 72 points to the inch, 3 points become 4 pixels.
double pointsToPixels(double points)
{
    return points * 96.0 / 72.0;
}

// Sized in device pixels but painted in logical ones: a 100 x 60 area at ratio 1.5 gets 150 x 90
// pixels. The transparent fill is needed because a new pixmap's content is undefined.
QPixmap emptyPixmap(const QRect& r, qreal dpr)
{
    QPixmap pixmap(r.size() * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// The shaft covers the middle half of r and the head scales with the pen. With r from 0 to 200 and
// a pen of 2, the shaft runs from 50 to 150, the tip lies at 154 and the head's base at 130, 12
// above and below the shaft.
void drawArrowOrLine(QPainter& p, const QRect& r, const QPen& pen, bool arrow)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(pen);
    const double y = r.center().y() + 0.5;
    const double x1 = r.x() + r.width() / 4;
    const double x2 = r.x() + r.width() - r.width() / 4;
    p.drawLine(QPointF(x1, y), QPointF(x2, y));
    if (!arrow)
        return;
    const double w = pen.widthF();
    const QPointF tip(x2 + 2 * w, y);
    const QPointF head[3] = {tip, QPointF(tip.x() - 12 * w, y - 6 * w), QPointF(tip.x() - 12 * w, y + 6 * w)};
    // The head is filled with the pen's own brush and gets no outline, which would make it larger
    // than computed.
    p.setPen(Qt::NoPen);
    p.setBrush(pen.brush());
    p.drawPolygon(head, 3);
}

// The sample text, elided to the area, centred in it; returns the text's bounding rectangle.
QRectF drawSampleText(QPainter& p, const QRect& area, const QString& text, const QFont& font, const QColor& color)
{
    p.setPen(color);
    p.setFont(font);
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, area.width());
    QRectF bounds;
    p.drawText(QRectF(area), Qt::AlignCenter, shown, &bounds);
    return bounds;
}

// Runs clockwise from the top left: corners of radius 3 (arcs in 6 x 6 boxes, swept by -90
// degrees) and a tail on the bottom edge between 12 and 6 from the left. The tail reaches 7 below
// q, so the caller needs that room under the rectangle.
QPainterPath stickyNotePath(const QRectF& q)
{
    QPainterPath path;
    path.moveTo(q.topLeft() + QPointF(3, 0));
    path.lineTo(q.topRight() + QPointF(-3, 0));
    path.arcTo(QRectF(q.topRight() + QPointF(-6, 0), QSizeF(6, 6)), 90, -90);
    path.lineTo(q.bottomRight() + QPointF(0, -3));
    path.arcTo(QRectF(q.bottomRight() + QPointF(-6, -6), QSizeF(6, 6)), 0, -90);
    path.lineTo(q.bottomLeft() + QPointF(12, 0));
    path.lineTo(q.bottomLeft() + QPointF(6, 7));
    path.lineTo(q.bottomLeft() + QPointF(6, 0));
    path.lineTo(q.bottomLeft() + QPointF(3, 0));
    path.arcTo(QRectF(q.bottomLeft() + QPointF(0, -6), QSizeF(6, 6)), 270, -90);
    path.lineTo(q.topLeft() + QPointF(0, 3));
    path.arcTo(QRectF(q.topLeft(), QSizeF(6, 6)), 180, -90);
    path.closeSubpath();
    return path;
}


// A hexagon across the square in the middle of r.
QPainterPath polygonPath(const QRect& r)
{
    // For an area of 200 x 60 the side is 49, and the upper and lower corners lie 10 and 39 from
    // the left.
    const int side = std::min(r.width(), r.height()) - 11;
    QRect s(0, 0, side, side);
    s.moveCenter(r.center());
    const double cy = s.center().y();
    QPainterPath path;
    path.moveTo(s.left(), cy);
    path.lineTo(s.left() + qRound(0.2 * side), s.top());
    path.lineTo(s.left() + qRound(0.8 * side), s.top());
    path.lineTo(s.right(), cy);
    path.lineTo(s.left() + qRound(0.8 * side), s.bottom());
    path.lineTo(s.left() + qRound(0.2 * side), s.bottom());
    path.closeSubpath();
    return path;
}

// A zigzag of three strokes in the middle of r.
QPainterPath polylinePath(const QRect& r)
{
    // The width comes from r's height, so a wider strip does not stretch the zigzag. A height of
    // 60 gives a box of 60 x 18 with the inner points at 20 and 40.
    QRect a(0, 0, r.height(), qRound(0.3 * r.height()));
    a.moveCenter(r.center());
    const int w = a.width();
    QPainterPath path;
    path.moveTo(a.left(), a.bottom());
    path.lineTo(a.left() + qRound(0.33 * w), a.top());
    path.lineTo(a.left() + qRound(0.66 * w), a.bottom());
    path.lineTo(a.right(), a.top());
    return path;
}

// A band with rounded ends, as a marker draws it.
QPainterPath areaHighlightPath(const QRect& r)
{
    const int s = std::min(r.width(), r.height()) / 4;
    const QRectF a = QRectF(r.adjusted(s, s, -s, -s));
    QPainterPath path;
    path.moveTo(a.topLeft());
    path.lineTo(a.topRight());
    // Control points 10 outside the edge push the curve out by at most 7.5, since a cubic reaches
    // three quarters of that distance.
    path.cubicTo(a.topRight() + QPointF(10, 5), a.bottomRight() + QPointF(10, -5), a.bottomRight());
    path.lineTo(a.bottomLeft());
    path.cubicTo(a.bottomLeft() + QPointF(-10, -5), a.topLeft() + QPointF(-10, 5), a.topLeft());
    path.closeSubpath();
    return path;
}

// One stroke of a pen across r.
QPainterPath inkPath(const QRect& r)
{
    const QRectF a = QRectF(r.adjusted(10, 10, -10, -10));
    const double w = a.width(), h = a.height();
    // Built from the origin and moved into place at the end; the control points at the top and the
    // bottom give the S shape.
    QPainterPath path(QPointF(0, h / 2));
    path.cubicTo(QPointF(0.4 * w, 0), QPointF(0.6 * w, h), QPointF(w, h / 2));
    path.translate(a.topLeft());
    return path;
}
} // namespace

// Holds the style values and the two cached pixmaps. A null pixmap means "build it at the next
// paint", so code that changes something the drawing depends on has to drop it.
class ObjectPreviewWidget::Private {
public:
    void drop() { drawing = QPixmap(); }
    // Stores a changed value and drops the drawing; false when nothing changed.
    template <class T>
    bool change(T& field, const T& value)
    {
        if (field == value)
            return false;
        field = value;
        drop();
        return true;
    }
    QPixmap makeCheckers(const QRect& r, qreal dpr) const;
    QPixmap makeDrawing(const QRect& r, qreal dpr) const;
    void drawObject(QPainter& p, const QRect& r) const;
    // The sample text of a text markup, marked as its type marks it.
    void drawMarkup(QPainter& p, const QRect& r, quint64 type) const;
    // The fill is a parameter so that open paths, the polyline and the ink stroke, can be drawn
    // without the object's brush.
    void drawPath(QPainter& p, const QPainterPath& path, const QBrush& fill) const;

    quint64 objectType = 0;
    QColor textColor;
    QFont font;
    // Already in pixels: setPen converts the width before storing it.
    QPen pen;
    QBrush brush;
    // Not part of the cached drawing; paintEvent applies it to the finished pixmap.
    double opacity = 1.0;
    double eraserDiameter = 0;
    QString sampleText;
    QFont markupFont;
    // Depends on the size but on no style value, so only a resize drops it.
    QPixmap checkers;
    QPixmap drawing;
    QColor checkerLight;
    QColor checkerDark;
    QPen eraserPen;
    QTimer checkersTimer;
    WynPropertyAnimator* animator = nullptr;
    double checkersOpacity = 0;
};

// Fills the light colour, lays dark squares over it, then covers the edges with gradients back to
// the light colour so that the board has no hard border.
QPixmap ObjectPreviewWidget::Private::makeCheckers(const QRect& r, qreal dpr) const
{
    QPixmap pixmap = emptyPixmap(r, dpr);
    QPainter p(&pixmap);
    // Lets the code below use widget coordinates although the pixmap starts at 0, 0.
    p.translate(-r.topLeft());
    p.fillRect(r, checkerLight);
    // The extra column and row cover the remainder of the division: a width of 203 gives 41
    // columns, 205 pixels, and the pixmap clips the surplus.
    const int columns = r.width() / Square + 1;
    const int rows = r.height() / Square + 1;
    for (int k = 0; k < rows; ++k) {
        // Odd rows start one square further right, which produces the checker pattern.
        for (int x = Square * (k % 2); x < Square * columns; x += 2 * Square)
            p.fillRect(QRect(r.x() + x, r.y() + Square * k, Square, Square), checkerDark);
    }

    const int l = r.left(), t = r.top(), w = r.width(), h = r.height();
    // One past the last pixel, unlike QRect::right() and bottom(), so that subtracting Band gives
    // an exact strip.
    const int right = l + w, bottom = t + h;
    QColor clear = checkerLight;
    clear.setAlpha(0);
    auto band = [&](const QRect& area, const QPointF& from, const QPointF& to) {
        QLinearGradient gradient(from, to);
        gradient.setColorAt(0, checkerLight);
        gradient.setColorAt(1, clear);
        p.fillRect(area, gradient);
    };
    // The straight strips leave out the corner squares, where two linear gradients would overlap;
    // the radial ones below fill those.
    band(QRect(l + Band, t, w - 2 * Band, Band), QPointF(0, t), QPointF(0, t + Band));
    band(QRect(l + Band, bottom - Band, w - 2 * Band, Band), QPointF(0, bottom), QPointF(0, bottom - Band));
    band(QRect(l, t + Band, Band, h - 2 * Band), QPointF(l, 0), QPointF(l + Band, 0));
    band(QRect(right - Band, t + Band, Band, h - 2 * Band), QPointF(right, 0), QPointF(right - Band, 0));
    auto corner = [&](const QRect& area, const QPointF& inner) {
        // Centred on the corner square's inner corner: clear there, fully light from a distance of
        // 29 on. The gradient continues its last colour beyond the radius, so the outermost pixels
        // are solid.
        QRadialGradient gradient(inner, Band - 1);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(1, checkerLight);
        p.fillRect(area, gradient);
    };
    corner(QRect(l, t, Band, Band), QPointF(l + Band, t + Band));
    corner(QRect(right - Band, t, Band, Band), QPointF(right - Band, t + Band));
    corner(QRect(l, bottom - Band, Band, Band), QPointF(l + Band, bottom - Band));
    corner(QRect(right - Band, bottom - Band, Band, Band), QPointF(right - Band, bottom - Band));
    return pixmap;
}

QPixmap ObjectPreviewWidget::Private::makeDrawing(const QRect& r, qreal dpr) const
{
    QPixmap pixmap = emptyPixmap(r, dpr);
    QPainter p(&pixmap);
    p.translate(-r.topLeft());
    drawObject(p, r);
    return pixmap;
}

void ObjectPreviewWidget::Private::drawPath(QPainter& p, const QPainterPath& path, const QBrush& fill) const
{
    p.setPen(pen);
    p.setBrush(fill);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPath(path);
}

void ObjectPreviewWidget::Private::drawMarkup(QPainter& p, const QRect& r, quint64 type) const
{
    // The marks below are placed by the rectangle the text really took, so they follow its
    // centring and eliding.
    const QRectF b = drawSampleText(p, r.adjusted(3, 3, -3, -3), sampleText, markupFont, textColor);
    const QFontMetricsF fm(markupFont);
    if (type == T::AnnotHighlight) {
        // Painted over the text, which shows through at half opacity. The opacity stays set on p,
        // so anything drawn later would be faded too.
        p.setOpacity(0.5);
        p.fillRect(b.adjusted(-1, -1, 1, 1), brush);
    } else if (type == T::AnnotStrikeout) {
        const double y = b.y() + fm.ascent() - fm.xHeight();
        p.setPen(pen);
        p.drawLine(QPointF(b.left(), y), QPointF(b.right(), y));
    } else if (type == T::AnnotUnderline) {
        // Two pixels below the baseline: with the text's top at 10 and an ascent of 15, the line
        // lies at 27.
        const double y = b.y() + fm.ascent() + 2;
        p.setPen(pen);
        p.drawLine(QPointF(b.left(), y), QPointF(b.right(), y));
    } else {
        const double y = b.y() + fm.ascent() + 2;
        p.save();
        // A pixmap brush tiles from the painter's origin, so the origin moves to the wave's top
        // edge; otherwise the tile would start at an arbitrary height and the wave would be cut.
        p.translate(0, y);
        const QPixmap wave = ObjectPreviewWidget::wavePixmap(1.0, pen);
        p.fillRect(QRectF(b.x(), 0, b.width(), wave.height()), QBrush(wave));
        p.restore();
    }
}

// Compares the whole value instead of testing bits, so a type that equals none of the listed ones
// leaves the pixmap transparent. Expects a fresh painter, because the branches change its state
// without restoring it.
void ObjectPreviewWidget::Private::drawObject(QPainter& p, const QRect& r) const
{
    const quint64 type = objectType;
    const bool hasPen = pen.style() != Qt::NoPen;
    if (type == T::AnnotLine || type == T::ContentLine || type == T::AnnotArrow || type == T::ContentArrow) {
        if (hasPen)
            drawArrowOrLine(p, r, pen, type == T::AnnotArrow || type == T::ContentArrow);
    } else if (type == T::AnnotSquare || type == T::ContentRect) {
        p.setPen(pen);
        p.setBrush(brush);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel puts the outline on pixel centres, so that a line one pixel wide stays
        // sharp under antialiasing.
        p.drawRect(QRectF(r).adjusted(11.5, 11.5, -11.5, -11.5));
    } else if (type == T::AnnotCircle || type == T::ContentCircle) {
        const QRect inner = r.adjusted(11, 11, -11, -11);
        // The shorter side makes the ellipse a circle: an area of 200 x 60 leaves 178 x 38 inside,
        // hence a side of 38.
        const int side = std::min(inner.width(), inner.height());
        p.setPen(pen);
        p.setBrush(brush);
        p.setRenderHint(QPainter::Antialiasing);
        p.drawEllipse(WynPainting::alignedRect(Qt::AlignCenter, inner, QSize(side, side), true));
    } else if (type == T::AnnotPolygon) {
        drawPath(p, polygonPath(r), brush);
    } else if (type == T::AnnotPolyline) {
        drawPath(p, polylinePath(r), Qt::NoBrush);
    } else if (type == T::AnnotFreeText || type == T::ContentText) {
        if (hasPen || brush.style() != Qt::NoBrush) {
            p.setPen(pen);
            p.setBrush(brush);
            WynPainting::drawRect(&p, r, false);
        }
        // Keeps the text off the border: a pen of 2 gives a margin of 5, no pen gives 3.
        const int m = 3 + (hasPen ? pen.width() : 0);
        drawSampleText(p, r.adjusted(m, m, -m, -m), sampleText, font, textColor);
    } else if (type == T::AnnotNote) {
        const QRectF q = WynPainting::alignedRect(Qt::AlignCenter, r, QSize(28, 20), true);
        p.setRenderHint(QPainter::Antialiasing);
        // The outline and the text lines are black whatever the object's pen; only the brush comes
        // from the object.
        p.setPen(Qt::black);
        p.setBrush(brush);
        p.drawPath(stickyNotePath(q));
        const double x = q.left() + 5;
        p.drawLine(QPointF(x, q.top() + 6), QPointF(q.right() - 5, q.top() + 6));
        p.drawLine(QPointF(x, q.top() + 10), QPointF(q.right() - 5, q.top() + 10));
        p.drawLine(QPointF(x, q.top() + 14), QPointF(q.right() - 10, q.top() + 14));
    } else if (type == T::AnnotAreaHighlight) {
        p.setPen(Qt::NoPen);
        p.setBrush(brush);
        // Multiplies with the object's opacity in paintEvent: an object at 0.5 ends up at 0.25.
        p.setOpacity(0.5);
        p.drawPath(areaHighlightPath(r));
    } else if (type == T::AnnotHighlight || type == T::AnnotUnderline || type == T::AnnotStrikeout ||
               type == T::AnnotSquiggly) {
        drawMarkup(p, r, type);
    } else if (type == T::AnnotInk) {
        drawPath(p, inkPath(r), Qt::NoBrush);
    } else if (type == EraserType) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(eraserPen);
        p.setBrush(Qt::NoBrush);
        // Shown at its real size and with the theme's pen: 12 points were stored as 16 pixels,
        // giving a radius of 8.
        const double radius = eraserDiameter / 2;
        p.drawEllipse(QRectF(r).center(), radius, radius);
    }
}

ObjectPreviewWidget::ObjectPreviewWidget(QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Private>())
{
    const WynStyle& style = WynStyleLookup::theme();
    setObjectName(QStringLiteral("ObjectPreviewWidget"));
    setFixedHeight(style.metric(HeightMetric));
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);

    d->animator = new WynPropertyAnimator(this);
    WynAnimationParams params;
    params.forwardEasing = QEasingCurve::OutCirc;
    params.forwardDuration = 400;
    params.backwardEasing = QEasingCurve::InCirc;
    params.backwardDuration = 400;
    params.startValue = 0.0;
    params.endValue = 1.0;
    d->animator->setAnimation(this, CheckersOpacityName, params);

    d->checkersTimer.setSingleShot(true);
    // Fires once control returns to the event loop, so a type and an opacity set one after the
    // other lead to a single decision that sees both new values.
    d->checkersTimer.setInterval(0);
    connect(&d->checkersTimer, &QTimer::timeout, this, [this] {
        // An area highlight is drawn half transparent in any case, so it gets the checkerboard
        // even at full opacity.
        d->animator->animate(CheckersOpacityName, d->objectType == T::AnnotAreaHighlight || d->opacity < 1);
    });

    d->markupFont = style.font(WynStyle::Regular, MarkupFontSize, false);
    d->checkerLight = style.color(CheckerLightColor);
    d->checkerDark = d->checkerLight.darker(130);
    d->eraserPen = QPen(QBrush(style.color(EraserColor)), 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    translateUi();
}

// Defined here because unique_ptr needs the complete Private to delete it.
ObjectPreviewWidget::~ObjectPreviewWidget() = default;

void ObjectPreviewWidget::setObjectType(quint64 objectType)
{
    if (!d->change(d->objectType, objectType))
        return;
    update();
    d->checkersTimer.start();
}

// Hides QWidget::setFont: the font is kept for the text sample and the widget's own font does not
// change.
void ObjectPreviewWidget::setFont(const QFont& font)
{
    if (d->change(d->font, font))
        update();
}

void ObjectPreviewWidget::setTextColor(const QColor& color)
{
    if (d->change(d->textColor, color))
        update();
}

void ObjectPreviewWidget::setBrush(const QBrush& brush)
{
    if (d->change(d->brush, brush))
        update();
}

// Converts before comparing, because the stored pen is in pixels. Passing the result of pen() back
// in would scale it again: 3 points are stored as 4 pixels, which would then become 5.33.
void ObjectPreviewWidget::setPen(const QPen& pen)
{
    QPen converted = pen;
    converted.setWidthF(pointsToPixels(pen.widthF()));
    if (d->change(d->pen, converted))
        update();
}

void ObjectPreviewWidget::setOpacity(double opacity)
{
    if (!d->change(d->opacity, opacity))
        return;
    update();
    d->checkersTimer.start();
}

void ObjectPreviewWidget::setEraserDiameter(int diameter)
{
    if (d->change(d->eraserDiameter, pointsToPixels(diameter)))
        update();
}

double ObjectPreviewWidget::checkersOpacity() const
{
    return d->checkersOpacity;
}

// Runs for each fade step, so it only schedules a repaint and keeps both pixmaps.
void ObjectPreviewWidget::setCheckersOpacity(double opacity)
{
    if (opacity == d->checkersOpacity)
        return;
    d->checkersOpacity = opacity;
    update();
}

void ObjectPreviewWidget::translateUi()
{
    d->sampleText = QCoreApplication::translate("MainWindow_LeftSideBar", "Sample text");
}

quint64 ObjectPreviewWidget::objectType() const
{
    return d->objectType;
}

QPen ObjectPreviewWidget::pen() const
{
    return d->pen;
}

double ObjectPreviewWidget::opacity() const
{
    return d->opacity;
}

double ObjectPreviewWidget::eraserDiameter() const
{
    return d->eraserDiameter;
}

bool ObjectPreviewWidget::checkersWanted() const
{
    return d->animator->isForward(CheckersOpacityName);
}

// Returns a tile about 100 pixels wide that holds repeated waves, for use as a brush. Tiles are
// shared through QPixmapCache, so a cache hit skips the drawing.
QPixmap ObjectPreviewWidget::wavePixmap(double height, const QPen& pen)
{
    const double h = std::max(height, 1.0);
    // Uses the clamped height, so heights of 0.3 and 1 share one tile.
    const QString key = QStringLiteral("MyWaveUnderline-%1-%2-%3")
                            .arg(pen.color().name(), QString::number(h, 'f', 6), QString::number(pen.widthF(), 'f', 6));
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;

    // q is half a wavelength. For h = 1 it is raised from 1.618 to 2, the amplitude is 1 and the
    // width 25 waves of 4, so the tile measures 100 x 2. The amplitude is rounded down to half
    // steps to make twice its value a whole pixel height: 1.6 gives 1.5 and a height of 3.
    const double q = std::max(h * 1.61803399, 2.0);
    double amplitude = std::floor(2 * h) / 2;
    const double width = std::floor(std::ceil(100 / (2 * q)) * 2 * q);
    QPainterPath path(QPointF(0, 0));
    double x = 0;
    double sign = -1;
    while (x < width) {
        x += q;
        // One arch per half wave, alternately above and below the axis. A quadratic curve reaches
        // only half way to its control point, so the peaks lie at amplitude / 2.
        path.quadTo(QPointF(x - q / 2, sign * amplitude), QPointF(x, 0));
        sign = -sign;
    }

    pixmap = QPixmap(int(width), int(std::floor(2 * amplitude)));
    pixmap.fill(Qt::transparent);
    QPen wavePen = pen;
    // Square caps carry the stroke past both ends, so that neighbouring tiles join without a gap.
    wavePen.setCapStyle(Qt::SquareCap);
    // With this limit the peak plus half the stroke comes to 0.9 of the amplitude, which still
    // fits the tile.
    if (wavePen.widthF() > 0.8 * amplitude)
        wavePen.setWidthF(0.8 * amplitude);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(wavePen);
    p.translate(0, amplitude);
    p.drawPath(path);
    // Painting has to end before the pixmap is shared with the cache and the caller.
    p.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void ObjectPreviewWidget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    const QRect r = contentsRect();
    const qreal dpr = devicePixelRatioF();
    if (d->checkers.isNull())
        d->checkers = d->makeCheckers(r, dpr);
    if (d->drawing.isNull())
        d->drawing = d->makeDrawing(r, dpr);
    QPainter p(this);
    if (d->checkersOpacity > 0) {
        p.setOpacity(d->checkersOpacity);
        p.drawPixmap(r.topLeft(), d->checkers);
    }
    // Applied to the finished drawing, so outline and fill fade as one layer and do not show
    // through each other.
    p.setOpacity(d->opacity);
    p.drawPixmap(r.topLeft(), d->drawing);
}

void ObjectPreviewWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Both pixmaps were built for the old contents rectangle.
    d->checkers = QPixmap();
    d->drop();
}
