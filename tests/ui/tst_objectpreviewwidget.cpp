// Object preview: each kind drawn on a few decisive pixels, the pen and diameter in pixels, the
// checkerboard and when it fades in, the composition at the object's opacity, and the caches.

#include "shared/style.h"
#include "ui/widgets/objectpreviewwidget.h"

#include <QApplication>
#include <QPainter>
#include <QPixmapCache>
#include <QtTest>

namespace {

const QColor Red(255, 0, 0);
const QColor Green(0, 160, 0);
const QColor Blue(0, 0, 255);
const QColor Yellow(255, 230, 0);
const QColor None(0, 0, 0, 0);

// The widget's own painting only, on a transparent image.
QImage render(ObjectPreviewWidget& preview)
{
    // One image pixel stands for one widget pixel, so a test can name its points in widget
    // coordinates.
    QImage image(preview.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Passing DrawChildren alone leaves out DrawWindowBackground, which is on by default. With it
    // the palette's background would fill the image, and a point expected to be None could not be
    // told from a painted one.
    preview.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Compares the channels one by one. A negative alphaTolerance means that alpha gets the same
// tolerance as the colours.
bool near(const QColor& a, const QColor& b, int tolerance = 8, int alphaTolerance = -1)
{
    if (alphaTolerance < 0)
        alphaTolerance = tolerance;
    // A fully transparent pixel has no meaningful colour, so only alpha counts when either side
    // has alpha 0. With an alpha tolerance of 70, a stray edge pixel of alpha 60 still passes as
    // None, while one of alpha 100 does not.
    if (b.alpha() == 0 || a.alpha() == 0)
        return qAbs(a.alpha() - b.alpha()) <= alphaTolerance;
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance && qAbs(a.alpha() - b.alpha()) <= alphaTolerance;
}

// Pixels of a thin antialiased red line: red over nothing, at any coverage.
bool isRedInk(const QColor& c)
{
    // The image is not premultiplied, so a pixel that the line covers by a fifth keeps its red of
    // about 255 and only its alpha drops to about 51. That is why the alpha limit can be low while
    // the colour limits stay strict.
    return c.alpha() > 30 && c.red() > 150 && c.green() < 90 && c.blue() < 90;
}

QString describe(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Rows of the image that hold red ink.
QList<int> redRows(const QImage& image)
{
    // The rows come out in ascending order and without repeats, because the inner loop stops at
    // the first red pixel of a row. Callers rely on this: first() is the topmost row, last() the
    // lowest, and size() the number of rows touched.
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (isRedInk(image.pixelColor(x, y))) {
                rows << y;
                break;
            }
        }
    }
    return rows;
}

// Top, mean and bottom row of the sample text's opaque black pixels.
struct Ink {
    // The value -1 means that no ink was found. Row 0 is a valid row, so 0 could not serve for
    // this.
    int top = -1;
    double middle = -1;
    int bottom = -1;
};

Ink textInk(const QImage& image)
{
    Ink ink;
    double sum = 0;
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Only nearly opaque, nearly black pixels count, which keeps faint antialiased edges
            // and the red markup line out of the mean.
            if (c.alpha() > 200 && c.red() < 60 && c.green() < 60 && c.blue() < 60) {
                if (ink.top < 0)
                    ink.top = y;
                ink.bottom = y;
                // The mean is weighted by pixels, not by rows: three pixels in row 40 and one in
                // row 50 give (120 + 50) / 4 = 42.5.
                sum += y;
                ++n;
            }
        }
    }
    if (n)
        ink.middle = sum / n;
    return ink;
}

// The width is in points, as the panel passes it, and the widget turns it into pixels. The flat
// cap ends a line exactly at its end point, so the pixels just beyond it can be tested as empty.
QPen pen(const QColor& color, double points, Qt::PenStyle style = Qt::SolidLine)
{
    QPen p(QBrush(color), points, style, Qt::FlatCap, Qt::MiterJoin);
    return p;
}

