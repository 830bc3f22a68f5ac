// Icons: state variants and their fallbacks, the two caches, tinting, and the failure paths.

#include "painting/wynicon.h"
#include "painting/wyniconsprovider.h"
#include "painting/wynpixmapcache.h"

#include "logcapture.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using namespace WynPainting;

namespace {

// A failed QVERIFY in here returns from this helper only; the calling test records the failure but
// runs on with whatever file is there.
void writeSvg(const QString& path, const QString& fill, qreal opacity = 1.0)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The opacity goes through arg, which writes numbers in the C locale, so 0.5 reaches the SVG
    // with a point whatever the system locale is.
    file.write(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" "
                              "viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\" fill=\"%1\" "
                              "fill-opacity=\"%2\"/></svg>")
                   .arg(fill)
                   .arg(opacity)
                   .toUtf8());
}

// The side of 8 differs from the 10 of writeSvg, so a size check also tells which kind of file was
// loaded.
void writePng(const QString& path, const QColor& color)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(color);
    QVERIFY(image.save(path, "PNG"));
}

QColor centre(const QPixmap& pixmap)
{
    // toImage keeps device pixels, so for a 10x10 icon at ratio 2 the sampled point is (10, 10) of
    // a 20x20 image.
    const QImage image = pixmap.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

class TestWynIcon : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Made anew for each test and each data row, so no icon or pixmap cached by one run can
    // satisfy the next. The directory above lives as long as the test object: files stay behind,
    // and a test that needs a file to be absent must use a name no other test writes.
    WynIconsProvider* m_provider = nullptr;

    QString file(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void init() { m_provider = new WynIconsProvider; }
    void cleanup()
    {
        delete m_provider;
        // noCacheNoPixmap deletes the provider itself and leaves null here, which makes the delete
        // above a no-op for that test.
        m_provider = nullptr;
    }

    // icon.svg, its hover and pressed variants; nothing checked.
    void svgVariantsAndFallbacks_data()
    {
        // The state travels as int and is cast back to WidgetState in the test, so this file needs
        // no metatype declaration for the enum.
        QTest::addColumn<int>("state");
        QTest::addColumn<QColor>("color");
        const QColor red(Qt::red), green(Qt::green), blue(Qt::blue), yellow(Qt::yellow);
        QTest::newRow("normal") << int(Normal) << red;
        QTest::newRow("hover") << int(Hover) << green;
        QTest::newRow("pressed") << int(Pressed) << blue;
        QTest::newRow("disabled falls back to normal") << int(Disabled) << red;
        QTest::newRow("checked falls back to pressed") << int(Checked) << blue;
        QTest::newRow("checked hover follows checked") << int(CheckedHover) << blue;
        QTest::newRow("checked pressed follows checked") << int(CheckedPressed) << blue;
        QTest::newRow("checked disabled follows checked") << int(CheckedDisabled) << blue;
    }
    void svgVariantsAndFallbacks()
    {
        QFETCH(int, state);
        QFETCH(QColor, color);
        writeSvg(file("icon.svg"), "#ff0000");
        writeSvg(file("icon-hover.svg"), "#00ff00");
        writeSvg(file("icon-pressed.svg"), "#0000ff");
        const WynIcon icon = m_provider->icon(file("icon.svg"));
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.size(), QSize(10, 10));
        QCOMPARE(icon.path(), file("icon.svg"));
        // The empty size and the invalid colour ask for the icon's own size and its own colours;
        // only the state varies between rows.
        QCOMPARE(centre(icon.pixmap(1.0, QSize(), QColor(), WidgetState(state))), color);
    }

    void checkedVariantServesCheckedStates()
    {
        writeSvg(file("box.svg"), "#ff0000");
        writeSvg(file("box-checked.svg"), "#ffff00");
        writeSvg(file("box-checked-disabled.svg"), "#00ffff");
        const WynIcon icon = m_provider->icon(file("box.svg"));
        // There is no pressed file here, so Pressed shows the normal red, while Checked takes its
        // own yellow file.
        QCOMPARE(centre(icon.pixmap(1.0, QSize(), QColor(), Pressed)), QColor(Qt::red));
        QCOMPARE(centre(icon.pixmap(1.0, QSize(), QColor(), Checked)), QColor(Qt::yellow));
        // CheckedHover has no file of its own and follows the checked one. CheckedDisabled does
        // have one, and that wins over the checked file.
        QCOMPARE(centre(icon.pixmap(1.0, QSize(), QColor(), CheckedHover)), QColor(Qt::yellow));
        QCOMPARE(centre(icon.pixmap(1.0, QSize(), QColor(), CheckedDisabled)), QColor(Qt::cyan));
    }

    void upperCaseSvgSuffix()
    {
        writeSvg(file("LOUD.SVG"), "#0000ff");
        // The variant is looked up with the suffix spelled as in the main path, so the hover file
        // has to end in upper-case .SVG as well.
        writeSvg(file("LOUD-hover.SVG"), "#00ff00");
        const WynIcon icon = m_provider->icon(file("LOUD.SVG"));
        QCOMPARE(icon.size(), QSize(10, 10));
        QCOMPARE(centre(icon.pixmap(2.0, QSize(), QColor(), Hover)), QColor(Qt::green));
    }

    void imageVariants()
    {
        writePng(file("pic.png"), Qt::red);
        writePng(file("picHigh.png"), Qt::green);
        writePng(file("picCheckedOff.png"), Qt::blue);
        const WynIcon icon = m_provider->icon(file("pic.png"));
        QCOMPARE(icon.size(), QSize(8, 8));
        // Raster images use other variant names than SVG files: High serves Hover and CheckedOff
        // serves CheckedDisabled. Pressed and CheckedHover take neither and show the plain red
        // picture.
        QCOMPARE(centre(icon.pixmap(1.0, QSize(), QColor(), Hover)), QColor(Qt::green));
        QCOMPARE(centre(icon.pixmap(1.0, QSize(), QColor(), Pressed)), QColor(Qt::red));
        QCOMPARE(centre(icon.pixmap(1.0, QSize(), QColor(), CheckedHover)), QColor(Qt::red));
        QCOMPARE(centre(icon.pixmap(1.0, QSize(), QColor(), CheckedDisabled)), QColor(Qt::blue));
    }

    void variantPaths()
    {
        // The variant text goes in before the last dot: a.b.png becomes a.bHigh.png, not
        // aHigh.b.png. A path without a dot comes back unchanged.
        QCOMPARE(IconsUtils::variantPath(":/svg/diamond-16.svg", "-hover"), QStringLiteral(":/svg/diamond-16-hover.svg"));
        QCOMPARE(IconsUtils::variantPath("noext", "-hover"), QStringLiteral("noext"));
        QCOMPARE(IconsUtils::variantPath("a.b.png", "High"), QStringLiteral("a.bHigh.png"));
    }

    // A loaded icon is kept: the file may go, the icon stays. Failures are not kept.
    void iconCache()
    {
        const QString path = file("kept.svg");
        // This first lookup must fail without being remembered; otherwise the lookup after
        // writeSvg would still give a null icon.
        QVERIFY(m_provider->icon(path).isNull());
        writeSvg(path, "#ff0000");
        QVERIFY(!m_provider->icon(path).isNull());
        QVERIFY(QFile::remove(path));
        const WynIcon again = m_provider->icon(path);
        QVERIFY(!again.isNull());
        // The rendering is asked for only after the file is gone, so it has to come from data the
        // icon already holds.
        QCOMPARE(centre(again.pixmap(1.0)), QColor(Qt::red));
    }

    void pixmapCacheKeys()
    {
        WynPixmapCache* cache = WynIconsProvider::pixmapCache();
        QVERIFY(cache);
        QCOMPARE(cache->maxCost(), 51200);
        QVERIFY(!cache->isFlushEnabled());
        const QString path = file("keyed.svg");
        writeSvg(path, "#ff0000");
        const WynIcon icon = m_provider->icon(path);
        const QPixmap one = icon.pixmap(1.0);
        // The size is scaled by the ratio: 10x10 at 2.0 gives 20x20 device pixels, marked with
        // ratio 2 so that it still covers 10x10 logical ones.
        const QPixmap two = icon.pixmap(2.0, QSize(), QColor(0x12, 0x34, 0x56), Hover);
        QCOMPARE(one.devicePixelRatio(), 1.0);
        QCOMPARE(two.size(), QSize(20, 20));
        QCOMPARE(two.devicePixelRatio(), 2.0);
        // The key is built from the path, the tint or the word original, the ratio, the width and
        // height in device pixels and the state number, here 1 for Normal and 2 for Hover. The
        // closing parenthesis is part of the key.
        QVERIFY(cache->find(QStringLiteral("WynIcon-%1-original-1-10-10-1)").arg(path)));
        QVERIFY(cache->find(QStringLiteral("WynIcon-%1-#123456-2-20-20-2)").arg(path)));
        // The tinted Hover rendering at ratio 2 must not have created an untinted Normal entry;
        // that one appears only after the next call.
        QVERIFY(!cache->find(QStringLiteral("WynIcon-%1-original-2-20-20-1)").arg(path)));
        icon.pixmap(2.0);
        QVERIFY(cache->find(QStringLiteral("WynIcon-%1-original-2-20-20-1)").arg(path)));
        // 16 logical pixels at ratio 1.5 make 24 device pixels, and the key holds the 24.
        icon.pixmap(1.5, QSize(16, 16));
        QVERIFY(cache->find(QStringLiteral("WynIcon-%1-original-1.5-24-24-1)").arg(path)));

        // A hit is served from the cache, not rendered again.
        QPixmap marker(10, 10);
        // The icon itself is red, so black at the centre can only come from the entry replaced
        // here.
        marker.fill(Qt::black);
        QVERIFY(cache->insert(QStringLiteral("WynIcon-%1-original-1-10-10-1)").arg(path), marker));
        QCOMPARE(centre(icon.pixmap(1.0)), QColor(Qt::black));
    }

    void tintKeepsAlpha()
    {
        writeSvg(file("half.svg"), "#ff0000", 0.5);
        const WynIcon icon = m_provider->icon(file("half.svg"));
        const QColor tinted = centre(icon.pixmap(1.0, QSize(), QColor(0, 0, 255)));
        // Half of 255 is 127.5, so the renderer may round either way; one step of tolerance around
        // 128 covers both.
        QVERIFY(qAbs(tinted.alpha() - 128) <= 1);
        QCOMPARE(tinted.blue(), 255);
        QCOMPARE(tinted.red(), 0);
        // Asking again without a tint must give red, which shows that tinting changed neither the
        // icon nor its untinted rendering.
        const QColor original = centre(icon.pixmap(1.0));
        QCOMPARE(original.red(), 255);
    }

    void emptyIcons()
    {
        LogCapture log;
        const WynIcon none = m_provider->icon(QString());
        const WynIcon missing = m_provider->icon(file("nothing.svg"));
        QVERIFY(none.isNull());
        QVERIFY(missing.isNull());
        QVERIFY(!missing.size().isValid());
        QVERIFY(missing.pixmap(1.0).isNull());
        // Neither creating the null icons nor asking for a pixmap without a size logs anything.
        // Only the request with an explicit size below adds a warning.
        QCOMPARE(log.warnings(), QStringList());
        QVERIFY(missing.pixmap(1.0, QSize(16, 16)).isNull());
        QCOMPARE(log.warnings().size(), 1);
        QVERIFY(log.warnings().first().startsWith(QStringLiteral("Pixmap requested for invalid WynIcon: path:")));
    }

    void brokenFiles()
    {
        LogCapture log;
        QFile bad(file("bad.png"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not an image");
        // Closing writes the buffered bytes out; the provider opens the file by its path and would
        // otherwise find it empty.
        bad.close();
        QVERIFY(m_provider->icon(file("bad.png")).isNull());
        QVERIFY(log.warnings().join('\n').contains(QStringLiteral("Can't load icon file:")));
        QFile svg(file("bad.svg"));
        QVERIFY(svg.open(QIODevice::WriteOnly));
        svg.write("<svg");
        svg.close();
        QVERIFY(m_provider->icon(file("bad.svg")).isNull());
    }

    void noCacheNoPixmap()
    {
        writeSvg(file("late.svg"), "#ff0000");
        const WynIcon icon = m_provider->icon(file("late.svg"));
        // The icon outlives its provider here. With the provider gone there is no pixmap cache,
        // and the icon answers with a null pixmap.
        delete m_provider;
        m_provider = nullptr;
        QVERIFY(!WynIconsProvider::pixmapCache());
        QVERIFY(icon.pixmap(1.0).isNull());
    }

    void paintAligned()
    {
        writeSvg(file("paint.svg"), "#ff0000");
        const WynIcon icon = m_provider->icon(file("paint.svg"));
        QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
        // The 60 device pixels now stand for 30 logical ones. The 10x10 icon, aligned bottom right
        // in the 30x30 rectangle, covers logical 20 to 29, which is device 40 to 59; that is why
        // 40 is red and 39 is empty.
        image.setDevicePixelRatio(2.0);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        icon.paint(&painter, QRect(0, 0, 30, 30), Qt::AlignRight | Qt::AlignBottom);
        painter.end();
        QCOMPARE(image.pixelColor(59, 59), QColor(Qt::red));
        QCOMPARE(image.pixelColor(40, 40), QColor(Qt::red));
        QCOMPARE(image.pixelColor(39, 39).alpha(), 0);
        // The ratio 2 in the key shows that paint took it from the paint device, since none was
        // passed.
        QVERIFY(WynIconsProvider::pixmapCache()->find(
            QStringLiteral("WynIcon-%1-original-2-20-20-1)").arg(file("paint.svg"))));
    }

    void fromQIcon()
    {
        QPixmap red(6, 6);
        red.fill(Qt::red);
        QPixmap green(6, 6);
        green.fill(Qt::green);
        // Braces are needed: with parentheses this line would declare a function taking a QIcon
        // named red.
        const WynIcon all{QIcon(red)};
        QCOMPARE(all.size(), QSize(6, 6));
        QCOMPARE(centre(all.pixmap(1.0, QSize(), QColor(), CheckedDisabled)), QColor(Qt::red));
        QVERIFY(WynIcon(QIcon()).isNull());

        QMap<WidgetState, QIcon> map;
        map.insert(Normal, QIcon(red));
        map.insert(Hover, QIcon(green));
        const WynIcon mapped(map);
        // CheckedHover falls back to the Hover entry, and Checked to Normal because the map has no
        // nearer entry.
        QCOMPARE(centre(mapped.pixmap(1.0, QSize(), QColor(), CheckedHover)), QColor(Qt::green));
        QCOMPARE(centre(mapped.pixmap(1.0, QSize(), QColor(), Checked)), QColor(Qt::red));
        // A map without a Normal entry gives a null icon, even though it holds a usable Hover one.
        QVERIFY(WynIcon(QMap<WidgetState, QIcon>{{Hover, QIcon(green)}}).isNull());
    }

    void frameworkIcons_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("close") << ":/wynui/subcontrols/close-10.svg" << QSize(10, 10);
        QTest::newRow("checkbox") << ":/wynui/subcontrols/checkbox.svg" << QSize(14, 14);
        QTest::newRow("radio") << ":/wynui/subcontrols/radio.svg" << QSize(14, 14);
    }
    void frameworkIcons()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        // This passes the path as a C string. The temporary byte array lives until the end of the
        // statement, so the pointer stays valid for the call.
        const WynIcon icon = m_provider->icon(path.toUtf8().constData());
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.size(), size);
        QVERIFY(!icon.pixmap(2.0, QSize(), QColor(), Checked).isNull());
        QVERIFY(!icon.mask().isNull());
    }
    void frameworkCheckedLooksChecked()
    {
        const WynIcon box = m_provider->icon(QStringLiteral(":/wynui/subcontrols/checkbox.svg"));
        // A missing checked variant would fall back silently and still give a pixmap, so only
        // comparing the two images shows that a checked look exists.
        QVERIFY(box.pixmap(1.0, QSize(), QColor(), Normal).toImage() != box.pixmap(1.0, QSize(), QColor(), Checked).toImage());
    }
};

QTEST_MAIN(TestWynIcon)
#include "tst_wynicon.moc"
