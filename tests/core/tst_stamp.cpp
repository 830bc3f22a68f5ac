/*
 * Checks how a Stamp measures, validates, streams, imports, paints and prints itself. Qt Test runs
 * initTestCase() first, which starts the application fixture that later hands out source folders,
 * and then the other slots in the order of their declaration. A slot with a "_data" partner runs
 * once per row and fetches the row's columns by name. The slots share one cache folder and do not
 * empty it, so files saved by one are still there for the next, and import() compares listings
 * taken before and after instead of expecting an empty folder.
 */
#include "core/structures/stamp.h"
#include "shared/mimedataparser.h"

#include "appfixture.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QtTest>

#include <memory>

namespace {

// Sets both colours because a stamp without a background is expected to be invalid. The red parts,
// 0xFF behind and 0xC7 in front, lie on either side of the 0xE0 limit by which the painting tests
// tell ink from background.
Stamp textStamp(const QString& text, bool date = false, bool time = false)
{
    Stamp s;
    s.text = text;
    s.backgroundColor = QColor(0xFF, 0xF8, 0xDE);
    s.foregroundColor = QColor(0xC7, 0x50, 0x50);
    s.addDate = date;
    s.addTime = time;
    return s;
}

// The default name is 32 lower-case hex digits, the form of a cache name. An image stamp with a
// path for a name is expected to be invalid even though its pixmap is good. Text and colours keep
// their defaults.
Stamp imageStamp(const QSize& pixels, const QString& name = QStringLiteral("0123456789abcdef0123456789abcdef"))
{
    Stamp s;
    QPixmap pixmap(pixels);
    pixmap.fill(Qt::darkGreen);
    s.pixmap = pixmap;
    s.imageName = name;
    return s;
}

// The size and colour are repeated elsewhere: import() expects 40 x 20 pixels and a strong blue,
// and the SVG in import_data() is drawn to match, since #1478dc is 20, 120, 220.
QImage picture()
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(qRgb(20, 120, 220));
    return image;
}

// A file that cannot be opened reads as an empty array, so a caller sees a difference in content
// and not an error.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lists files without folders, so the "sub" folder made by cacheNames() does not count.
// entryList() sorts by name by default, which lets two listings be compared directly.
QStringList cacheFiles()
{
    return QDir(Stamp::customStampsFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

} // namespace

class TestStamp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(m_app.start(), qPrintable(m_app.error())); }
    void cleanupTestCase() { m_app.stop(); }

    void size_data();
    void size();
    void validity_data();
    void validity();
    void streamRoundTrip();
    void damagedPayload();
    void import_data();
    void import();
    void cacheNames_data();
    void cacheNames();
    void linkOutOfCacheRefused();
    void paintsTextStamp();
    void dateOnlyFillsInnerBox();
    void imagePixmapAtRatio();
    void debugText_data();
    void debugText();

private:
    AppFixture::Fixture m_app;
};

// At scale 1 a stamp is 135 wide. A text stamp is 40 high, or 52 with a date, a time or both. An
// image keeps its proportions: 300 x 100 gives 135 * 100 / 300 = 45.
void TestStamp::size_data()
{
    QTest::addColumn<Stamp>("stamp");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("expected");

    QTest::newRow("text") << textStamp("Approved") << 1.0 << QSize(135, 40);
    QTest::newRow("text with date") << textStamp("Approved", true) << 1.0 << QSize(135, 52);
    QTest::newRow("text with time") << textStamp("Approved", false, true) << 1.0 << QSize(135, 52);
    QTest::newRow("date and time at 2") << textStamp("Approved", true, true) << 2.0 << QSize(270, 104);
    QTest::newRow("text at 2") << textStamp("Approved") << 2.0 << QSize(270, 80);
    // 135 * 1.5 is 202.5, which rounds up to 203.
    QTest::newRow("text at 1.5") << textStamp("Approved") << 1.5 << QSize(203, 60);
    QTest::newRow("wide image") << imageStamp(QSize(300, 100)) << 1.0 << QSize(135, 45);
    QTest::newRow("tall image") << imageStamp(QSize(100, 300)) << 1.0 << QSize(135, 405);
    // 135 * 101 / 200 is 68.175, which rounds to 68.
    QTest::newRow("rounded image height") << imageStamp(QSize(200, 101)) << 1.0 << QSize(135, 68);
    QTest::newRow("invalid") << textStamp(QString()) << 1.0 << QSize(-1, -1);
    // The invalid size is scaled like a valid one, so callers cannot test for -1 alone; a negative
    // value is the sign of an invalid stamp.
    QTest::newRow("invalid at 2") << textStamp(QString()) << 2.0 << QSize(-2, -2);
}

