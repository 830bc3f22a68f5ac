/*
 * Stateless drawing helpers: they turn style options into states and draw lines, frames, arrows,
 * text and pixmaps. Sharp lines run through drawLine, which takes its shift from halfPixelOffset
 * and the device ratio; drawArrow places itself with alignedRect, and drawArrowLine builds on
 * both. Functions that are given a painter put back the settings they change, so calls can follow
 * one another in any order. The functions that create pixmaps size them in device pixels and then
 * set the ratio, so that painting goes on in logical coordinates.
 */
#include "wynpainting.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLine>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <climits>
#include <cmath>

// Exported by Qt Widgets; the same blur its graphics effects use.
void qt_blurImage(QPainter* p, QImage& blurImage, qreal radius, bool quality, bool alphaOnly, int transposed = 0);

namespace WynPainting {

// ---- states ----

WidgetState widgetState(const QStyleOption& option)
{
    // The tests run in order of precedence: a disabled item that is also selected gives Disabled,
    // and a checked one under the mouse gives Pressed. State_Sunken plays no part here.
    if (!(option.state & QStyle::State_Enabled))
        return Disabled;
    if (option.state & (QStyle::State_Selected | QStyle::State_On))
        return Pressed;
    if (option.state & QStyle::State_MouseOver)
        return Hover;
    return Normal;
}

// ---- lines and shapes ----

namespace {

qreal painterRatio(QPainter* painter)
{
    // A painter that is not active has no device and counts as ratio 1.
    return painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
}

bool hasFraction(qreal ratio)
{
    // At 1.5 the floor is 1, so the result is true; at 2.0 both sides agree and it is false.
    return !qFuzzyCompare(ratio, std::floor(ratio));
}

} // namespace

void drawLine(QPainter* painter, qreal x1, qreal y1, qreal x2, qreal y2)
{
    const qreal ratio = painterRatio(painter);
    const qreal o = halfPixelOffset(ratio);
    const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
    // At 1.5 a pen one unit wide covers one and a half device pixels, which only antialiasing can
    // show; at 1 or 2 plain drawing keeps the line sharp.
    painter->setRenderHint(QPainter::Antialiasing, hasFraction(ratio));
    painter->drawLine(QPointF(x1 + o, y1 + o), QPointF(x2 + o, y2 + o));
    painter->setRenderHint(QPainter::Antialiasing, antialiased);
}

void drawLineBetween(QPainter* painter, const QPoint& p1, const QPoint& p2)
{
    drawLine(painter, p1.x(), p1.y(), p2.x(), p2.y());
}

void drawRect(QPainter* painter, const QRect& rect, bool outside)
{
    if (!rect.isValid())
        return;
    // The fill goes first because the inside bands lie over its edge.
    if (painter->brush().style() != Qt::NoBrush)
        painter->fillRect(rect, painter->brush());
    const QPen pen = painter->pen();
    if (pen.style() == Qt::NoPen)
        return;
    const int w = pen.width();
    const QColor color = pen.color();
    const int x = rect.x(), y = rect.y(), width = rect.width(), height = rect.height();
    if (!outside) {
        const int bottom = y + height, right = x + width;
        // For a 10 x 6 rectangle at 0,0 with w = 1, the horizontal bands take rows 0 and 5, and
        // the sides take rows 1 to 4 in columns 0 and 9. The sides leave out the corners so that a
        // translucent colour is not laid down twice there.
        painter->fillRect(QRect(x, y, width, w), color);
        painter->fillRect(QRect(x, bottom - w, width, w), color);
        painter->fillRect(QRect(x, y + w, w, height - 2 * w), color);
        painter->fillRect(QRect(right - w, y + w, w, height - 2 * w), color);
    } else {
        // The same rectangle now gets rows -1 and 6 from column -1 to 10, corners included, and
        // the sides fill rows 0 to 5.
        painter->fillRect(QRect(x - w, y - w, width + 2 * w, w), color);
        painter->fillRect(QRect(x - w, y + height, width + 2 * w, w), color);
        painter->fillRect(QRect(x - w, y, w, height), color);
        painter->fillRect(QRect(x + width, y, w, height), color);
    }
}

void drawRoundedRect(QPainter* painter, const QRect& rect, qreal radius)
{
    if (!rect.isValid())
        return;
    // Without a pen nothing is stroked, so the fill keeps the whole rectangle.
    const qreal p = painter->pen().style() == Qt::NoPen ? 0.0 : painter->pen().widthF();
    const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::Antialiasing, true);
    // A stroke is centred on its path, hence the inset on each side: 100 x 40 with a pen of 2
    // becomes 98 x 38, moved by 1,1.
    painter->drawRoundedRect(QRectF(rect.x() + p / 2, rect.y() + p / 2, rect.width() - p, rect.height() - p),
                             radius, radius, Qt::AbsoluteSize);
    painter->setRenderHint(QPainter::Antialiasing, antialiased);
}