// A preview of 200 × 100 px with checkers off, set up in the order the panel uses.
struct Setup {
    // The defaults make the type default constructible, which QVariant needs in order to carry it
    // through the test table.
    Setup(quint64 t = 0, const QPen& p = QPen(Qt::NoPen), const QBrush& b = QBrush(), double o = 1.0, int e = 0)
        : type(t)
        , pen(p)
        , brush(b)
        , opacity(o)
        , eraser(e)
    {
    }
    quint64 type = 0;
    QPen pen = QPen(Qt::NoPen);
    QBrush brush;
    double opacity = 1.0;
    int eraser = 0;
};

// The opacity of the checkerboard is not touched here. A test that depends on it sets it after
// this call, as drawsKind does with 0 and composition with 1.
void apply(ObjectPreviewWidget& preview, const Setup& s)
{
    preview.resize(200, 100);
    preview.setTextColor(Qt::black);
    preview.setPen(s.pen);
    preview.setBrush(s.brush);
    preview.setEraserDiameter(s.eraser);
    preview.setObjectType(s.type);
    preview.setOpacity(s.opacity);
}

} // namespace

// Lets addColumn and QFETCH carry a Setup. The macro specialises a Qt template, so it has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Setup)

class TestObjectPreviewWidget : public QObject {
    Q_OBJECT

private slots:
    // The application takes ownership of the style, so nothing deletes it here. It is set before
    // the first widget is made.
    void initTestCase() { QApplication::setStyle(new Style); }

