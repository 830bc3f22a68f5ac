// The stamps list and its file: the standard stamps of a fresh configuration, damaged and foreign
// files left as they are, a failed write that keeps the previous file, and custom stamps that come
// back after a restart, newest first.
#include "ui/models/stampsmodel.h"

#include "shared/mimedataparser.h"
#include "shared/style.h"

#include "appfixture.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QtTest>

#include <sys/resource.h>

#include <csignal>
#include <memory>

namespace {

// Tests the stamps list against real files, looking at both the rows listed and the bytes on disk.
// Each test gets its own folder, and a second model opened on the same stamps.dat plays the part
// of a restart. The helpers build the file form without the model, so that reading and writing are
// not merely checked against each other. Imported images go to one folder shared by all models, so
// the test that counts them empties it first. FileSizeLimit makes a write break off partway.
struct Expected {
    QString text;
    QColor background;
    QColor foreground;
};

// Used in pairs: the plain name is a stamp's background, the Dark one its foreground.
const QColor Green(0xEE, 0xF7, 0xE6), GreenDark(0x8C, 0xC6, 0x54);
const QColor Red(0xEF, 0xCE, 0xCE), RedDark(0xC7, 0x50, 0x50);
const QColor Grey(0xD9, 0xD7, 0xD4), GreyDark(0x76, 0x70, 0x63);

// The order counts, since tests compare it row by row. The nine entries are also the 9 in the row
// counts further down.
QVector<Expected> standardStamps()
{
    return {{"Accepted", Green, GreenDark}, {"Disclaim", Red, RedDark},    {"Withdraw", Grey, GreyDark},
            {"Finished", Green, GreenDark}, {"Completed", Green, GreenDark}, {"Private", Grey, GreyDark},
            {"Common", Grey, GreyDark},     {"For Comments", Grey, GreyDark}, {"Forbidden", Red, RedDark}};
}

// Both colours are always set, because a text stamp without them is refused. Passing an empty text
// builds a stamp that is meant to be rejected.
Stamp textStamp(const QString& text, bool date = false, bool time = false)
{
    Stamp s;
    s.text = text;
    s.backgroundColor = QColor(0xFF, 0xF8, 0xDE);
    s.foregroundColor = QColor(0xE2, 0x8B, 0x2E);
    s.addDate = date;
    s.addTime = time;
    return s;
}

// The file form, written here independently of the model.
void writeRecord(QDataStream& out, const Stamp& s)
{
    // The order of the fields is the format. QDataStream writes a bool as 1 byte, a colour as 11,
    // and a string as a 4-byte length plus 2 bytes per character, with a null string being the
    // length alone. A stamp "First" without an image thus takes 1 + 14 + 11 + 11 + 1 + 1 + 4 = 43
    // bytes.
    out << s.standard << s.text << s.backgroundColor << s.foregroundColor << s.addDate << s.addTime << s.imageName;
}

// Builds a whole file: an 8-byte header of magic and version, then the records with no count
// before them, so a reader goes on until the data ends. Other header values make files the model
// must refuse.
QByteArray fileBytes(const QVector<Stamp>& stamps, quint32 magic = 0xABCABCAB, qint32 version = 1)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << magic << version;
    for (const Stamp& s : stamps)
        writeRecord(out, s);
    return bytes;
}

// A file that is missing or cannot be opened gives an empty array, just like an empty file.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Takes the base class so that it serves the proxy as well. A row that does not exist gives a
// default Stamp.
Stamp stampAt(const QAbstractItemModel& model, int row)
{
    return model.index(row, 0).data(StampsModel::StampRole).value<Stamp>();
}

// Reduces a model to one list, so that a single comparison covers order, number and kind. Image
// stamps have no text and appear as "image:" with their file name.
QStringList texts(const QAbstractItemModel& model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) {
        const Stamp s = stampAt(model, row);
        out << (s.isTextStamp() ? s.text : QStringLiteral("image:") + s.imageName);
    }
    return out;
}