void TestStamp::size()
{
    QFETCH(Stamp, stamp);
    QFETCH(double, scale);
    QFETCH(QSize, expected);
    stamp.setScale(scale);
    QCOMPARE(stamp.size(), expected);
}

void TestStamp::validity_data()
{
    QTest::addColumn<Stamp>("stamp");
    QTest::addColumn<bool>("textStamp");
    QTest::addColumn<bool>("valid");

    Stamp noBackground = textStamp("Draft");
    noBackground.backgroundColor = QColor();
    // The image name stays set while the pixmap goes. The row below still expects an image stamp,
    // so the kind does not depend on the pixmap being there.
    Stamp noPicture = imageStamp(QSize(10, 10));
    noPicture.pixmap = QPixmap();

    QTest::newRow("text") << textStamp("Draft") << true << true;
    // A date does not make up for a missing text: the stamp counts as a text stamp, but not as a
    // valid one.
    QTest::newRow("empty text with date") << textStamp(QString(), true) << true << false;
    QTest::newRow("no background") << noBackground << true << false;
    QTest::newRow("image") << imageStamp(QSize(10, 10)) << false << true;
    QTest::newRow("image without picture") << noPicture << false << false;
    QTest::newRow("image named outside the cache") << imageStamp(QSize(10, 10), "../../secret.png") << false << false;
    QTest::newRow("image with an absolute path") << imageStamp(QSize(10, 10), "/etc/passwd") << false << false;
}

void TestStamp::validity()
{
    QFETCH(Stamp, stamp);
    // This local variable hides the helper function textStamp() for the rest of the slot.
    QFETCH(bool, textStamp);
    QFETCH(bool, valid);
    QCOMPARE(stamp.isTextStamp(), textStamp);
    QCOMPARE(stamp.hasImage(), !textStamp);
    QCOMPARE(stamp.isValid(), valid);
}

// Sends a text stamp and an image stamp through the mime data and reads them back in two ways:
// with the stream operator into an existing stamp, and with decodeStamp(), which returns a new
// one. The fields that differ from a default stamp are spread over the two originals.
void TestStamp::streamRoundTrip()
{
    Stamp text = textStamp("Approved", true, false);
    text.standard = true;
    text.setScale(3.0);
    Stamp image = imageStamp(QSize(30, 10));
    image.addTime = true;

    for (const Stamp& original : {text, image}) {
        // The test owns the encoded mime data, so the unique_ptr deletes it at the end of the
        // pass.
        std::unique_ptr<QMimeData> data(MimeDataParser::encodeStamp(original));
        QVERIFY(data->hasFormat(QStringLiteral("wynpdfeditor/stamp")));

        Stamp read;
        // Neither the default 1.0 nor the 3.0 of the text original, so the check below notices if
        // reading resets or overwrites the scale.
        read.setScale(0.5);
        QDataStream stream(data->data(QStringLiteral("wynpdfeditor/stamp")));
        stream >> read;
        QCOMPARE(stream.status(), QDataStream::Ok);
        QCOMPARE(read.standard, original.standard);
        QCOMPARE(read.text, original.text);
        QCOMPARE(read.backgroundColor, original.backgroundColor);
        QCOMPARE(read.foregroundColor, original.foregroundColor);
        QCOMPARE(read.addDate, original.addDate);
        QCOMPARE(read.addTime, original.addTime);
        QCOMPARE(read.imageName, original.imageName);
        QCOMPARE(read.pixmap.size(), original.pixmap.size());
        QCOMPARE(read.pixmap.toImage(), original.pixmap.toImage());
        QCOMPARE(read.scale(), 0.5); // the scale is not part of the stream

        const Stamp decoded = MimeDataParser::decodeStamp(data.get());
        QCOMPARE(decoded.text, original.text);
        QCOMPARE(decoded.imageName, original.imageName);
        // decodeStamp() starts from a new stamp, so the result has the default scale even where
        // the original had 3.0.
        QCOMPARE(decoded.scale(), 1.0);
    }
}

