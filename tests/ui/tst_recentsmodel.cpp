// The recent files: the list file as it is read and written, and the moves, trims and removals.
#include "ui/models/recentsmodel.h"

#include <QDataStream>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// The limit given to every model here. The 13 files made for the tests exceed it, so overflow can
// be tried with files that exist.
constexpr int MaxCount = 10;

// The format of the list file: strings one after another with no count in front, so the end of the
// data ends the list. QDataStream writes each as a 4-byte big-endian length in bytes and then
// UTF-16 text; "ab" takes 8 bytes, with a length of 4.
QByteArray stringsBytes(const QStringList& strings)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    for (const QString& s : strings)
        out << s;
    return bytes;
}

// A length with no text behind it, for building damaged entries: 7 becomes the bytes 0, 0, 0, 7,
// the way QDataStream puts a string's length.
QByteArray lengthBytes(quint32 length)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(length, bytes.data());
    return bytes;
}

// Reads the file without the model, so that what was saved is checked apart from the model's own
// reading. A file that cannot be opened gives a text that no test expects, and so is not mistaken
// for an empty list.
QStringList readList(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<unreadable>")};
    QStringList strings;
    QDataStream in(&file);
    while (!in.atEnd()) {
        QString s;
        in >> s;
        strings << s;
    }
    return strings;
}

// The full paths in row order, taken through the model's public data as a view would get them.
QStringList rowPaths(const RecentsModel& model)
{
    QStringList paths;
    for (int row = 0; row < model.rowCount(); ++row)
        paths << model.index(row).data(Qt::UserRole).toString();
    return paths;
}

} // namespace