// ---- placement ----

QRect alignedRect(Qt::Alignment alignment, const QRect& outer, const QSize& size, bool clip)
{
    if (size == outer.size())
        return outer;
    // The rectangle starts at the origin and each flag moves one axis, so callers give a
    // horizontal and a vertical flag; an axis without one stays at 0.
    QRect r(QPoint(0, 0), size);
    if (alignment & Qt::AlignLeft)
        r.moveLeft(outer.left());
    // Rounding up puts the odd spare pixel before the item: a width of 5 in 10 leaves 2.5, so the
    // item starts 3 in, with 2 after it.
    if (alignment & Qt::AlignHCenter)
        r.moveLeft(outer.x() + int(std::ceil((outer.width() - size.width()) / 2.0)));
    if (alignment & Qt::AlignRight)
        r.moveRight(outer.right());
    if (alignment & Qt::AlignTop)
        r.moveTop(outer.top());
    if (alignment & Qt::AlignVCenter)
        r.moveTop(outer.y() + int(std::ceil((outer.height() - size.height()) / 2.0)));
    if (alignment & Qt::AlignBottom)
        r.moveBottom(outer.bottom());
    return clip ? r.intersected(outer) : r;
}

QRectF alignedRectF(Qt::Alignment alignment, const QRectF& outer, const QSizeF& size, bool clip)
{
    // The fuzzy comparison lets sizes that differ only by rounding error count as equal.
    if (qFuzzyCompare(size.width(), outer.width()) && qFuzzyCompare(size.height(), outer.height()))
        return outer;
    QRectF r(QPointF(0, 0), size);
    if (alignment & Qt::AlignLeft)
        r.moveLeft(outer.left());
    // Unlike alignedRect, centring keeps fractions: 5 in 10 starts at 2.5.
    if (alignment & Qt::AlignHCenter)
        r.moveLeft(outer.x() + (outer.width() - size.width()) / 2);
    if (alignment & Qt::AlignRight)
        r.moveRight(outer.right());
    if (alignment & Qt::AlignTop)
        r.moveTop(outer.top());
    if (alignment & Qt::AlignVCenter)
        r.moveTop(outer.y() + (outer.height() - size.height()) / 2);
    if (alignment & Qt::AlignBottom)
        r.moveBottom(outer.bottom());
    return clip ? r.intersected(outer) : r;
}

// ---- arrows ----