void TestStamp::damagedPayload()
{
    std::unique_ptr<QMimeData> data(MimeDataParser::encodeStamp(textStamp("Approved", true)));
    const QByteArray whole = data->data(QStringLiteral("wynpdfeditor/stamp"));

    // Cut short after the text: what was read must not leak into the stamp.
    std::unique_ptr<QMimeData> cut(MimeDataParser::encodeStampPayload(whole.left(whole.size() / 2)));
    const Stamp fromCut = MimeDataParser::decodeStamp(cut.get());
    QVERIFY(fromCut.text.isEmpty());
    QVERIFY(!fromCut.isValid());

    // Reading is all or nothing: a stamp that already has values must keep them when the stream
    // ends early.
    Stamp kept = textStamp("Kept");
    QDataStream stream(whole.left(5));
    stream >> kept;
    QCOMPARE(kept.text, QStringLiteral("Kept"));

    // Mime data without the stamp format decodes to an invalid stamp; its plain text is not taken
    // as the stamp's text.
    QMimeData other;
    other.setText(QStringLiteral("Approved"));
    QVERIFY(!MimeDataParser::decodeStamp(&other).isValid());
}

void TestStamp::import_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("writeFormat"); // empty: the bytes of "content" are written
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("cachedFormat"); // empty: the import fails

    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">"
                           "<rect width=\"40\" height=\"20\" fill=\"#1478dc\"/></svg>";
    QTest::newRow("jpeg kept as it is") << "photo.jpg" << QByteArray("jpg") << QByteArray() << QByteArray("jpeg");
    QTest::newRow("png") << "picture.png" << QByteArray("png") << QByteArray() << QByteArray("png");
    QTest::newRow("bmp as png") << "picture.bmp" << QByteArray("bmp") << QByteArray() << QByteArray("png");
    QTest::newRow("svg as png") << "drawing.svg" << QByteArray() << svg << QByteArray("png");
    QTest::newRow("svg in capitals") << "DRAWING.SVG" << QByteArray() << svg << QByteArray("png");
    // The source is a good picture that Qt itself has saved, yet the import must refuse it.
    QTest::newRow("read by Qt, not by the engine") << "icon.xpm" << QByteArray("xpm") << QByteArray() << QByteArray();
    QTest::newRow("svg Qt cannot read") << "broken.svg" << QByteArray() << QByteArray("<svg") << QByteArray();
    QTest::newRow("not a picture") << "notes.png" << QByteArray() << QByteArray("just some text") << QByteArray();
    // The format "-" is a marker: import() writes no file at all, so the path leads nowhere.
    QTest::newRow("missing file") << "missing.png" << QByteArray("-") << QByteArray() << QByteArray();
}