    void drawsKind_data()
    {
        // Each row pairs points with colours by index, so both lists need the same length.
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QList<QPoint>>("points");
        QTest::addColumn<QList<QColor>>("colors");

        const QBrush blue(Blue), yellow(Yellow);
        // A 3 pt pen is 4 px wide.
        QTest::newRow("rectangle: fill inside, pen 11.5 px in")
            << Setup{0x800000, pen(Red, 3), blue} << QList<QPoint>{{100, 50}, {12, 50}, {5, 50}}
            << QList<QColor>{Blue, Red, None};
        // The right edge is probed here: 187 is the mirror of 12 in a row of 200 px, 199 - 12.
        QTest::newRow("content rectangle")
            << Setup{0x10, pen(Red, 3), blue} << QList<QPoint>{{100, 50}, {187, 50}} << QList<QColor>{Blue, Red};
        // (61, 50) lies on the stroke, 39 px from the centre. (65, 18) is about 47 px away and so
        // outside the circle, though a rectangle would cover it. (40, 50) would be painted if the
        // ellipse were stretched to the full width.
        QTest::newRow("ellipse: a circle of the smaller side")
            << Setup{0x1000000, pen(Red, 3), blue} << QList<QPoint>{{100, 50}, {61, 50}, {65, 18}, {40, 50}}
            << QList<QColor>{Blue, Red, None, None};
        QTest::newRow("line: the middle half at the centre")
            << Setup{0x8000000, pen(Green, 3)} << QList<QPoint>{{100, 49}, {40, 49}, {155, 49}, {100, 40}}
            << QList<QColor>{Green, None, None, None};
        // The line ends at 150, so the tip is at 158 and the base of the head at 110. At x = 112
        // the head reaches about 23 px up and down from the middle, which takes in rows 30 and 69
        // but not 23. The point (105, 72) lies behind the base.
        QTest::newRow("arrow: head 48 px long and wide, tip 8 px beyond the line")
            << Setup{0x10000000, pen(Green, 3)}
            << QList<QPoint>{{100, 49}, {156, 49}, {159, 49}, {112, 69}, {112, 30}, {112, 23}, {105, 72}}
            << QList<QColor>{Green, Green, None, Green, Green, None, None};
        // The style NoPen is what says that there is no stroke. A QPen of width 0 with a solid
        // style would still draw a line one pixel wide.
        QTest::newRow("line without pen draws nothing")
            << Setup{0x80, pen(Green, 0, Qt::NoPen)} << QList<QPoint>{{100, 49}} << QList<QColor>{None};
        QTest::newRow("arrow without pen draws nothing")
            << Setup{0x100, pen(Green, 0, Qt::NoPen)} << QList<QPoint>{{100, 49}, {150, 49}}
            << QList<QColor>{None, None};
        QTest::newRow("polygon: a filled hexagon")
            << Setup{0x2000000, pen(Red, 1), blue} << QList<QPoint>{{100, 50}, {55, 10}} << QList<QColor>{Blue, None};
        QTest::newRow("polyline: open, unfilled")
            << Setup{0x4000000, pen(Green, 3), blue} << QList<QPoint>{{99, 49}, {83, 60}} << QList<QColor>{Green, None};
        QTest::newRow("typewriter with fill and no stroke: the whole strip filled")
            << Setup{0x10000, pen(Red, 0, Qt::NoPen), yellow} << QList<QPoint>{{0, 0}, {199, 99}, {3, 50}}
            << QList<QColor>{Yellow, Yellow, Yellow};
        QTest::newRow("typewriter with stroke: framed")
            << Setup{0x10000, pen(Red, 3), yellow} << QList<QPoint>{{1, 50}, {6, 50}} << QList<QColor>{Red, Yellow};
        // The black lines are expected at alpha 128 because they cover their pixels only partly.
        // With the tolerance of 70 in drawsKind, an alpha from 58 to 198 passes.
        QTest::newRow("sticky note: bubble in the brush with black lines")
            << Setup{0x20000, pen(Red, 1), yellow} << QList<QPoint>{{100, 43}, {80, 50}, {94, 62}, {85, 50}, {116, 50}}
            << QList<QColor>{Yellow, None, Yellow, QColor(0, 0, 0, 128), None};
        QTest::newRow("area highlight: the brush at half opacity")
            << Setup{0x40000, pen(Red, 1), yellow} << QList<QPoint>{{100, 50}, {10, 50}}
            << QList<QColor>{QColor(255, 230, 0, 128), None};
        QTest::newRow("pencil: one curve through the middle")
            << Setup{0x20000000, pen(Green, 3)} << QList<QPoint>{{100, 50}, {14, 48}, {100, 15}}
            << QList<QColor>{Green, Green, None};
        // A radius of 20 px around (100, 50) puts the top of the ring at y = 30, with the centre
        // left empty. The ring is dark grey although the pen is green and the brush blue.
        QTest::newRow("eraser: a 40 px circle for 30 pt")
            << Setup{0x40000000, pen(Green, 3), blue, 1.0, 30} << QList<QPoint>{{100, 30}, {100, 50}, {100, 25}}
            << QList<QColor>{QColor(0x11, 0x11, 0x11), None, None};
        // The type is a set of bits, and two of them together name no single kind to draw.
        QTest::newRow("several kinds draw nothing")
            << Setup{0x800000 | 0x1000000, pen(Red, 3), blue} << QList<QPoint>{{100, 50}, {12, 50}}
            << QList<QColor>{None, None};
        // This bit lies above the lower 32, so the type has to stay a quint64 all the way through.
        QTest::newRow("stamp draws nothing")
            << Setup{0x100000000ull, pen(Red, 3), blue} << QList<QPoint>{{100, 50}} << QList<QColor>{None};
    }

    void drawsKind()
    {
        QFETCH(Setup, setup);
        QFETCH(QList<QPoint>, points);
        QFETCH(QList<QColor>, colors);

        ObjectPreviewWidget preview;
        apply(preview, setup);
        // Set after the type and opacity, which decide whether the checkerboard is wanted. An
        // opaque board would cover the points expected to be None.
        preview.setCheckersOpacity(0);
        const QImage image = render(preview);
        for (int i = 0; i < points.size(); ++i) {
            const QColor got = image.pixelColor(points.at(i));
            // Antialiased edges may cover a pixel partly.
            QVERIFY2(near(got, colors.at(i), 24, 70),
                     qPrintable(QStringLiteral("at %1,%2: %3, wanted %4")
                                    .arg(points.at(i).x())
                                    .arg(points.at(i).y())
                                    .arg(describe(got), describe(colors.at(i)))));
        }
    }

