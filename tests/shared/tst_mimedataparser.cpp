/*
 * Sends values through the MimeDataParser encoders and decoders and compares what comes back. A
 * round trip alone would not notice a format change made on both sides, so the page list is also
 * checked against fixed bytes and fed payloads that break off early. The dropped-files tests build
 * real trees in a temporary folder, wrap the paths as file URLs with urlData() and pass them to
 * decodeLocalFiles(). relative() then strips the temporary folder and sorts, so that expected
 * lists can be written as short fixed names.
 */
#include "shared/mimedataparser.h"

#include <QDataStream>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

// The files stay empty, so the dropped-files tests can only be decided by name and suffix, not by
// image content.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Expects absolute paths, as a file URL has no folder to be relative to. setUrls() stores them as
// text/uri-list, the form in which a file manager delivers dropped files.
std::unique_ptr<QMimeData> urlData(const QStringList& paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

// Works on its own copy of the list. Sorting makes the tests independent of the order in which the
// file system lists a folder.
QStringList relative(const QDir& root, QStringList files)
{
    for (QString& file : files)
        file = root.relativeFilePath(file);
    files.sort();
    return files;
}

} // namespace

// The program's clipboard and drag-and-drop formats: types, payload round trips, empty answers for
// missing or short payloads, and the dropped-files walk.
class TestMimeDataParser : public QObject {
    Q_OBJECT

private slots:
    void mimeTypes_data()
    {
        QTest::addColumn<int>("formats");
        QTest::addColumn<QStringList>("types");
        // 126 = 2 + 4 + 8 + 16 + 32 + 64, so all six flags are set, yet five types come back: the
        // hot spot is left out.
        QTest::newRow("all") << 126
                             << QStringList{"text/uri-list", "wynpdfeditor/stamp", "wynpdfeditor/pageslist",
                                            "wynpdfeditor/bookmarkitem", "wynpdfeditor/toolselection"};
        QTest::newRow("hot spot alone") << 4 << QStringList();
        QTest::newRow("pages") << 16 << QStringList{"wynpdfeditor/pageslist"};
        // 12 = 4 + 8: the hot spot bit is dropped without disturbing the stamp bit next to it.
        QTest::newRow("stamp and hot spot") << 12 << QStringList{"wynpdfeditor/stamp"};
        QTest::newRow("none") << 0 << QStringList();
    }
    void mimeTypes()
    {
        QFETCH(int, formats);
        QFETCH(QStringList, types);
        QCOMPARE(MimeDataParser::mimeTypes(formats), types);
    }