void TestStamp::import()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, writeFormat);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, cachedFormat);

    // A folder named after the row keeps the rows' source files apart.
    const QString source = m_app.newFolder(QStringLiteral("import_%1").arg(QTest::currentDataTag())) + "/" + fileName;
    if (writeFormat.isEmpty()) {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    } else if (writeFormat != "-") {
        QVERIFY(picture().save(source, writeFormat.constData()));
    }

    const QStringList before = cacheFiles();
    const QString name = Stamp::saveImageToCache(source);
    if (cachedFormat.isEmpty()) {
        QVERIFY(name.isEmpty());
        // A failed import must leave nothing behind, not even a partly written file.
        QCOMPARE(cacheFiles(), before);
        return;
    }
    // The cache name has no extension, so the format below has to be found from the file's
    // content.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(name).hasMatch());
    const QString cached = Stamp::customStampsFolder() + name;
    QImageReader reader(cached);
    QCOMPARE(reader.format(), cachedFormat);
    if (cachedFormat == "jpeg")
        QCOMPARE(readAll(cached), readAll(source));
    // Neither the group nor others may read the cached copy; the masked permissions must be empty.
    QCOMPARE(QFile::permissions(cached) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

    const QPixmap loaded = Stamp::loadImageFromCache(name);
    QCOMPARE(loaded.size(), QSize(40, 20));
    // Looks at the middle of the picture and leaves room below the original blue of 220, because
    // JPEG does not keep colours exactly.
    QCOMPARE(QColor(loaded.toImage().pixel(20, 10)).blue() > 180, true);
}

void TestStamp::cacheNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("cache name") << "0123456789abcdef0123456789abcdef" << true;
    QTest::newRow("parent") << "../outside.png" << false;
    QTest::newRow("deeper parent") << "sub/../../outside.png" << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("absolute") << "/tmp/outside.png" << false;
    QTest::newRow("sub folder") << "sub/inside.png" << false;
    QTest::newRow("back slash") << "..\\outside.png" << false;
    QTest::newRow("empty") << "" << false;
}

void TestStamp::cacheNames()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);

    // A real picture sits where each refused name points, so that only the name check stops it.
    QDir().mkpath(Stamp::customStampsFolder() + "sub");
    // cleanPath() resolves the "..", which gives the file next to the cache folder. The rows
    // "parent" and "deeper parent" both lead to it.
    const QString outside = QDir::cleanPath(Stamp::customStampsFolder() + "../outside.png");
    QVERIFY(picture().save(outside, "png"));
    QVERIFY(picture().save(Stamp::customStampsFolder() + "sub/inside.png", "png"));
    QVERIFY(picture().save(Stamp::customStampsFolder() + "0123456789abcdef0123456789abcdef", "png"));
    if (name.startsWith('/'))
        QVERIFY(picture().save(name, "png"));

    QCOMPARE(Stamp::isCacheName(name), accepted);
    QCOMPARE(Stamp::cachePath(name).isEmpty(), !accepted);
    QCOMPARE(Stamp::loadImageFromCache(name).isNull(), !accepted);
    // The absolute path is outside the cache folder, so the row removes its own file.
    if (name.startsWith('/'))
        QFile::remove(name);
}

// The link's name has the same form as an accepted cache name, so the refusal has to come from
// where the link leads.
void TestStamp::linkOutOfCacheRefused()
{
    const QString outside = m_app.newFolder(QStringLiteral("outside")) + "/secret.png";
    QVERIFY(picture().save(outside, "png"));
    QDir().mkpath(Stamp::customStampsFolder());
    const QString link = Stamp::customStampsFolder() + "fedcba9876543210fedcba9876543210";
    QVERIFY(QFile::link(outside, link));
    QVERIFY(Stamp::loadImageFromCache(QFileInfo(link).fileName()).isNull());
}

// Samples single pixels of the 135 x 40 picture: the corner is transparent, the middle of the top
// edge has the border colour and a point near the left edge has the background colour.
void TestStamp::paintsTextStamp()
{
    const Stamp stamp = textStamp("APPROVED");
    const QImage image = stamp.toPixmap(stamp.size(), 1.0, 1.0).toImage();
    QCOMPARE(image.size(), QSize(135, 40));
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0); // rounded corner
    QCOMPARE(QColor(image.pixel(67, 0)).name(), stamp.foregroundColor.name());
    QCOMPARE(QColor(image.pixel(7, 20)).name(), stamp.backgroundColor.name());
    // Counts pixels with a red part below 0xE0 inside the border. Text at 0xC7 counts and
    // background at 0xFF does not; the limit of 50 only asks for visible writing, whatever the
    // font.
    int textPixels = 0;
    for (int y = 5; y < 35; ++y)
        for (int x = 5; x < 130; ++x)
            textPixels += QColor(image.pixel(x, y)).red() < 0xE0;
    QVERIFY2(textPixels > 50, qPrintable(QString::number(textPixels)));

    const QImage faint = stamp.toPixmap(stamp.size(), 1.0, 0.5).toImage();
    // Half opacity turns an alpha of 255 into about 128; the margin of 2 allows for rounding.
    QVERIFY(qAbs(qAlpha(faint.pixel(7, 20)) - 128) <= 2);
}