    void textMarkup_data()
    {
        QTest::addColumn<quint64>("type");
        QTest::addColumn<QString>("line"); // where the red line lies against the text: below, through, wave

        QTest::newRow("underline") << quint64(0x100000) << "below";
        QTest::newRow("strikeout") << quint64(0x200000) << "through";
        QTest::newRow("wavy underline") << quint64(0x400000) << "wave";
    }

    void textMarkup()
    {
        QFETCH(quint64, type);
        QFETCH(QString, line);

        ObjectPreviewWidget preview;
        apply(preview, Setup{type, pen(Red, 1)});
        const QImage image = render(preview);
        const QList<int> red = redRows(image);
        const Ink ink = textInk(image);
        const double middle = ink.middle;
        // The mean stays at -1 when no text was found, so this stops the test before the rows are
        // compared with it.
        QVERIFY(middle > 0);
        // first() and last() may not be called on an empty list.
        QVERIFY(!red.isEmpty());
        if (line == "below") {
            QVERIFY2(red.first() > middle + 2, qPrintable(QString::number(red.first()) + " vs " + QString::number(middle)));
        } else if (line == "through") {
            // At the top of the small letters: within the ink, above its middle.
            QVERIFY(red.first() > ink.top && red.last() < middle);
        } else {
            // The wave goes up and down below the text.
            QVERIFY(red.first() > middle);
            // A wave has to reach at least two rows, which a level line one row thick would not.
            QVERIFY(red.size() >= 2);
        }
        // Only the text is drawn near the left edge.
        QVERIFY(near(image.pixelColor(2, 50), None));
    }