    void mimeTypeOfOneFlag_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("type");
        QTest::newRow("2") << 2 << "text/uri-list";
        // Asked for singly, the hot spot does have a type, unlike in the list that mimeTypes()
        // gives.
        QTest::newRow("4") << 4 << "wynpdfeditor/draghotspot";
        QTest::newRow("8") << 8 << "wynpdfeditor/stamp";
        QTest::newRow("16") << 16 << "wynpdfeditor/pageslist";
        QTest::newRow("32") << 32 << "wynpdfeditor/bookmarkitem";
        QTest::newRow("64") << 64 << "wynpdfeditor/toolselection";
        // 24 = 8 + 16 is two flags at once, for which there is no single type, so the answer is
        // empty rather than the first match.
        QTest::newRow("combined") << 24 << QString();
        QTest::newRow("unknown") << 1 << QString();
    }
    void mimeTypeOfOneFlag()
    {
        QFETCH(int, format);
        QFETCH(QString, type);
        QCOMPARE(MimeDataParser::mimeType(format), type);
    }

    void noDataHasNoFormat()
    {
        // Doubling the flag walks through 1, 2, 4 and so on up to 64: the unknown flag 1 and the
        // six known ones.
        for (int format = 1; format <= 64; format <<= 1)
            QVERIFY(!MimeDataParser::hasFormat(nullptr, format));
    }

    // Every payload comes back as it went in; pages come back ascending.
    void pagesListRoundTrip_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QList<unsigned>>("pages");
        QTest::addColumn<bool>("isCut");
        QTest::addColumn<QList<unsigned>>("expected");
        QTest::newRow("sorted on encode") << "{doc-1}" << QList<unsigned>{5, 1, 3} << false << QList<unsigned>{1, 3, 5};
        // Page 0 is a real page index and must not be taken for "no page".
        QTest::newRow("cut") << "{doc-2}" << QList<unsigned>{0} << true << QList<unsigned>{0};
        // The cut flag must survive even when there is no page in front of it in the payload.
        QTest::newRow("no pages") << "{doc-3}" << QList<unsigned>() << true << QList<unsigned>();
        // 4294967295 is the largest 32-bit unsigned value. Handled as a signed number it would
        // become -1 and sort ahead of 7.
        QTest::newRow("large index") << "x" << QList<unsigned>{4294967295u, 7} << false
                                     << QList<unsigned>{7, 4294967295u};
    }
    void pagesListRoundTrip()
    {
        QFETCH(QString, uuid);
        QFETCH(QList<unsigned>, pages);
        QFETCH(bool, isCut);
        QFETCH(QList<unsigned>, expected);
        // The encoder hands over a new object that the caller has to delete, hence the unique_ptr.
        std::unique_ptr<QMimeData> data(MimeDataParser::encodePagesList(PagesListMimeInfo{uuid, pages, isCut}));
        QVERIFY(MimeDataParser::hasFormat(data.get(), MimeDataParser::PagesList));
        // Exactly one format may be present, so that a receiver does not take the pages for
        // something else, such as text.
        QCOMPARE(data->formats(), QStringList{"wynpdfeditor/pageslist"});
        const PagesListMimeInfo back = MimeDataParser::decodePagesList(data.get());
        QCOMPARE(back.docUuid, uuid);
        QCOMPARE(back.pages, expected);
        QCOMPARE(back.isCut, isCut);
    }

    // The byte layout others rely on: big-endian Qt stream forms, field by field.
    void pagesListBytes()
    {
        std::unique_ptr<QMimeData> data(MimeDataParser::encodePagesList(PagesListMimeInfo{"ab", {2, 1}, true}));
        // In Qt's stream form a string starts with its length in bytes, so the two UTF-16
        // characters of "ab" give 4. Then come the page count 2, the pages in sorted order
        // although they went in as 2, 1, and one byte for the cut flag.
        const QByteArray expected = QByteArray::fromHex("00000004" "00610062" "00000002" "00000001" "00000002" "01");
        QCOMPARE(data->data("wynpdfeditor/pageslist"), expected);
    }

    // A short payload keeps what is there and leaves the rest empty.
    void pagesListShortPayload_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QList<unsigned>>("pages");
        QTest::addColumn<bool>("isCut");
        // Both counted pages are there and only the flag is missing, which must read as a copy,
        // not a cut.
        QTest::newRow("no cut flag") << QByteArray::fromHex("00000002" "0061" "00000002" "00000004" "00000009") << "a"
                                     << QList<unsigned>{4, 9} << false;
        // The count promises three pages but the data ends after one, and that one must be kept.
        // Qt's own operator for reading a whole list empties it when the stream runs short, so
        // using it in the decoder would fail this row.
        QTest::newRow("fewer pages than counted") << QByteArray::fromHex("00000002" "0061" "00000003" "00000004")
                                                  << "a" << QList<unsigned>{4} << false;
        QTest::newRow("identity only") << QByteArray::fromHex("00000002" "0061") << "a" << QList<unsigned>() << false;
        // An empty but not null array, meant as a format that is present with nothing in it.
        QTest::newRow("empty") << QByteArray("") << QString() << QList<unsigned>() << false;
        // The length asks for 16 bytes and only two follow, so the identity cannot be read and
        // nothing behind it may be made up.
        QTest::newRow("broken identity") << QByteArray::fromHex("000000100061") << QString() << QList<unsigned>()
                                         << false;
    }
    void pagesListShortPayload()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, uuid);
        QFETCH(QList<unsigned>, pages);
        QFETCH(bool, isCut);
        QMimeData data;
        // Sets the raw bytes directly, as the encoder would never write a payload that breaks off.
        data.setData("wynpdfeditor/pageslist", bytes);
        const PagesListMimeInfo back = MimeDataParser::decodePagesList(&data);
        QCOMPARE(back.docUuid, uuid);
        QCOMPARE(back.pages, pages);
        QCOMPARE(back.isCut, isCut);
    }

    void bookmarkRoundTrip_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::newRow("plain") << "3/1/4";
        // The bytes are spelled out as UTF-8 so that the test does not depend on the encoding of
        // the source file.
        QTest::newRow("non-ASCII") << QString::fromUtf8("Kapitel \xc3\xbc / \xe7\xab\xa0");
        QTest::newRow("empty") << "";
    }
    void bookmarkRoundTrip()
    {
        QFETCH(QString, identifier);
        std::unique_ptr<QMimeData> data(MimeDataParser::encodeBookmarkItem(identifier));
        QVERIFY(MimeDataParser::hasFormat(data.get(), MimeDataParser::BookmarkItem));
        QCOMPARE(MimeDataParser::decodeBookmarkItem(data.get()), identifier);
    }

    void stampPayloadRoundTrip()
    {
        // Contains zero bytes and 0xff on purpose: the payload must be carried by its length and
        // never pass through text, where it would be cut short or altered.
        const QByteArray bytes = QByteArray::fromHex("0000000100ff10");
        std::unique_ptr<QMimeData> data(MimeDataParser::encodeStampPayload(bytes));
        QVERIFY(MimeDataParser::hasFormat(data.get(), MimeDataParser::Stamp));
        QCOMPARE(MimeDataParser::decodeStampPayload(data.get()), bytes);
    }

    void dragInfoRoundTrip()
    {
        QPixmap pixmap(7, 5);
        pixmap.fill(QColor(10, 200, 30));
        // A negative coordinate shows that the sign of the hot spot survives; the hot spot may lie
        // outside the pixmap.
        const MimeDataParser::DragInfo info{QPoint(-3, 4), pixmap, QVariant(QSize(120, 80))};
        QMimeData data;
        // dragInfoPayload() gives only the bytes, so the test has to store them under the hot spot
        // type itself.
        data.setData("wynpdfeditor/draghotspot", MimeDataParser::dragInfoPayload(info));
        const MimeDataParser::DragInfo back = MimeDataParser::decodeDragInfo(&data);
        QCOMPARE(back.hotSpot, QPoint(-3, 4));
        QCOMPARE(back.pixmap.size(), QSize(7, 5));
        // Point (3, 2) is the centre of the 7 x 5 pixmap. An exact colour can be expected because
        // Qt streams pixmaps as PNG, which loses nothing.
        QCOMPARE(back.pixmap.toImage().pixelColor(3, 2), QColor(10, 200, 30));
        QCOMPARE(back.info.toSize(), QSize(120, 80));
    }

    // Missing formats give the empty answers, for every decoder.
    void missingFormatsGiveEmptyValues()
    {
        QMimeData other;
        other.setText("text only");
        // Runs the same checks for no data at all and for data that holds only text. The casts
        // give both list entries one type, without which the loop would not compile.
        for (const QMimeData* data : {static_cast<const QMimeData*>(nullptr), static_cast<const QMimeData*>(&other)}) {
            const MimeDataParser::DragInfo info = MimeDataParser::decodeDragInfo(data);
            QVERIFY(info.hotSpot.isNull());
            QVERIFY(info.pixmap.isNull());
            QVERIFY(!info.info.isValid());
            const PagesListMimeInfo pages = MimeDataParser::decodePagesList(data);
            QVERIFY(pages.docUuid.isEmpty());
            QVERIFY(pages.pages.isEmpty());
            QVERIFY(!pages.isCut);
            QVERIFY(MimeDataParser::decodeBookmarkItem(data).isEmpty());
            QVERIFY(MimeDataParser::decodeStampPayload(data).isEmpty());
            QVERIFY(MimeDataParser::decodeLocalFiles(data, {"png"}).isEmpty());
        }
    }

    // The drag source's QDrag gets the hot spot once the event loop runs its drag.
    void encodeDragInfoFillsRunningDrag()
    {
        // encodeDragInfo() is given only this object, not the drag, so the drag has to be its
        // child to be found. Being the parent, it also deletes the drag at the end of the test.
        QObject source;
        auto* drag = new QDrag(&source);
        auto* data = new QMimeData;
        data->setData("wynpdfeditor/stamp", "s");
        // The drag now owns the data, so the test must not delete it.
        drag->setMimeData(data);
        QPixmap pixmap(9, 6);
        pixmap.fill(Qt::red);
        drag->setPixmap(pixmap);
        drag->setHotSpot(QPoint(2, 3));
        MimeDataParser::encodeDragInfo(&source, QSize(40, 30));
        // Nothing may be there yet: the call only schedules the work, because in real use the drag
        // gets its final pixmap and hot spot, and starts, after the call.
        QVERIFY(!MimeDataParser::hasFormat(data, MimeDataParser::DragHotspot));
        QCoreApplication::sendPostedEvents();
        // Keeps the event loop turning until the format shows up or the time limit passes, so it
        // does not matter whether the work was posted as an event or started by a timer.
        QTRY_VERIFY(MimeDataParser::hasFormat(data, MimeDataParser::DragHotspot));
        const MimeDataParser::DragInfo info = MimeDataParser::decodeDragInfo(data);
        QCOMPARE(info.hotSpot, QPoint(2, 3));
        QCOMPARE(info.pixmap.size(), QSize(9, 6));
        QCOMPARE(info.info.toSize(), QSize(40, 30));
        // Passes if it returns: a call without a source must do no harm.
        MimeDataParser::encodeDragInfo(nullptr, QVariant());
    }

    void localFiles_data()
    {
        // All three columns hold names relative to the temporary folder: the files to create, the
        // entries to drop, and the files to be found, in sorted order.
        QTest::addColumn<QStringList>("make");
        QTest::addColumn<QStringList>("drop");
        QTest::addColumn<QStringList>("expected");
        // The suffix is compared without regard to case, while the result keeps the spelling found
        // on disk.
        QTest::newRow("capital suffix")
            << QStringList{"a.PNG", "b.txt"} << QStringList{"a.PNG", "b.txt"} << QStringList{"a.PNG"};
        QTest::newRow("folder through subfolders")
            << QStringList{"f/x.png", "f/sub/y.jpg", "f/sub/deeper/z.Jpeg", "f/sub/note.pdf"} << QStringList{"f"}
            << QStringList{"f/sub/deeper/z.Jpeg", "f/sub/y.jpg", "f/x.png"};
        QTest::newRow("mix of file and folder")
            << QStringList{"one.bmp", "g/two.tiff", "g/skip.doc"} << QStringList{"one.bmp", "g"}
            << QStringList{"g/two.tiff", "one.bmp"};
        // The filter applies to a file dropped directly as well as to files found inside a folder.
        QTest::newRow("nothing supported") << QStringList{"h/a.txt", "c.pdf"} << QStringList{"h", "c.pdf"}
                                           << QStringList();
        // The suffix would fit, but the file does not exist and so must not be reported.
        QTest::newRow("missing path") << QStringList() << QStringList{"gone.png"} << QStringList();
    }
    void localFiles()
    {
        QFETCH(QStringList, make);
        QFETCH(QStringList, drop);
        QFETCH(QStringList, expected);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QDir root(tmp.path());
        for (const QString& file : make)
            touch(root.filePath(file));
        QStringList paths;
        for (const QString& entry : drop)
            paths << root.filePath(entry);
        const auto data = urlData(paths);
        // Suffixes are given in lower case and without the dot.
        const QStringList suffixes{"png", "jpg", "jpeg", "bmp", "tif", "tiff"};
        QCOMPARE(relative(root, MimeDataParser::decodeLocalFiles(data.get(), suffixes)), expected);
    }

    // A huge dropped folder is walked only so far, so the GUI thread is not held for long.
    void folderWalkIsBounded()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QDir root(tmp.path());
        // Each image gets a folder of its own, so the walk meets 30 folders and 30 files, 60
        // entries in all.
        for (int i = 0; i < 30; ++i)
            touch(root.filePath(QStringLiteral("big/%1/img.png").arg(i)));
        const auto data = urlData({root.filePath("big")});
        // Without a third argument the built-in limit must be wide enough for this small tree.
        QCOMPARE(MimeDataParser::decodeLocalFiles(data.get(), {"png"}).size(), 30);
        const QStringList bounded = MimeDataParser::decodeLocalFiles(data.get(), {"png"}, 20);
        // Only the upper bound is checked. Whether the limit counts files or visited entries is
        // left open, and with entries counted fewer than 20 images would come back.
        QVERIFY(bounded.size() <= 20);
    }

    // A folder link that points back up is not followed round and round.
    void folderLinkLoopEnds()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QDir root(tmp.path());
        touch(root.filePath("loop/a.png"));
        // Following this link would find the same image again as loop/back/a.png, then
        // loop/back/back/a.png and so on. The expected list holds it once.
        QVERIFY(QFile::link(root.filePath("loop"), root.filePath("loop/back")));
        const auto data = urlData({root.filePath("loop")});
        QCOMPARE(relative(root, MimeDataParser::decodeLocalFiles(data.get(), {"png"})), QStringList{"loop/a.png"});
    }
};

// Creates the application object that QPixmap, QDrag and the event loop in these tests need.
QTEST_MAIN(TestMimeDataParser)
#include "tst_mimedataparser.moc"
