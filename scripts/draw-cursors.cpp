// Draws the program's own cursor images into src/resources/cursors/. Run by hand after a change:
//   g++ -std=c++17 -fPIC scripts/draw-cursors.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/draw-cursors
//   QT_QPA_PLATFORM=offscreen /tmp/draw-cursors src/resources/cursors
// Every shape is drawn around its hot spot on a 32-pixel grid and scaled for the other sizes, so the
// hot spots in CursorsProvider stay where the shapes point.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

using Shape = std::function<void(QPainter&)>;

// The pen and brush stay set on the painter afterwards, and stickyNote draws its fold with the pen
// left here.
void outlined(QPainter& p, const QPainterPath& path, const QColor& fill = Qt::white)
{
    p.setPen(QPen(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(path);
}

QPainterPath roundRect(qreal x, qreal y, qreal w, qreal h, qreal r)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

// Palm with four fingers and a thumb; short fingers make the closed hand.
void hand(QPainter& p, bool closed)
{
    // The fingers are 3.4 wide and set 3.2 apart, so neighbours overlap by 0.2 and the united path
    // has no gaps. They run from -6.5 to 6.5, flush with the palm. An open finger with a lift of 2
    // spans -9 to 0 and so reaches into the palm, which starts at -2.
    QPainterPath path = roundRect(-6.5, -2, 13, 11, 4);
    const qreal fingerTop = closed ? -5 : -11;
    const qreal xs[] = {-6.5, -3.3, -0.1, 3.1};
    const qreal lift[] = {2, 0, 0.5, 2.5};
    for (int i = 0; i < 4; ++i)
        path = path.united(roundRect(xs[i], fingerTop + (closed ? 0 : lift[i]), 3.4, 9, 1.7));
    QPainterPath thumb;
    if (closed)
        thumb = roundRect(-9, -1, 4, 6, 2);
    else {
        // The thumb is laid out flat and then turned. The rotation applies before the shift, so
        // the far end at (8, 0) lands near (-12.7, -3.7), up and to the left, while the near end
        // stays inside the palm.
        thumb.addRoundedRect(QRectF(-3, -1.7, 8, 3.4), 1.7, 1.7);
        QTransform t;
        t.translate(-7, 2);
        t.rotate(-135);
        thumb = t.map(thumb);
    }
    outlined(p, path.united(thumb).simplified());
}

void crosshair(QPainter& p)
{
    // White goes first at width 3 and black over it at width 1, which leaves a white rim of 1 on
    // both sides. Centred on 0.5, the black line fills whole pixels at size 32. The arms start 3
    // units out, so the hot spot stays open around its single black pixel.
    for (const QColor& colour : {QColor(Qt::white), QColor(Qt::black)}) {
        p.setPen(QPen(colour, colour == Qt::white ? 3 : 1, Qt::SolidLine, Qt::FlatCap));
        for (int sign : {-1, 1}) {
            p.drawLine(QPointF(sign * 3, 0.5), QPointF(sign * 11, 0.5));
            p.drawLine(QPointF(0.5, sign * 3), QPointF(0.5, sign * 11));
        }
    }
    p.fillRect(QRectF(0, 0, 1, 1), Qt::black);
}

// Black on white, no grey: the circular arrow stays crisp without antialiasing.
void rotate(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    QPainterPath arc;
    // Angles run counter-clockwise from the right, so the arc starts at 120 degrees, sweeps 270
    // and ends at 30, where the head sits. Without arcMoveTo a line from the origin would be
    // added.
    arc.arcMoveTo(QRectF(-8, -8, 16, 16), 120);
    arc.arcTo(QRectF(-8, -8, 16, 16), 120, 270);
    QPolygonF head;
    head << QPointF(5.5, -9) << QPointF(10.5, -3) << QPointF(2, -2);
    // The white strokes of both arc and head come before the black ones, so the head's rim cannot
    // cut into the black arc.
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::SquareCap));
    p.drawPath(arc);
    p.setBrush(Qt::white);
    p.setPen(QPen(Qt::white, 2));
    p.drawPolygon(head);
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPolygon(head);
    p.fillRect(QRectF(-1, -1, 3, 3), Qt::white);
    p.fillRect(QRectF(0, 0, 1, 1), Qt::black);
}

QPainterPath arrowPath()
{
    QPainterPath path;
    // The tip lies half a unit inside the corner because selectArrow has its hot spot at (0, 0),
    // where a tip at zero would lose more of its outline to the image edge.
    path.moveTo(0.5, 0.5);
    path.lineTo(0.5, 17);
    path.lineTo(4.5, 13.2);
    path.lineTo(7.3, 19.5);
    path.lineTo(9.8, 18.4);
    path.lineTo(7, 12.2);
    path.lineTo(12.3, 12.2);
    path.closeSubpath();
    return path;
}

void selectArrow(QPainter& p)
{
    outlined(p, arrowPath());
    // A dashed selection frame beside the arrow.
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    // Edges at half units let the pen of width 1 cover whole pixels. The frame starts at 13.5,
    // clear of the arrow, which ends at 12.3.
    p.drawRect(QRectF(13.5, 15.5, 10, 8));
}

