/*
 * Runs the size, folder, file name and model index helpers against tables of cases and a real file
 * system. QtTest calls init() ahead of every data row, so a row always starts in its own empty
 * temporary folder and at() turns relative names into paths inside it. The slots ending in _data
 * fill a table, and the slot with the same base name fetches one row, sets up the disk, calls the
 * helper and looks at what is left. The removal table goes further and carries functions as data,
 * one to build the tree of each row.
 */
#include "shared/fileutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

// Builds the tree of one removal case: the tree's path and a folder outside it.
using Build = std::function<void(const QString& tree, const QString& outside)>;
// QtTest keeps row values by meta type, so without this declaration Build could not be a column
// type for addColumn() and QFETCH.
Q_DECLARE_METATYPE(Build)

namespace {

// Parent folders are made first, because QFile does not create them. A failed QVERIFY returns from
// this helper only; the calling test is marked as failed but runs on. The content is on disk by
// the time the caller continues, since the local QFile closes on return.
void touch(const QString& path, const QByteArray& content = "x")
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

void makeLink(const QString& target, const QString& link)
{
    // The target may be missing, which the dangling cases rely on, but the folder that is to hold
    // the link must exist already.
    QVERIFY(QFile::link(target, link));
}

} // namespace

// The folder helpers on a real file system: each case builds its own tree in a fresh folder.
class TestFileUtils : public QObject {
    Q_OBJECT

private slots:
    // Replacing the pointer deletes the previous QTemporaryDir, which removes its folder from
    // disk, so no row sees files of an earlier one.
    void init() { m_root.reset(new QTemporaryDir); QVERIFY(m_root->isValid()); }
    void formatFileSize_data();
    void formatFileSize();
    void ensureDirExists_data();
    void ensureDirExists();
    void ensureDirExistsLeavesExistingFolder();
    void removeDirRecursively_data();
    void removeDirRecursively();
    void uniqueFilePath_data();
    void uniqueFilePath();
    void isValidModelIndex();

private:
    QString at(const QString& relative) const { return m_root->filePath(relative); }
    QScopedPointer<QTemporaryDir> m_root;
};

void TestFileUtils::formatFileSize_data()
{
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << quint64(0) << "0.0B";
    QTest::newRow("largest in bytes") << quint64(1023) << "1023.0B";
    QTest::newRow("one KB") << quint64(1024) << "1.0KB";
    QTest::newRow("one and a half KB") << quint64(1536) << "1.5KB";
    // One byte short of 1 MB: the unit is picked before rounding, so 1048575 / 1024 = 1023.999
    // stays in KB and prints as 1024.0.
    QTest::newRow("rounds up within KB") << quint64(1048575) << "1024.0KB";
    QTest::newRow("one MB") << (quint64(1) << 20) << "1.0MB";
    QTest::newRow("GB") << (quint64(5) << 30) + (quint64(1) << 29) << "5.5GB";
    // TB is the last unit, so the number simply grows: 2^50 / 2^40 = 1024.
    QTest::newRow("no unit above TB") << (quint64(1) << 50) << "1024.0TB";
    // The largest 64-bit value, 2^64 - 1, divided by 2^40 is just under 2^24 and rounds to
    // 16777216.0.
    QTest::newRow("largest count") << ~quint64(0) << "16777216.0TB";
}

void TestFileUtils::formatFileSize()
{
    QFETCH(quint64, bytes);
    QFETCH(QString, text);
    // The leading :: is needed here and in the other tests, because the slot of the same name
    // hides the free function.
    QCOMPARE(::formatFileSize(bytes), text);
}

void TestFileUtils::ensureDirExists_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("result");
    QTest::newRow("missing with missing parents") << "a/b/c" << true;
    QTest::newRow("regular file in its place") << "file" << false;
    QTest::newRow("regular file as a parent") << "file/sub" << false;
    QTest::newRow("link to a folder") << "linkToFolder" << true;
}

