/*
 * Checks a widget that shows a still copy of another widget's pixels. Source builds a two-coloured
 * widget to copy from, and render() draws a widget into an image without showing it, so that copy
 * and original can be compared pixel by pixel. The picture tests take the snapshot with
 * setWidget() and then read the rendered clone. Opacity is also checked as a stored number with
 * its change signal.
 */
#include "ui/widgets/otherwidgetpixmapclone.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// A red source, 40 x 30, with a green child in its bottom right quarter.
struct Source {
    QWidget widget;
    Source()
    {
        paint(&widget, Qt::red);
        widget.resize(40, 30);
        auto* child = new QWidget(&widget);
        paint(child, Qt::green);
        child->setGeometry(20, 15, 20, 15);
    }
    static void paint(QWidget* widget, const QColor& color)
    {
        // A child widget leaves its background unpainted by default, so without this the green
        // child would let the red through.
        widget->setAutoFillBackground(true);
        QPalette pal = widget->palette();
        pal.setColor(QPalette::Window, color);
        widget->setPalette(pal);
    }
};

QImage render(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Clearing it first makes alpha 0 mean that the widget
    // painted nothing there.
    image.fill(Qt::transparent);
    widget->render(&image);
    return image;
}

} // namespace

class TestOtherWidgetPixmapClone : public QObject {
    Q_OBJECT

private slots:
    void defaults();
    void showsWidgetPixels_data();
    void showsWidgetPixels();
    void opacityBlends();
    void opacityLimits_data();
    void opacityLimits();
    void nullWidgetClearsSnapshot();
};

void TestOtherWidgetPixmapClone::defaults()
{
    OtherWidgetPixmapClone clone;
    QCOMPARE(clone.opacity(), 255);
    QCOMPARE(clone.alignment(), Qt::AlignLeft | Qt::AlignTop);
    QVERIFY(!clone.widget());
    QCOMPARE(clone.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(clone.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    // Empty, it paints nothing at all.
    clone.resize(20, 20);
    const QImage image = render(&clone);
    QCOMPARE(image.pixelColor(10, 10).alpha(), 0);
}

void TestOtherWidgetPixmapClone::showsWidgetPixels_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QPoint>("offset"); // of the snapshot in a 100 x 80 clone
    QTest::newRow("top left") << int(Qt::AlignLeft | Qt::AlignTop) << QPoint(0, 0);
    QTest::newRow("centre") << int(Qt::AlignCenter) << QPoint(30, 25);
    // All free space lies left and above: 100 - 40 = 60 and 80 - 30 = 50. Centring halves it to 30
    // and 25.
    QTest::newRow("bottom right") << int(Qt::AlignRight | Qt::AlignBottom) << QPoint(60, 50);
}

void TestOtherWidgetPixmapClone::showsWidgetPixels()
{
    QFETCH(int, alignment);
    QFETCH(QPoint, offset);
    Source source;
    OtherWidgetPixmapClone clone;
    clone.resize(100, 80);
    clone.setAlignment(Qt::Alignment(alignment));
    clone.setWidget(&source.widget);
    QCOMPARE(clone.widget(), &source.widget);

    const QImage image = render(&clone);
    const QImage expected = render(&source.widget);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QPoint at(x, y);
            const QPoint inSource = at - offset;
            // With the centred offset (30, 25), clone pixel (70, 25) maps to (40, 0), one past the
            // source's right edge, and must be transparent. The check also keeps pixel() within
            // its range.
            const QRgb want = expected.rect().contains(inSource) ? expected.pixel(inSource) : qRgba(0, 0, 0, 0);
            if (image.pixel(at) != want)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, expected %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(image.pixel(at), 8, 16)
                                     .arg(want, 8, 16)));
        }
    }
    // The child is in the snapshot too.
    QCOMPARE(image.pixelColor(offset + QPoint(30, 20)), QColor(Qt::green));
    QCOMPARE(image.pixelColor(offset + QPoint(5, 5)), QColor(Qt::red));

    // A snapshot: later changes of the source do not show until it is taken again.
    Source::paint(&source.widget, Qt::blue);
    QCOMPARE(render(&clone).pixelColor(offset + QPoint(5, 5)), QColor(Qt::red));
    // The same pointer again must still take a fresh picture; a shortcut for an unchanged widget
    // would leave the red one.
    clone.setWidget(&source.widget);
    QCOMPARE(render(&clone).pixelColor(offset + QPoint(5, 5)), QColor(Qt::blue));
}

void TestOtherWidgetPixmapClone::opacityBlends()
{
    Source source;
    OtherWidgetPixmapClone clone;
    clone.resize(source.widget.size());
    clone.setWidget(&source.widget);
    clone.setOpacity(0);
    QCOMPARE(render(&clone).pixelColor(5, 5).alpha(), 0);
    clone.setOpacity(128);
    const QColor half = render(&clone).pixelColor(5, 5);
    // Fading must lower alpha alone. pixelColor() undoes the premultiplication, so red reads 255
    // again at half alpha.
    QVERIFY2(qAbs(half.alpha() - 128) <= 1 && half.red() == 255 && half.green() == 0,
             qPrintable(half.name(QColor::HexArgb)));
}

void TestOtherWidgetPixmapClone::opacityLimits_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("stored");
    QTest::newRow("above") << 300 << 255;
    QTest::newRow("below") << -5 << 0;
    QTest::newRow("inside") << 100 << 100;
    QTest::newRow("upper bound") << 255 << 255;
}

void TestOtherWidgetPixmapClone::opacityLimits()
{
    QFETCH(int, value);
    QFETCH(int, stored);
    OtherWidgetPixmapClone clone;
    // 17 is none of the expected stored values, so the next call is a real change in every row.
    // Starting from the default 255, the rows that end at 255 would emit nothing.
    clone.setOpacity(17);
    QSignalSpy spy(&clone, &OtherWidgetPixmapClone::opacityChanged);
    clone.setOpacity(value);
    clone.setOpacity(value, true);
    QCOMPARE(clone.opacity(), stored);
    // The repeated call must stay silent. For 300 that means comparing after clamping, because the
    // raw value differs from the stored 255 each time.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), stored);

    // Through the property as well.
    QVERIFY(clone.setProperty("opacity", 17));
    QCOMPARE(clone.property("opacity").toInt(), 17);
    QCOMPARE(spy.count(), 2);
}

void TestOtherWidgetPixmapClone::nullWidgetClearsSnapshot()
{
    Source source;
    OtherWidgetPixmapClone clone;
    clone.resize(source.widget.size());
    clone.setWidget(&source.widget);
    QCOMPARE(render(&clone).pixelColor(5, 5), QColor(Qt::red));
    clone.setWidget(nullptr);
    QCOMPARE(render(&clone).pixelColor(5, 5).alpha(), 0);
    // Null drops the picture only; widget() goes on naming the last source.
    QCOMPARE(clone.widget(), &source.widget);
}

QTEST_MAIN(TestOtherWidgetPixmapClone)
#include "tst_otherwidgetpixmapclone.moc"