QStringList standardTexts()
{
    QStringList out;
    for (const Expected& e : standardStamps())
        out << e.text;
    return out;
}

// Every write of the process fails past this many bytes while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, the
        // write simply fails, so this has to come before the limit is lowered.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Only the soft limit is lowered. An ordinary process may not raise its hard limit again,
        // and then the destructor could not restore it.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes up before the old handler returns; the other way round, a write in
        // between could still end the process.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
};

} // namespace

class TestStampsModel : public QObject {
    Q_OBJECT

    AppFixture::Fixture m_app;
    // Set by init for each test, so stamps.dat does not exist until the test or a model writes it.
    QString m_folder;
    int m_case = 0;

    QString path() const { return m_folder + QStringLiteral("/stamps.dat"); }

    // A failed check in here leaves only this helper; the test is marked failed but goes on.
    void writeFile(const QByteArray& bytes)
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }

    QString imageFile(const QString& name, const QColor& color)
    {
        // The 40 by 20 size is checked again after the restart in
        // customStampsRoundTripAcrossARestart.
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(color);
        const QString file = m_folder + QLatin1Char('/') + name;
        image.save(file, "png");
        return file;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_app.start(), qPrintable(m_app.error()));
        QApplication::setStyle(new Style);
    }
    void cleanupTestCase() { m_app.stop(); }
    void init() { m_folder = m_app.newFolder(QStringLiteral("case%1").arg(++m_case)); }

    void freshConfigurationGetsTheStandardStamps()
    {
        QVERIFY(!QFile::exists(path()));
        // Creating the model is enough to write the file; no writeToFile is called before its
        // bytes are compared below.
        StampsModel model(path());
        const QVector<Expected> expected = standardStamps();
        QCOMPARE(model.rowCount(), expected.size());
        for (int row = 0; row < expected.size(); ++row) {
            const Stamp s = stampAt(model, row);
            QVERIFY(s.standard);
            QVERIFY(model.index(row).data(StampsModel::IsStandardRole).toBool());
            QCOMPARE(s.text, expected.at(row).text);
            QCOMPARE(s.backgroundColor, expected.at(row).background);
            QCOMPARE(s.foregroundColor, expected.at(row).foreground);
            QVERIFY(!s.addDate && !s.addTime && s.imageName.isEmpty());
        }
        // There is no display text, so whatever shows a stamp has to take it from StampRole.
        QVERIFY(!model.index(0).data(Qt::DisplayRole).isValid());

        // The file is byte for byte what the format says.
        QVector<Stamp> stamps;
        for (int row = 0; row < model.rowCount(); ++row)
            stamps << stampAt(model, row);
        QCOMPARE(readAll(path()), fileBytes(stamps));
        StampsModel again(path());
        QCOMPARE(texts(again), standardTexts());
    }

    void headerWithoutRecordsIsAnEmptyList()
    {
        // A header without records is a valid file, unlike a missing one: somebody who removed all
        // stamps must not get the standard ones back.
        writeFile(fileBytes({}));
        StampsModel model(path());
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(readAll(path()), fileBytes({}));
    }

    // A file whose header does not read gives the standard stamps but stays as it is; the next
    // write first keeps it beside as "stamps.dat.bak".
    void unreadableHeaderKeepsTheFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QVector<Stamp> custom{textStamp(QStringLiteral("Mine"))};
        QTest::newRow("empty") << QByteArray();
        // The first two bytes of the magic, which QDataStream writes with the high byte first.
        QTest::newRow("shorter than the magic") << QByteArray("\xAB\xCA", 2);
        QTest::newRow("wrong magic") << fileBytes(custom, 0x12345678);
        // Apart from the version this is a readable file, so the version alone must cause the
        // refusal.
        QTest::newRow("newer version") << fileBytes(custom, 0xABCABCAB, 2);
        QTest::newRow("version 0") << fileBytes(custom, 0xABCABCAB, 0);
        // Half of the 8-byte header: the magic is right, but the version is missing.
        QTest::newRow("magic only") << fileBytes({}).left(4);
    }
    void unreadableHeaderKeepsTheFile()
    {
        QFETCH(QByteArray, bytes);
        writeFile(bytes);
        {
            StampsModel model(path());
            QCOMPARE(texts(model), standardTexts());
            QCOMPARE(readAll(path()), bytes);
        }
        // Opens the refused file a second time, now to write. That the backup below equals the
        // original bytes also shows that the first model did not write when it was destroyed.
        StampsModel model(path());
        QVERIFY(model.addStamp(textStamp(QStringLiteral("New"))).isValid());
        QVERIFY(model.writeToFile());
        QCOMPARE(readAll(path() + QStringLiteral(".bak")), bytes);
        StampsModel reread(path());
        // The new file is built from the list in memory, so the standard stamps are in it too,
        // below the new one.
        QCOMPARE(texts(reread), QStringList{QStringLiteral("New")} + standardTexts());
    }

    // The records before a cut or a damaged one are listed; the file is not touched.
    void damagedRecordsAreDropped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("listed");
        const Stamp a = textStamp(QStringLiteral("First"));
        const Stamp b = textStamp(QStringLiteral("Second"), true, true);
        const QByteArray whole = fileBytes({a, b});
        // Where the second record starts in the whole file: 8 bytes of header plus 43 for "First"
        // give 51.
        const int firstEnd = fileBytes({a}).size();
        const QStringList first{QStringLiteral("First")};
        // Keeps the flag, the length and 3 of the 12 bytes of "Second", so the cut falls inside a
        // character.
        QTest::newRow("cut in the text") << whole.left(firstEnd + 1 + 4 + 3) << first;
        // The text is complete here, and 5 of the 11 bytes of the background colour follow.
        QTest::newRow("cut in a colour") << whole.left(firstEnd + 1 + 4 + 12 + 5) << first;
        // The image name is a null string, a bare 4-byte length. Without it everything else in the
        // record is there, but the record still does not count.
        QTest::newRow("cut before the image name") << whole.left(whole.size() - 4) << first;
        QTest::newRow("one byte short") << whole.left(whole.size() - 1) << first;
        // A flag, then a length of 3, which no string of 2-byte characters can have. The size 8 is
        // passed because the bytes contain zeros, where a plain C string would end.
        QTest::newRow("odd text length") << fileBytes({a}) + QByteArray("\x00\x00\x00\x00\x03zzz", 8) << first;
        // This record reads to its end and is merely not a valid stamp, so it is skipped alone and
        // the next one is still listed. After a cut there is no such next record.
        QTest::newRow("empty text, then a good one")
            << fileBytes({textStamp(QString()), a}) << first;
        // A default QColor is invalid but still written at full length, so the second record stays
        // in step and is read.
        QTest::newRow("invalid colour") << fileBytes({[&] {
               Stamp s = a;
               s.backgroundColor = QColor();
               return s;
           }(), b}) << QStringList{QStringLiteral("Second")};
        // An image name has to be a plain name in the image folder; one with path parts costs the
        // record its place.
        QTest::newRow("image name outside the cache")
            << fileBytes({[&] {
                   Stamp s;
                   s.imageName = QStringLiteral("../../outside.png");
                   return s;
               }(), a}) << first;
    }
    void damagedRecordsAreDropped()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, listed);
        writeFile(bytes);
        StampsModel model(path());
        QCOMPARE(texts(model), listed);
        for (int row = 0; row < model.rowCount(); ++row)
            QVERIFY(stampAt(model, row).isValid());
        // Records dropped while reading must stay in the file as long as nobody writes.
        QCOMPARE(readAll(path()), bytes);
    }

    void failedWriteKeepsThePreviousFile()
    {
        StampsModel model(path());
        const QByteArray before = readAll(path());
        QVERIFY(!before.isEmpty());
        // Twenty long texts make the new file clearly larger than the old one, so the limit below
        // is sure to be hit.
        for (int i = 0; i < 20; ++i)
            QVERIFY(model.addStamp(textStamp(QStringLiteral("A long custom stamp text number %1").arg(i))).isValid());
        {
            // The write gets as far as the old file's size and then fails. Had it gone straight
            // into stamps.dat, the old content would already be gone.
            const FileSizeLimit limit(rlim_t(before.size()));
            QVERIFY(!model.writeToFile());
        }
        QCOMPARE(readAll(path()), before);
        // No half-written or backup file may be left beside it either.
        QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList{QStringLiteral("stamps.dat")});
        // With the limit lifted the same model can write, so the failure did not cost it the added
        // stamps.
        QVERIFY(model.writeToFile());
        StampsModel reread(path());
        // 9 standard stamps plus the 20 added.
        QCOMPARE(reread.rowCount(), 29);
    }

    void customStampsRoundTripAcrossARestart()
    {
        const QString blue = imageFile(QStringLiteral("blue.png"), Qt::blue);
        QString imageName;
        {
            StampsModel model(path());
            // A new stamp goes to the top, so row 0 is the right answer each time.
            QCOMPARE(model.addStamp(textStamp(QStringLiteral("One"))).row(), 0);
            QCOMPARE(model.addStamp(textStamp(QStringLiteral("Two"), true)).row(), 0);
            // Given a path instead of a Stamp, the model imports the picture and picks its name in
            // the image folder itself, so the name has to be read back.
            const QModelIndex image = model.addStamp(blue);
            QVERIFY(image.isValid());
            QCOMPARE(image.row(), 0);
            imageName = stampAt(model, 0).imageName;
            QVERIFY(Stamp::isCacheName(imageName));
            QVERIFY(!stampAt(model, 0).standard);
            QVERIFY(model.writeToFile());
        }
        {
            StampsModel model(path());
            QCOMPARE(texts(model), QStringList({QStringLiteral("image:") + imageName, QStringLiteral("Two"),
                                                QStringLiteral("One")}) + standardTexts());
            const Stamp image = stampAt(model, 0);
            // The file holds only the name, so the picture must have been loaded again from the
            // image folder.
            QCOMPARE(image.pixmap.size(), QSize(40, 20));
            QVERIFY(stampAt(model, 1).addDate);

            // Edit "Two", remove "One".
            Stamp edited = textStamp(QStringLiteral("Two edited"), false, true);
            edited.backgroundColor = QColor(0xC5, 0xCC, 0xEC);
            // One edit changes text, colour, date and time, but must be announced as a single
            // change.
            QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
            QVERIFY(model.setStamp(model.index(1), edited));
            QCOMPARE(changed.count(), 1);
            // The rows are now the image, "Two edited" and "One", so index 2 is "One".
            QVERIFY(model.removeStamp(model.index(2)));
            // The row after the last one gives an invalid index, which must be refused without
            // changing the list.
            QVERIFY(!model.removeStamp(model.index(model.rowCount())));
            QVERIFY(!model.setStamp(QModelIndex(), edited));
            QVERIFY(model.writeToFile());
        }
        {
            StampsModel model(path());
            QCOMPARE(texts(model), QStringList({QStringLiteral("image:") + imageName, QStringLiteral("Two edited")}) +
                                       standardTexts());
            const Stamp edited = stampAt(model, 1);
            QCOMPARE(edited.backgroundColor, QColor(0xC5, 0xCC, 0xEC));
            QVERIFY(!edited.addDate && edited.addTime);
        }
        // An image stamp whose cached picture is gone disappears at the next start.
        QVERIFY(QFile::remove(Stamp::cachePath(imageName)));
        StampsModel model(path());
        // Only the image stamp goes; the text stamps around it stay in order.
        QCOMPARE(texts(model), QStringList{QStringLiteral("Two edited")} + standardTexts());
    }

    // After a write the image folder holds the images the file names, and only those; a file kept
    // aside because it did not read may name others, which then stay.
    void imageFolderHoldsWhatTheFileNames_data()
    {
        QTest::addColumn<QString>("removed");  // "red" or "blue" image stamp, "text", or nothing
        QTest::addColumn<bool>("keptAside");   // an unreadable stamps.dat was there before
        QTest::addColumn<QStringList>("images"); // the colours whose images are left
        QTest::newRow("image stamp removed") << "red" << false << QStringList{"blue"};
        QTest::newRow("both image stamps removed") << "red blue" << false << QStringList();
        QTest::newRow("text stamp removed") << "text" << false << QStringList{"blue", "red"};
        QTest::newRow("a stray image") << "" << false << QStringList{"blue", "red"};
        QTest::newRow("image stamp removed, a file kept aside") << "red" << true << QStringList{"blue", "red", "stray"};
    }
    void imageFolderHoldsWhatTheFileNames()
    {
        QFETCH(QString, removed);
        QFETCH(bool, keptAside);
        QFETCH(QStringList, images);
        // The folder belongs to Stamp and not to the test's own folder, so images from earlier
        // tests would spoil the comparison.
        QDir cache(Stamp::customStampsFolder());
        for (const QString& name : cache.entryList(QDir::Files | QDir::Hidden))
            QVERIFY(cache.remove(name));
        // This makes the first write below set the file aside as a backup, which is what holds
        // back the clearing of images.
        if (keptAside)
            writeFile("not a stamps file");
        QMap<QString, QString> nameOf;
        {
            StampsModel model(path());
            QVERIFY(model.addStamp(textStamp(QStringLiteral("Text"))).isValid());
            for (const QString& colour : {QStringLiteral("red"), QStringLiteral("blue")}) {
                QVERIFY(model.addStamp(imageFile(colour + QStringLiteral(".png"), QColor(colour))).isValid());
                // The stamp just added is at row 0. Its file name is the model's choice, so it is
                // noted here under the colour.
                nameOf.insert(colour, stampAt(model, 0).imageName);
            }
            QVERIFY(model.writeToFile());
        }
        // An image left by an earlier version of the list.
        QImage stray(4, 4, QImage::Format_RGB32);
        stray.fill(Qt::green);
        // Saved after the first write on purpose, so that it is up to the second one to remove it.
        QVERIFY(stray.save(cache.filePath(QStringLiteral("stray.png")), "png"));
        nameOf.insert(QStringLiteral("stray"), QStringLiteral("stray.png"));
        StampsModel model(path());
        // Empty parts are skipped, so "" removes nothing and "red blue" removes two stamps.
        for (const QString& what : removed.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // Searched anew for each word, because a removal moves the rows below it.
            int row = -1;
            for (int r = 0; r < model.rowCount(); ++r) {
                const Stamp s = stampAt(model, r);
                if (what == QLatin1String("text") ? s.text == QLatin1String("Text") : s.imageName == nameOf.value(what))
                    row = r;
            }
            QVERIFY(row >= 0);
            QVERIFY(model.removeStamp(model.index(row)));
        }
        // Written even when nothing was removed: in the stray image row this write alone has to
        // clear the folder.
        QVERIFY(model.writeToFile());
        QStringList expected;
        for (const QString& colour : images)
            expected << nameOf.value(colour);
        // The folder lists its files by name, while the table lists them by colour.
        expected.sort();
        QCOMPARE(cache.entryList(QDir::Files | QDir::Hidden), expected);
        // What is left still reads.
        StampsModel reread(path());
        int withImage = 0;
        for (int r = 0; r < reread.rowCount(); ++r)
            withImage += stampAt(reread, r).hasImage() ? 1 : 0;
        // The stray image never belongs to a stamp, and with a file kept aside the red image
        // outlives its removed stamp. That row gives 3 - 1 - 1 = 1, the blue one; "red" without
        // such a file gives 1 - 0 - 0 = 1.
        QCOMPARE(withImage, int(images.size() - images.count(QStringLiteral("stray")) - (keptAside ? 1 : 0)));
    }

    void refusedStamps_data()
    {
        QTest::addColumn<Stamp>("stamp");
        // The date is an addition to a text and does not make a stamp by itself.
        QTest::newRow("date only") << textStamp(QString(), true);
        QTest::newRow("no colours") << [] {
            Stamp s;
            s.text = QStringLiteral("x");
            return s;
        }();
        // The name is there but no picture was loaded, so there would be nothing to draw.
        QTest::newRow("image without picture") << [] {
            Stamp s;
            s.imageName = QStringLiteral("abc");
            return s;
        }();
    }
    void refusedStamps()
    {
        QFETCH(Stamp, stamp);
        StampsModel model(path());
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QVERIFY(!model.addStamp(stamp).isValid());
        // A refusal must not even be announced, or views would show a row that does not exist.
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(model.rowCount(), 9);
    }

    void imageThatCannotBeImported()
    {
        const QString notAnImage = m_folder + QStringLiteral("/text.png");
        QFile file(notAnImage);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not an image");
        // Closed so that the text is on disk before the model tries to read it; the name ends in
        // .png, so it has to fail on its content.
        file.close();
        StampsModel model(path());
        QVERIFY(!model.addStamp(notAnImage).isValid());
        QVERIFY(!model.addStamp(m_folder + QStringLiteral("/missing.png")).isValid());
        QCOMPARE(model.rowCount(), 9);
    }

    void dragData()
    {
        StampsModel model(path());
        QCOMPARE(model.mimeTypes(), QStringList{QStringLiteral("wynpdfeditor/stamp")});
        QCOMPARE(model.supportedDragActions(), Qt::CopyAction);
        QVERIFY(model.flags(model.index(0)) & Qt::ItemIsDragEnabled);
        // The empty space of a view has no index; it takes drops but cannot be dragged.
        QCOMPARE(model.flags(QModelIndex()), Qt::ItemIsDropEnabled);
        // The caller owns the returned data, hence the unique_ptr. Row 1 of a fresh list is
        // "Disclaim".
        std::unique_ptr<QMimeData> data(model.mimeData({model.index(1)}));
        QVERIFY(data);
        const Stamp decoded = MimeDataParser::decodeStamp(data.get());
        QCOMPARE(decoded.text, QStringLiteral("Disclaim"));
        QVERIFY(decoded.standard);
        // One stamp is dragged at a time, so two indexes give null, as does an empty list.
        QVERIFY(!model.mimeData({model.index(0), model.index(1)}));
        QVERIFY(!model.mimeData({}));
    }

    void proxyShowsOnePart()
    {
        StampsModel model(path());
        model.addStamp(textStamp(QStringLiteral("Mine")));
        model.addStamp(textStamp(QStringLiteral("Newer")));
        StampsProxyModel proxy;
        proxy.setSourceModel(&model);
        QVERIFY(!proxy.showCustom());
        QCOMPARE(texts(proxy), standardTexts());
        proxy.setShowCustom(true);
        // The proxy keeps the order of its source, newest first.
        QCOMPARE(texts(proxy), QStringList({QStringLiteral("Newer"), QStringLiteral("Mine")}));
        // A stamp added while the custom part is shown appears at its top.
        model.addStamp(textStamp(QStringLiteral("Newest")));
        // The source gains a row while the filter is active, so the proxy has to pass it on
        // without setShowCustom being called again.
        QCOMPARE(texts(proxy).first(), QStringLiteral("Newest"));
    }
};

APPFIXTURE_MAIN(TestStampsModel)
#include "tst_stampsmodel.moc"