void drawArrow(QPainter* painter, const QRect& box, const QColor& color, const ArrowParams& arrow)
{
    const QMargins& m = arrow.margins;
    // The margins are centred together with the triangle and then taken off again, so unequal
    // margins shift it away from the middle of the box.
    const QSize boxSize = arrow.size.grownBy(m);
    // Integer placement keeps the triangle's corners on pixel boundaries.
    const QRect area = alignedRect(Qt::AlignCenter, box, boxSize).marginsRemoved(m);
    const int ix1 = area.x(), iy1 = area.y();
    // The far corners lie one past area.right() and area.bottom(): a down arrow of 8 x 4 without
    // margins in a 20 x 20 box at 0,0 runs from 6,8 through the tip at 10,12 to 14,8.
    const int ix2 = ix1 + arrow.size.width(), iy2 = iy1 + arrow.size.height();
    const qreal x1 = ix1, y1 = iy1, x2 = ix2, y2 = iy2;
    const qreal xm = (x1 + x2) / 2, ym = (y1 + y2) / 2;

    // Each path goes from one end of the base through the tip to the other end. The base stays
    // open, so the stroked form is a chevron and only the filled form closes it.
    QPainterPath path;
    QPoint baseFrom, baseTo;
    switch (arrow.direction) {
    case Qt::UpArrow:
        path.moveTo(x1, y2); path.lineTo(xm, y1); path.lineTo(x2, y2);
        baseFrom = QPoint(ix1, iy2); baseTo = QPoint(ix2, iy2);
        break;
    case Qt::DownArrow:
        path.moveTo(x1, y1); path.lineTo(xm, y2); path.lineTo(x2, y1);
        baseFrom = QPoint(ix1, iy1); baseTo = QPoint(ix2, iy1);
        break;
    case Qt::LeftArrow:
        path.moveTo(x2, y1); path.lineTo(x1, ym); path.lineTo(x2, y2);
        baseFrom = QPoint(ix2, iy1); baseTo = QPoint(ix2, iy2);
        break;
    case Qt::RightArrow:
        path.moveTo(x1, y1); path.lineTo(x2, ym); path.lineTo(x1, y2);
        baseFrom = QPoint(ix1, iy1); baseTo = QPoint(ix1, iy2);
        break;
    default:
        // Nothing has been saved yet, so leaving here keeps save and restore in balance.
        return;
    }

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (arrow.stroke == 0) {
        path.closeSubpath();
        painter->fillPath(path, color);
        painter->setPen(QPen(color, 1));
        // The base is drawn again through drawLine, which switches antialiasing off at whole
        // ratios and so gives the triangle a solid edge there.
        drawLineBetween(painter, baseFrom, baseTo);
    } else {
        const qreal width = arrow.stroke == 2 ? 1.5 : arrow.stroke == 3 ? 2.0 : 1.0;
        painter->setPen(QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(path);
    }
    painter->restore();
}

void drawArrowLine(QPainter* painter, const QLine& line, const QColor& color)
{
    painter->save();
    painter->setPen(QPen(color, 1));
    // drawArrow restores the painter, so the pen set above survives each head.
    auto head = [&](const QRect& box, int direction, int w, int h) {
        ArrowParams arrow;
        arrow.size = QSize(w, h);
        arrow.direction = direction;
        drawArrow(painter, box, color, arrow);
    };
    // A diagonal line matches neither test and draws nothing; a single point matches both.
    if (line.y1() == line.y2()) {
        const int y = line.y1();
        const int xmin = qMin(line.x1(), line.x2()), xmax = qMax(line.x1(), line.x2());
        for (int dy = -1; dy <= 1; ++dy)
            drawLine(painter, xmin, y + dy, xmax - 1, y + dy);
        // The far end is exclusive: from 10 to 30 the three lines stop at 29, and the heads fill
        // columns 10 to 14 and 25 to 29, nine rows centred on y.
        head(QRect(xmin, y - 4, 5, 9), Qt::RightArrow, 5, 9);
        head(QRect(xmax - 5, y - 4, 5, 9), Qt::LeftArrow, 5, 9);
    }
    if (line.x1() == line.x2()) {
        const int x = line.x1();
        const int ymin = qMin(line.y1(), line.y2()), ymax = qMax(line.y1(), line.y2());
        for (int dx = -1; dx <= 1; ++dx)
            drawLine(painter, x + dx, ymin, x + dx, ymax - 1);
        head(QRect(x - 4, ymin, 9, 5), Qt::DownArrow, 9, 5);
        head(QRect(x - 4, ymax - 5, 9, 5), Qt::UpArrow, 9, 5);
    }
    painter->restore();
}

// ---- text ----

QFont fitFontToRect(const QFont& font, const QRectF& rect, const QString& text, bool wordWrap, qreal precision)
{
    QFont result(font);
    // The search works in points. A pixel size is converted at 96 dpi, where 16 pixels are 12
    // points.
    qreal s = font.pixelSize() > 0 ? font.pixelSize() * 0.75 : font.pointSizeF();
    if (s <= 0)
        return result;
    // A precision of 0 would halve the step forever.
    precision = qMax(precision, 0.01);
    // In both cases the first step is larger than the precision, so at least one size gets
    // measured.
    qreal d = precision >= s / 2 ? precision * 4 : s / 2;
    qreal measured = s;
    bool fitted = true;
    const int flags = wordWrap ? int(Qt::TextWordWrap) : 0;
    // The step shrinks only after a miss; the guard ends the search after 1000 probes should none
    // come.
    for (int guard = 0; guard < 1000; ++guard) {
        // Stopping also needs a fit, so the search does not end on a size that was just found too
        // big. From 12 with precision 1 and a largest fit of 15, the probes are 12, 18, 12, 15,
        // 18, 15, 16.5 and 15, while the step goes 6, 3, 1.5, 0.75.
        if (d <= precision && fitted)
            break;
        QFont probe(font);
        probe.setPointSizeF(s);
        const QRectF bounds = QFontMetricsF(probe).boundingRect(rect, flags, text);
        measured = s;
        fitted = bounds.width() <= rect.width() && bounds.height() <= rect.height();
        if (fitted) {
            s += d;
        } else {
            s -= d;
            if (d > precision)
                d /= 2;
            // Qt takes only point sizes above 0, so the search ends with the last probed size in
            // measured.
            if (s <= 0)
                break;
        }
    }
    // The result is set in pixels even if the given font was sized in points, and is at least 1.
    result.setPixelSize(qMax(1, pointsToPixels(measured)));
    return result;
}

QStringList elidedLines(const QFont& font, const QSize& size, const QString& text)
{
    QStringList lines;
    const QFontMetricsF metrics(font);
    const qreal spacing = metrics.lineSpacing();
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(size.width());
        line.setPosition(QPointF(0, y));
        // True when no further line would fit below this one. With height 50 and spacing 20 the
        // first line passes (50 < 40 fails) and the second is the last (50 < 60). The first line
        // is returned even if the height is too small for it.
        if (size.height() < y + 2 * spacing) {
            // All the remaining text goes in, not just this line's part, so the ellipsis shows
            // that something was cut; a remainder that fits stays unchanged.
            lines << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, size.width());
            break;
        }
        lines << text.mid(line.textStart(), line.textLength());
        y += spacing;
    }
    layout.endLayout();
    return lines;
}