void TestFileUtils::ensureDirExists()
{
    QFETCH(QString, path);
    QFETCH(bool, result);
    // Every row gets the same file, folder and link, and the path column picks which of them the
    // call runs into.
    touch(at("file"));
    QVERIFY(QDir().mkpath(at("folder")));
    makeLink(at("folder"), at("linkToFolder"));
    QCOMPARE(::ensureDirExists(at(path)), result);
    // One column serves both checks: on success a folder must be there, on failure none may have
    // appeared. isDir() follows links, so the link to a folder counts as one.
    QCOMPARE(QFileInfo(at(path)).isDir(), result);
    // A file standing in the way must not be replaced by a folder.
    QVERIFY(QFileInfo(at("file")).isFile());
    QVERIFY(!::ensureDirExists(QString()));
}

void TestFileUtils::ensureDirExistsLeavesExistingFolder()
{
    touch(at("keep/inner.txt"), "content");
    QVERIFY(::ensureDirExists(at("keep")));
    QFile inner(at("keep/inner.txt"));
    QVERIFY(inner.open(QIODevice::ReadOnly));
    QCOMPARE(inner.readAll(), QByteArray("content"));
    QCOMPARE(QDir(at("keep")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"inner.txt"});
}

void TestFileUtils::removeDirRecursively_data()
{
    // Every case sees the same outside folder with content; the tree under "tree" differs.
    QTest::addColumn<Build>("build");
    QTest::addColumn<QString>("target"); // relative to the case folder
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("targetGone");

    // Nothing to remove counts as success, so callers need not test for the folder first.
    QTest::newRow("missing") << Build([](const QString&, const QString&) {}) << "tree" << true << true;
    // QDir listings leave out dot names unless hidden entries are asked for. A removal that missed
    // them would find the folders not empty and fail.
    QTest::newRow("nested with hidden entries") << Build([](const QString& tree, const QString&) {
        touch(tree + "/a.txt");
        touch(tree + "/.hidden");
        touch(tree + "/sub/.hiddendir/deep.bin");
        touch(tree + "/sub/b.txt");
        QVERIFY(QDir().mkpath(tree + "/empty"));
    }) << "tree" << true << true;
    // The link itself has to go while the folder behind it keeps its content; a walk that entered
    // the link would delete files outside the tree.
    QTest::newRow("link to an outside folder") << Build([](const QString& tree, const QString& outside) {
        touch(tree + "/a.txt");
        QVERIFY(QDir().mkpath(tree + "/sub"));
        makeLink(outside, tree + "/sub/outsideLink");
    }) << "tree" << true << true;
    QTest::newRow("link to an outside file") << Build([](const QString& tree, const QString& outside) {
        QVERIFY(QDir().mkpath(tree));
        makeLink(outside + "/precious.txt", tree + "/fileLink");
    }) << "tree" << true << true;
    // exists() is false for a link without a target, so a removal that relied on it would skip
    // this entry and could not delete its folder.
    QTest::newRow("dangling link") << Build([](const QString& tree, const QString&) {
        QVERIFY(QDir().mkpath(tree));
        makeLink(tree + "/nothing", tree + "/dangling");
    }) << "tree" << true << true;
    QTest::newRow("the path itself is a link") << Build([](const QString& tree, const QString& outside) {
        makeLink(outside, tree);
    }) << "tree" << true << true;
    // The only refusal in the table: a regular file is not a folder, so the call returns false and
    // the file stays.
    QTest::newRow("regular file in place of the folder") << Build([](const QString& tree, const QString&) {
        touch(tree, "keep me");
    }) << "tree" << false << false;
}