    void textHighlight()
    {
        ObjectPreviewWidget preview;
        apply(preview, Setup{0x80000, pen(Red, 1), QBrush(Yellow)});
        const QImage image = render(preview);
        int highlighted = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // No separate alpha tolerance is given, so alpha must lie within 4 of 128 as well.
                // Black text pixels over the highlight are not counted.
                if (near(image.pixelColor(x, y), QColor(255, 230, 0, 128), 4))
                    ++highlighted;
            }
        }
        QVERIFY(highlighted > 20);
        QVERIFY(near(image.pixelColor(2, 50), None));
    }

    void valuesInPixels()
    {
        ObjectPreviewWidget preview;
        preview.setPen(pen(Red, 3));
        // A point is 1/72 inch and a pixel 1/96, so 3 pt × 96 / 72 = 4 px, and 30 pt become 40 px
        // below.
        QCOMPARE(preview.pen().widthF(), 4.0);
        preview.setEraserDiameter(30);
        QCOMPARE(preview.eraserDiameter(), 40.0);
    }

    void checkersDecision_data()
    {
        QTest::addColumn<quint64>("type");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<bool>("wanted");

        QTest::newRow("opaque rectangle: fades out") << quint64(0x800000) << 1.0 << false;
        QTest::newRow("half-transparent rectangle: fades in") << quint64(0x800000) << 0.5 << true;
        QTest::newRow("opaque area highlight: fades in") << quint64(0x40000) << 1.0 << true;
        // A highlight combined with another kind loses its special rule, so at opacity 1.0 the
        // checkerboard is not wanted.
        QTest::newRow("area highlight among others: by opacity") << quint64(0x40000 | 0x10) << 1.0 << false;
    }

    void checkersDecision()
    {
        QFETCH(quint64, type);
        QFETCH(double, opacity);
        QFETCH(bool, wanted);

        ObjectPreviewWidget preview;
        // The opposite state first, so that the decision must change.
        preview.setOpacity(wanted ? 1.0 : 0.5);
        // Gives queued work its turn before the decision is read, here and again after the change.
        QCoreApplication::processEvents();
        QCOMPARE(preview.checkersWanted(), !wanted);
        preview.setObjectType(type);
        preview.setOpacity(opacity);
        QCoreApplication::processEvents();
        QCOMPARE(preview.checkersWanted(), wanted);
    }

    void checkerboard()
    {
        ObjectPreviewWidget preview;
        apply(preview, Setup{});
        preview.setCheckersOpacity(1.0);
        const QImage image = render(preview);
        const QColor light(0xF4, 0xF4, 0xF4);
        // darker(130) divides the brightness by 1.3, so 244 becomes about 188.
        const QColor dark = light.darker(130);
        // 5 px squares, dark where column and row are both even or both odd; light towards the edges.
        QVERIFY(near(image.pixelColor(52, 52), dark, 2));
        // Column 57 / 5 = 11 is odd and row 52 / 5 = 10 is even, hence light.
        QVERIFY(near(image.pixelColor(57, 52), light, 2));
        QVERIFY(near(image.pixelColor(57, 57), dark, 2));
        // Column 0 and row 0 are both even, so this square would be dark if the board did not
        // lighten towards the edges.
        QVERIFY(near(image.pixelColor(1, 1), light, 2));
        QVERIFY(near(image.pixelColor(100, 0), light, 4));
        QVERIFY(near(image.pixelColor(198, 50), light, 4));

        // Half faded: the same squares at half opacity.
        preview.setCheckersOpacity(0.5);
        // Half of 255 is 127.5, so either way of rounding is accepted.
        QVERIFY(qAbs(render(preview).pixelColor(52, 52).alpha() - 128) <= 1);
    }

    void composition()
    {
        ObjectPreviewWidget preview;
        apply(preview, Setup{0x800000, pen(Red, 3), QBrush(Blue), 0.5});
        preview.setCheckersOpacity(1.0);
        const QImage image = render(preview);
        // The rectangle at half opacity over the checkerboard.
        const QColor over = image.pixelColor(100, 50);
        // At full opacity the checkerboard is opaque, so nothing of the transparent image shows
        // through.
        QCOMPARE(over.alpha(), 255);
        // The square under (100, 50) is a dark one, about 188. Blue at half opacity over it gives
        // a red of 188 / 2 = 94 and a blue of (255 + 188) / 2, about 221.
        QVERIFY2(over.blue() > 200 && over.red() > 90 && over.red() < 150, qPrintable(describe(over)));
        // Outside the rectangle only the checkerboard.
        QVERIFY(near(image.pixelColor(1, 1), QColor(0xF4, 0xF4, 0xF4), 2));
    }

    void resizeRebuilds()
    {
        ObjectPreviewWidget preview;
        apply(preview, Setup{0x800000, pen(Red, 3), QBrush(Blue)});
        // Rendering at the first size gives the widget the chance to cache a drawing that the
        // resize must then replace.
        QVERIFY(near(render(preview).pixelColor(100, 50), Blue));
        preview.resize(300, 100);
        const QImage wide = render(preview);
        // x = 250 lies beyond the old width of 200, and 287 is again 12 px in from the last
        // column, 299 - 12.
        QVERIFY(near(wide.pixelColor(250, 50), Blue));
        QVERIFY(near(wide.pixelColor(287, 50), Red, 24));
    }

    void waveIsCached()
    {
        // The pixmap cache is shared by the whole process, so it is emptied to make the first call
        // build its pixmap.
        QPixmapCache::clear();
        const QPixmap first = ObjectPreviewWidget::wavePixmap(1.0, pen(Red, 1.0));
        QVERIFY(!first.isNull());
        QCOMPARE(first.height(), 2);
        // Whole wavelengths that cover 100 px.
        QVERIFY(first.width() >= 100);
        // Equal cache keys mean the same pixmap data. The pen is built anew for this call, so the
        // lookup has to go by the pen's values; the two lines below show that colour and scale
        // argument both count.
        QCOMPARE(ObjectPreviewWidget::wavePixmap(1.0, pen(Red, 1.0)).cacheKey(), first.cacheKey());
        QVERIFY(ObjectPreviewWidget::wavePixmap(1.0, pen(Blue, 1.0)).cacheKey() != first.cacheKey());
        QVERIFY(ObjectPreviewWidget::wavePixmap(2.0, pen(Red, 1.0)).cacheKey() != first.cacheKey());
    }
};

// Supplies the QApplication that widgets and pixmaps need. The .moc file is included below because
// the class with Q_OBJECT is defined in a source file.
QTEST_MAIN(TestObjectPreviewWidget)
#include "tst_objectpreviewwidget.moc"