// All tests share one folder and one list path, but each builds its own model, so state passes
// between models through the list file alone. init() puts the files back before each run.
class TestRecentsModel : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_files; // 13 existing PDF files

    QString listPath() const { return m_dir.filePath(QStringLiteral("recentslist.dat")); }

    // The file is closed when this returns, so a model built next sees all the bytes. A failing
    // check leaves only this helper; the test is marked as failed but goes on.
    void writeListFile(const QByteArray& bytes)
    {
        QFile file(listPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }

    // Creates the file or overwrites it. The tests need it to exist; its content is not looked at.
    void makeFile(const QString& path)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Fills m_files before the data functions run, since they build their rows from it.
        for (int i = 0; i < 13; ++i) {
            const QString path = m_dir.filePath(QStringLiteral("f%1.pdf").arg(i));
            makeFile(path);
            m_files << path;
        }
    }

    // Runs before every test and every data row. Some tests delete files of the shared set, and
    // without this the next model would skip those paths.
    void init()
    {
        QFile::remove(listPath());
        for (const QString& path : qAsConst(m_files))
            if (!QFile::exists(path))
                makeFile(path);
    }

    void readsListFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expected");

        const QStringList f = m_files;
        const QString missing = m_dir.filePath(QStringLiteral("gone.pdf"));
        // The conversions to QStringList matter: a row accepts only values of its column's exact
        // type, and mid() may give a plain QList<QString>.
        QTest::newRow("twelve existing paths: the first ten") << stringsBytes(QStringList(f.mid(0, 12))) << QStringList(f.mid(0, 10));
        QTest::newRow("a missing path is skipped and does not count")
            << stringsBytes({f[0], missing, f[1]}) << QStringList{f[0], f[1]};
        QTest::newRow("a folder is skipped") << stringsBytes({m_dir.path(), f[1]}) << QStringList{f[1]};
        QTest::newRow("a repeated path is listed once") << stringsBytes({f[2], f[3], f[2]}) << QStringList{f[2], f[3]};
        // The length 0xFFFFFFFF is how QDataStream marks a null string. No text follows it, so the
        // next entry starts right behind and is still read.
        QTest::newRow("a null string is skipped") << stringsBytes({f[0]}) + lengthBytes(0xFFFFFFFFu) + stringsBytes({f[1]})
                                                  << QStringList{f[0], f[1]};
        // The good start for the damaged lists below: whatever follows, these two entries must
        // survive. A length of 7 is damage because UTF-16 text takes two bytes a unit.
        const QByteArray two = stringsBytes({f[0], f[1]});
        const QByteArray third = stringsBytes({f[2]});
        QTest::newRow("cut inside the third string: the two before it")
            << two + third.left(third.size() - 3) << QStringList{f[0], f[1]};
        QTest::newRow("cut inside a length") << two + lengthBytes(40).left(2) << QStringList{f[0], f[1]};
        // What follows a damaged entry is not read, even when it looks like a good one.
        QTest::newRow("a string of odd byte length ends the list")
            << two + lengthBytes(7) + third << QStringList{f[0], f[1]};
        // Claims 2147483632 bytes where 10 follow. The length is even, so it is not the odd-length
        // rule that stops the reading but the end of the data.
        QTest::newRow("a length past the end of the file") << two + lengthBytes(0x7FFFFFF0u) + QByteArray(10, 'a')
                                                          << QStringList{f[0], f[1]};
        QTest::newRow("empty file") << QByteArray() << QStringList();
    }

    void readsListFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);
        writeListFile(content);
        RecentsModel model(listPath(), MaxCount);
        QCOMPARE(rowPaths(model), expected);
        QCOMPARE(model.objectName(), QStringLiteral("RecentsModel"));
        // Reading alone never rewrites the file.
        QFile file(listPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Holds for the damaged and shortened lists too: skipped entries stay in the file until
        // something else makes the model write it.
        QCOMPARE(file.readAll(), content);
    }

    void missingListFileIsEmpty()
    {
        RecentsModel model(listPath(), MaxCount);
        QCOMPARE(model.rowCount(), 0);
        // Building a model must not create the file either.
        QVERIFY(!QFile::exists(listPath()));
    }

    void itemData()
    {
        writeListFile(stringsBytes({m_files[4]}));
        RecentsModel model(listPath(), MaxCount);
        const QModelIndex index = model.index(0);
        // One string carries both parts for display, the file name and its folder, with a bar
        // between them.
        QCOMPARE(index.data(Qt::DisplayRole).toString(), QStringLiteral("f4.pdf|") + m_dir.path());
        QCOMPARE(index.data(Qt::DecorationRole).toString(), QStringLiteral(":/svg/pdf-file-28.svg"));
        QCOMPARE(index.data(Qt::UserRole).toString(), m_files[4]);
        QVERIFY(!index.data(Qt::ToolTipRole).isValid());
        // Row 1 is past the only row, and asking for it must give an empty value.
        QVERIFY(!model.data(model.index(1), Qt::DisplayRole).isValid());
        QCOMPARE(model.indexOfFile(m_files[4]).row(), 0);
        // This file exists on disk but is not listed, so the lookup goes by the list and not by
        // the disk.
        QVERIFY(!model.indexOfFile(m_files[5]).isValid());
    }

    void addFile_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("written");

        const QStringList f = m_files;
        QTest::newRow("a new file goes on top and is written") << QStringList{f[0], f[1]} << f[2]
                                                               << QStringList{f[2], f[0], f[1]} << true;
        QTest::newRow("into an empty list") << QStringList() << f[0] << QStringList{f[0]} << true;
        // f10 goes in front of f0 to f8, and f9, the last of the full list, drops out.
        QTest::newRow("the eleventh file drops the oldest") << QStringList(f.mid(0, 10)) << f[10]
                                                           << (QStringList{f[10]} + QStringList(f.mid(0, 9))) << true;
        // Gives f5, f0 to f4, f6 to f9: the moved file leaves its old row and the others keep
        // their order.
        QStringList moved = QStringList(f.mid(0, 10));
        moved.move(5, 0);
        QTest::newRow("row 5 moves to the top and is written") << QStringList(f.mid(0, 10)) << f[5] << moved << true;
        QTest::newRow("the first file: nothing changes, nothing written") << QStringList{f[0], f[1]} << f[0]
                                                                          << QStringList{f[0], f[1]} << false;
        QTest::newRow("a missing file is not added")
            << QStringList{f[0]} << m_dir.filePath(QStringLiteral("gone.pdf")) << QStringList{f[0]} << false;
        QTest::newRow("a folder is not added") << QStringList{f[0]} << m_dir.path() << QStringList{f[0]} << false;
        QTest::newRow("an empty path is not added") << QStringList{f[0]} << QString() << QStringList{f[0]} << false;
    }

    void addFile()
    {
        QFETCH(QStringList, listed);
        QFETCH(QString, added);
        QFETCH(QStringList, expected);
        QFETCH(bool, written);
        writeListFile(stringsBytes(listed));
        RecentsModel model(listPath(), MaxCount);
        QCOMPARE(rowPaths(model), listed);
        // A marker shows whether the model wrote the file.
        const QByteArray marker = stringsBytes(listed) + stringsBytes({QStringLiteral("marker")});
        // Written after the model has read its list, so the model does not know of the marker. Any
        // rewrite replaces the file and the marker disappears; if it is still there, nothing was
        // written.
        writeListFile(marker);

        model.addFile(added, true);
        QCOMPARE(rowPaths(model), expected);
        if (written)
            QCOMPARE(readList(listPath()), expected);
        else
            QCOMPARE(readList(listPath()), listed + QStringList{QStringLiteral("marker")});

        // The list read back at the next start is what was shown.
        RecentsModel next(listPath(), MaxCount);
        // Compared only after a write; otherwise the file holds the test's marker and not
        // something the model saved.
        if (written)
            QCOMPARE(rowPaths(next), expected);
    }

    void addFileAnnouncesRows()
    {
        writeListFile(stringsBytes(QStringList(m_files.mid(0, 10))));
        RecentsModel model(listPath(), MaxCount);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        // The list is full with f0 to f9. The new file goes in at row 0, which makes eleven rows
        // for a moment, and then row 10 with f9 is removed. Trimming first would announce row 9
        // instead.
        model.addFile(m_files[10], true);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 10);
        QCOMPARE(removed.at(0).at(2).toInt(), 10);
        // f3 was at row 3 and the insertion pushed it to row 4, so the move is announced from 4 to
        // 0. Argument 4 of rowsMoved is the destination row.
        model.addFile(m_files[3], true);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.at(0).at(1).toInt(), 4);
        QCOMPARE(moved.at(0).at(4).toInt(), 0);
    }

    void addingTheSamePathTwoWaysListsItOnce()
    {
        RecentsModel model(listPath(), MaxCount);
        model.addFile(m_files[0], true);
        // The same file spelled with a "." folder. It must be matched with the row already there,
        // and the path shown stays the clean one.
        model.addFile(m_dir.path() + QStringLiteral("/./f0.pdf"), true);
        QCOMPARE(rowPaths(model), QStringList{m_files[0]});
    }

    void clearEmptiesListAndFile()
    {
        writeListFile(stringsBytes(QStringList(m_files.mid(0, 3))));
        RecentsModel model(listPath(), MaxCount);
        model.clear(true);
        QCOMPARE(model.rowCount(), 0);
        // The file must still exist and be empty: a removed one would read as "<unreadable>".
        QCOMPARE(readList(listPath()), QStringList());
    }

    void deletedFileLeavesAtOnce()
    {
        writeListFile(stringsBytes(QStringList(m_files.mid(0, 3))));
        RecentsModel model(listPath(), MaxCount);
        // Set up before the deletion. A signal that has already arrived is seen in the count;
        // wait() notices only later ones, which is why both are checked.
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QVERIFY(QFile::remove(m_files[1]));
        // The watcher tells the model; wait for it.
        QVERIFY(removed.count() > 0 || removed.wait(5000));
        QCOMPARE(rowPaths(model), (QStringList{m_files[0], m_files[2]}));
        // Not rewritten for it: the next start skips the path.
        QCOMPARE(readList(listPath()), QStringList(m_files.mid(0, 3)));
    }

    void replacedFileComesBackOnTop()
    {
        writeListFile(stringsBytes(QStringList(m_files.mid(0, 3))));
        RecentsModel model(listPath(), MaxCount);
        // f0 goes for good, f2 is replaced as a save does it: removed, then written anew.
        QVERIFY(QFile::remove(m_files[0]));
        // Calls the slot directly instead of waiting for the watcher, which fixes the order of the
        // two removals. The slot is found by its name at run time, so renaming it breaks this call
        // without a compiler error.
        QMetaObject::invokeMethod(&model, "onFileChanged", Q_ARG(QString, m_files[0]));
        QVERIFY(QFile::remove(m_files[2]));
        QMetaObject::invokeMethod(&model, "onFileChanged", Q_ARG(QString, m_files[2]));
        QCOMPARE(rowPaths(model), QStringList{m_files[1]});
        makeFile(m_files[2]);
        // f2 was the last row and returns as the first, ahead of f1, which never left. The macro
        // keeps events running while it retries.
        QTRY_COMPARE_WITH_TIMEOUT(rowPaths(model), (QStringList{m_files[2], m_files[1]}), 10000);
        // Unlike a plain deletion, the return is saved, and the saved list no longer holds f0.
        QCOMPARE(readList(listPath()), (QStringList{m_files[2], m_files[1]}));
        // f0's check ran before f2's: it stays out.
        QCoreApplication::processEvents();
        QCOMPARE(rowPaths(model), (QStringList{m_files[2], m_files[1]}));
    }

    // A save renames a new file over the old one, once or many times: the model keeps watching the
    // file under its name, and a later deletion still takes it off the list at once.
    void deletedAfterSavesLeaves_data()
    {
        QTest::addColumn<int>("saves");
        QTest::newRow("no save") << 0;
        QTest::newRow("one save") << 1;
        QTest::newRow("three saves") << 3;
    }
    void deletedAfterSavesLeaves()
    {
        QFETCH(int, saves);
        writeListFile(stringsBytes(QStringList(m_files.mid(0, 2))));
        RecentsModel model(listPath(), MaxCount);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        for (int i = 0; i < saves; ++i) {
            const QString written = m_files[1] + QStringLiteral(".new");
            makeFile(written);
            // Puts the new file under the old name in one step, so the path exists throughout.
            // QFileSystemWatcher stops following a file once it is replaced this way, so the model
            // has to take up the watch again after each save.
            QCOMPARE(std::rename(QFile::encodeName(written).constData(), QFile::encodeName(m_files[1]).constData()), 0);
            // The row tells of its new file once the model watches it.
            const int before = changed.count();
            QVERIFY(changed.count() > before || changed.wait(5000));
        }
        // A save must not look like a removal, not even one that is undone at once: the spy would
        // have counted it.
        QCOMPARE(removed.count(), 0);
        QVERIFY(QFile::remove(m_files[1]));
        QVERIFY(removed.count() > 0 || removed.wait(5000));
        QCOMPARE(rowPaths(model), QStringList{m_files[0]});
    }

    // A change notice alone does not drop a row; the file is still there, so the list stays as it
    // was.
    void changedButExistingFileStays()
    {
        writeListFile(stringsBytes(QStringList(m_files.mid(0, 2))));
        RecentsModel model(listPath(), MaxCount);
        QMetaObject::invokeMethod(&model, "onFileChanged", Q_ARG(QString, m_files[1]));
        QCOMPARE(rowPaths(model), QStringList(m_files.mid(0, 2)));
    }
};

// The model needs an event loop for the watcher but no widgets, so this test runs without a
// display.
QTEST_GUILESS_MAIN(TestRecentsModel)
#include "tst_recentsmodel.moc"