void TestFileUtils::removeDirRecursively()
{
    QFETCH(Build, build);
    QFETCH(QString, target);
    QFETCH(bool, result);
    QFETCH(bool, targetGone);
    const QString outside = at("outside");
    touch(outside + "/precious.txt", "precious");
    touch(outside + "/inner/deeper.txt", "deeper");
    build(at("tree"), outside);

    QCOMPARE(::removeDirRecursively(at(target)), result);
    const QFileInfo info(at(target));
    // exists() looks at the target of a link, so a link left dangling would pass for gone without
    // the isSymLink() part.
    QCOMPARE(!info.exists() && !info.isSymLink(), targetGone);
    // Nothing outside the removed tree is touched, whatever pointed there.
    QFile precious(outside + "/precious.txt");
    QVERIFY(precious.open(QIODevice::ReadOnly));
    QCOMPARE(precious.readAll(), QByteArray("precious"));
    QVERIFY(QFileInfo(outside + "/inner/deeper.txt").isFile());
}

void TestFileUtils::uniqueFilePath_data()
{
    QTest::addColumn<QStringList>("existing"); // names in the folder; a trailing "/" makes a folder
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free name") << QStringList{"b.pdf"} << "a.pdf" << "a.pdf";
    QTest::newRow("two taken") << QStringList{"a.pdf", "a (1).pdf"} << "a.pdf" << "a (2).pdf";
    // The lowest free number wins, not the one after the highest: (2) is taken, (1) is not.
    QTest::newRow("gap is used") << QStringList{"a.pdf", "a (2).pdf"} << "a.pdf" << "a (1).pdf";
    QTest::newRow("folder of that name") << QStringList{"a.pdf/"} << "a.pdf" << "a (1).pdf";
    QTest::newRow("dangling link of that name") << QStringList{"@a.pdf"} << "a.pdf" << "a (1).pdf";
    // Only the last suffix counts as one, so the number goes between "a.tar" and ".gz".
    QTest::newRow("two suffixes") << QStringList{"a.tar.gz"} << "a.tar.gz" << "a.tar (1).gz";
    QTest::newRow("no suffix") << QStringList{"README"} << "README" << "README (1)";
    // Percent signs in the name must come through as they are. Text filled in with QString::arg()
    // could mistake them for place markers; the folder name in the test holds %3 for the same
    // reason.
    QTest::newRow("percent signs") << QStringList{"%1 %2.pdf"} << "%1 %2.pdf" << "%1 %2 (1).pdf";
}

void TestFileUtils::uniqueFilePath()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const QString folder = at("in %3 folder");
    QVERIFY(QDir().mkpath(folder));
    // Turns the marks of the table into entries: "a.pdf/" becomes a folder, "@a.pdf" a link to a
    // target that is never created, and a plain name a file.
    for (const QString& entry : existing) {
        if (entry.endsWith('/'))
            QVERIFY(QDir().mkpath(folder + '/' + entry));
        else if (entry.startsWith('@'))
            makeLink(folder + "/missing-target", folder + '/' + entry.mid(1));
        else
            touch(folder + '/' + entry);
    }
    QCOMPARE(::uniqueFilePath(folder, name), folder + '/' + expected);
}

void TestFileUtils::isValidModelIndex()
{
    QStringListModel model(QStringList{"a", "b", "c"});
    QStringListModel other(QStringList{"a", "b", "c"});
    const QModelIndex last = model.index(2, 0);
    QVERIFY(::isValidModelIndex(&model, last));
    QVERIFY(!::isValidModelIndex(&model, QModelIndex()));
    // Row and column would fit, but the index belongs to another model with equal content, so the
    // model itself must match.
    QVERIFY(!::isValidModelIndex(&model, other.index(0, 0)));
    // A stale index still claims its row after the rows are gone.
    model.setStringList(QStringList{"a"});
    // QModelIndex::isValid() only looks at the values stored in the index, here row 2, and does
    // not ask the model, which now has one row.
    QVERIFY(last.isValid());
    QVERIFY(!::isValidModelIndex(&model, last));

    // The column is not checked.
    QStandardItemModel table(2, 3);
    const QModelIndex wide = table.index(1, 2);
    table.setColumnCount(1);
    // Row 1 is still below the 2 rows, so the index passes although its column 2 is gone. A caller
    // that depends on the column has to check it separately.
    QVERIFY(::isValidModelIndex(&table, wide));
}

QTEST_MAIN(TestFileUtils)

#include "tst_fileutils.moc"