void TestStamp::dateOnlyFillsInnerBox()
{
    // Without a text the date is centred in the whole inner box; under a text it keeps to the
    // lower part.
    const auto inkCentre = [](const Stamp& stamp) {
        // The box is passed outright, as a stamp without a text is not valid and size() gives no
        // usable size for it. 52 is the height of a text stamp with a date.
        const QImage image = stamp.toPixmap(QSize(135, 52), 1.0, 1.0).toImage();
        double sum = 0;
        int count = 0;
        for (int y = 6; y < 46; ++y)
            for (int x = 6; x < 129; ++x)
                if (QColor(image.pixel(x, y)).red() < 0xE0) {
                    sum += y;
                    ++count;
                }
        // Without ink the result is -1, which is 27 away from the middle and so fails the check
        // below.
        return count ? sum / count : -1.0;
    };
    Stamp dateOnly = textStamp(QString(), true);
    const double centre = inkCentre(dateOnly);
    // 26 is the middle of the 52 rows. A date kept to the lower part would give a clearly larger
    // mean.
    QVERIFY2(qAbs(centre - 26) < 3, qPrintable(QString::number(centre)));

    Stamp stamp = textStamp("A");
    QVERIFY(stamp.dateTimeText().isEmpty());
    stamp.addDate = true;
    const QString date = stamp.dateTimeText();
    stamp.addTime = true;
    // With both flags set the time comes first, then a comma and a blank, then the same date text
    // as before.
    QVERIFY(stamp.dateTimeText().endsWith(QStringLiteral(", ") + date));
}

// The stamp measures 135 x 45, so a ratio of 2 needs 270 x 90 device pixels. The last pixel, 269
// and 89, must be green: the image fills the pixmap right to the corner.
void TestStamp::imagePixmapAtRatio()
{
    Stamp stamp = imageStamp(QSize(300, 100));
    const QPixmap pixmap = stamp.toPixmap(stamp.size(), 2.0, 1.0);
    QCOMPARE(pixmap.size(), QSize(270, 90));
    QCOMPARE(pixmap.devicePixelRatio(), 2.0);
    const QImage image = pixmap.toImage();
    QCOMPARE(QColor(image.pixel(269, 89)), QColor(Qt::darkGreen));
}

void TestStamp::debugText_data()
{
    QTest::addColumn<Stamp>("stamp");
    QTest::addColumn<QString>("expected");
    Stamp standard = textStamp("Approved", true, true);
    standard.standard = true;
    QTest::newRow("standard") << standard << "stamp(standard, Approved, #fff8de, #c75050, addDate, addTime)";
    QTest::newRow("custom") << textStamp("Mine") << "stamp(custom, Mine, #fff8de, #c75050)";
}

// Each QDebug is a temporary that is gone at the end of its statement, so the string is complete
// on the next line. QDebug may put a blank behind the output, hence the trimming.
void TestStamp::debugText()
{
    QFETCH(Stamp, stamp);
    QFETCH(QString, expected);
    QString text;
    QDebug(&text) << stamp;
    QCOMPARE(text.trimmed(), expected);

    QString image;
    QDebug(&image) << imageStamp(QSize(3, 2));
    QVERIFY2(image.startsWith("stamp(0123456789abcdef0123456789abcdef, QPixmap("), qPrintable(image));
}

// TestStamp is a Q_OBJECT class declared in a source file, so its moc output has to be included
// here, after the class.
APPFIXTURE_MAIN(TestStamp)
#include "tst_stamp.moc"