QPixmap textPixmap(const QString& text, const QColor& color, const QFont& font, qreal devicePixelRatio)
{
    if (text.isEmpty())
        return QPixmap();
    QTextDocument document;
    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(QTextOption::NoWrap);
    document.setDefaultTextOption(option);
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    document.setIndentWidth(0);
    // Both values are filled in by one call, so a "%1" inside text is not replaced. The text is
    // read as HTML, and color.name() leaves out the alpha.
    document.setHtml(QStringLiteral("<span style=\"color:%1;\">%2</span>").arg(color.name(), text));
    document.adjustSize();
    const QSizeF size = document.size();
    QPixmap pixmap(qRound(size.width() * devicePixelRatio), qRound(size.height() * devicePixelRatio));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    document.drawContents(&painter);
    return pixmap;
}

QPixmap grabWidget(QWidget* widget, qreal blurRadius, QWidget::RenderFlags flags)
{
    if (!widget)
        return QPixmap();
    const qreal ratio = widget->devicePixelRatioF();
    QPixmap pixmap(qRound(widget->width() * ratio), qRound(widget->height() * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    widget->render(&pixmap, QPoint(), QRegion(), flags);
    if (blurRadius > 0) {
        // At ratio 1 the image and the painter share device pixels, so the blurred image lands at
        // its full size; the radius therefore counts device pixels.
        pixmap.setDevicePixelRatio(1);
        QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The blur replaces the sharp rendering instead of being laid over it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        qt_blurImage(&painter, image, blurRadius, true, false);
        // The painter has to let go of the pixmap before its ratio is changed.
        painter.end();
        pixmap.setDevicePixelRatio(ratio);
    }
    return pixmap;
}

void colorizeImage(QImage& image, const QColor& color)
{
    // The loop below reads each pixel as one QRgb, so other formats are converted first.
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    const QRgb rgb = color.rgb();
    const int r = qRed(rgb), g = qGreen(rgb), b = qBlue(rgb);
    for (int y = 0; y < image.height(); ++y) {
        // scanLine detaches shared data, so other copies of the image keep their colours.
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = premultiplied ? qUnpremultiply(line[x]) : line[x];
            // The colour's own alpha is ignored. Red on a pixel of alpha 128 gives 255,0,0,128,
            // stored as 128,0,0,128 when premultiplied.
            const QRgb tinted = qRgba(r, g, b, qAlpha(pixel));
            line[x] = premultiplied ? qPremultiply(tinted) : tinted;
        }
    }
}

QPixmap createPixmap(const QSize& size, qreal devicePixelRatio, const QColor& fill)
{
    // Rounding up covers the whole logical size: 15 at ratio 1.5 is 22.5 and becomes 23.
    QPixmap pixmap(int(std::ceil(size.width() * devicePixelRatio)), int(std::ceil(size.height() * devicePixelRatio)));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(fill);
    return pixmap;
}

qreal halfPixelOffset(qreal devicePixelRatio)
{
    // The ratio is rounded to a whole k, and only an even k gives a shift: 1 gives 0, while 1.5
    // and 2 both round to 2 and give 0.5.
    const int k = int(devicePixelRatio + 0.5);
    return ((k + 1) % 2) * 0.5;
}

} // namespace WynPainting