void iBeam(QPainter& p)
{
    QPainterPath beam;
    beam.moveTo(-3, -8);
    beam.lineTo(-1, -8);
    beam.lineTo(0, -7);
    beam.lineTo(1, -8);
    beam.lineTo(3, -8);
    beam.lineTo(3, -6.5);
    beam.lineTo(0.8, -6.5);
    beam.lineTo(0.8, 6.5);
    beam.lineTo(3, 6.5);
    beam.lineTo(3, 8);
    beam.lineTo(1, 8);
    beam.lineTo(0, 7);
    beam.lineTo(-1, 8);
    beam.lineTo(-3, 8);
    beam.lineTo(-3, 6.5);
    beam.lineTo(-0.8, 6.5);
    beam.lineTo(-0.8, -6.5);
    beam.lineTo(-3, -6.5);
    beam.closeSubpath();
    outlined(p, beam, Qt::black);
}

void plusBadge(QPainter& p, const QPointF& centre)
{
    QPainterPath plus;
    plus.addRect(QRectF(centre.x() - 4, centre.y() - 1.2, 8, 2.4));
    plus.addRect(QRectF(centre.x() - 1.2, centre.y() - 4, 2.4, 8));
    // simplified() merges the two crossing bars, so no outline runs through the middle.
    outlined(p, plus.simplified(), Qt::black);
}

void addText(QPainter& p)
{
    iBeam(p);
    plusBadge(p, QPointF(9, 6));
}

void stickyNote(QPainter& p)
{
    // This hot spot lies inside the image, so the tip can sit exactly on it. The note comes second
    // and covers the part of the arrow it overlaps.
    outlined(p, arrowPath().translated(-0.5, -0.5));
    QPainterPath note;
    note.moveTo(6, 10);
    note.lineTo(18, 10);
    note.lineTo(18, 18);
    note.lineTo(14, 22);
    note.lineTo(6, 22);
    note.closeSubpath();
    outlined(p, note, QColor(255, 222, 142));
    p.drawLine(QPointF(14, 22), QPointF(14, 18));
    p.drawLine(QPointF(14, 18), QPointF(18, 18));
}

void stamp(QPainter& p)
{
    QPainterPath path;
    path.addEllipse(QRectF(-4, -12, 8, 7));
    path = path.united(roundRect(-2, -6, 4, 6, 1));
    path = path.united(roundRect(-9, 0, 18, 5, 1.5));
    outlined(p, path.simplified());
    p.setPen(QPen(Qt::black, 1.4));
    p.drawLine(QPointF(-8, 8), QPointF(8, 8));
}

void pencil(QPainter& p)
{
    // Drawn pointing right, then turned so that the tip sits on the hot spot and the body runs up right.
    p.save();
    // The tip is the origin and so stays on the hot spot while the body turns around it.
    p.rotate(-45);
    QPainterPath body;
    body.moveTo(0, 0);
    body.lineTo(5, -2.8);
    body.lineTo(20, -2.8);
    body.lineTo(20, 2.8);
    body.lineTo(5, 2.8);
    body.closeSubpath();
    outlined(p, body);
    outlined(p, roundRect(20, -2.8, 3.5, 5.6, 1.2), QColor(246, 164, 164));
    QPainterPath lead;
    lead.moveTo(0, 0);
    lead.lineTo(2, -1.1);
    lead.lineTo(2, 1.1);
    lead.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(lead);
    p.restore();
}

void eraser(QPainter& p)
{
    p.save();
    p.rotate(-35);
    outlined(p, roundRect(-9, -4.5, 18, 9, 2));
    outlined(p, roundRect(-9, -4.5, 7, 9, 2), QColor(149, 218, 247));
    p.restore();
}

// The hot spot is in pixels of the finished image, not in grid units, because the shift is set
// before the scale. For addtext at 48 the scale is 1.5 and the hot spot (10, 20), so the badge
// centre (9, 6) lands at (23.5, 29).
bool save(const QString& folder, const QString& name, int size, const QPointF& hotSpot, const Shape& shape)
{
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it must be cleared before the shape is drawn.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(hotSpot);
    p.scale(size / 32.0, size / 32.0);
    shape(p);
    p.end();
    const QString path = QStringLiteral("%1/%2-%3.png").arg(folder, name).arg(size);
    if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const auto open = [](QPainter& p) { hand(p, false); };
    const auto closed = [](QPainter& p) { hand(p, true); };
    // The &= below still calls save after an earlier failure, so one file that cannot be written
    // does not stop the rest, and the exit code is then 1.
    bool ok = true;
    ok &= save(folder, "openhand", 24, {12, 12}, open);
    ok &= save(folder, "openhand", 32, {16, 16}, open);
    ok &= save(folder, "closedhand", 24, {12, 12}, closed);
    ok &= save(folder, "closedhand", 32, {16, 16}, closed);
    ok &= save(folder, "crosshair", 32, {16, 16}, crosshair);
    ok &= save(folder, "rotate", 32, {10, 10}, rotate);
    ok &= save(folder, "selectarrow", 32, {0, 0}, selectArrow);
    ok &= save(folder, "addtext", 32, {8, 13}, addText);
    ok &= save(folder, "addtext", 48, {10, 20}, addText);
    ok &= save(folder, "addstickynote", 32, {12, 9}, stickyNote);
    ok &= save(folder, "stamp", 32, {15, 17}, stamp);
    ok &= save(folder, "pencil", 32, {14, 14}, pencil);
    ok &= save(folder, "eraser", 32, {15, 14}, eraser);
    return ok ? 0 : 1;
}
