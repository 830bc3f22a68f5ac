// The default PDF application in a temporary XDG home: the query, making the program the default
// (with and without an installed desktop file) and taking only its own entry back.

#include "platform/linux/assocfileshandler.h"

#include "../../support/logcapture.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Checks how the program becomes the default for PDF files and gives that up again, with every XDG
// folder redirected into a temporary home. main() sets the environment before the application
// exists, and init() empties the folders before each test. The tests lay out mimeapps lists and
// desktop files there, call the handler and compare the files byte for byte, partly also the log.
// This pointer gives the helpers access to the home, which is a local of main() and outlives the
// test run.
QTemporaryDir* s_home = nullptr;

QString homePath(const QString& relative)
{
    return s_home->filePath(relative);
}

// Makes missing parent folders first, so a test can name a path such as sys/applications without
// preparing it. An existing file is replaced.
void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A file that cannot be opened reads as a marker text, so a comparison tells it apart from an
// empty file.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A list as a user may have edited it: a comment, a blank line, values with and without a closing
// semicolon. This program is also named under Added Associations, which is not the default entry
// and must survive a removal.
const QByteArray UserChoices = "# my choices\n"
                               "[Default Applications]\n"
                               "text/plain=gedit.desktop;\n"
                               "image/png=eog.desktop\n"
                               "\n"
                               "[Added Associations]\n"
                               "application/pdf=wynpdfeditor.desktop;evince.desktop;\n";

} // namespace

class TestAssocFilesHandler : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void withoutDefaultEntry_data();
    void withoutDefaultEntry();
    void removalTouchesOnlyOurEntry();
    void installedProgramBecomesDefaultAndBack();
    void buildTreeRunGetsDesktopFile();
    void failedQueryAnswersNotDefault();

private:
    // Every call makes a new handler owned by the test object. A test that needs the same one
    // twice has to keep the pointer.
    AssocFilesHandler* handler()
    {
        return new AssocFilesHandler(QStringLiteral(".pdf"), QStringLiteral("Wynfield PDF Editor"),
                                     QStringLiteral("Wynfield.PDFEditor.PDF"), this);
    }
    // The tests that really change the default depend on this external tool and are skipped where
    // it is not installed.
    static bool haveXdgMime() { return !QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty(); }
};

void TestAssocFilesHandler::init()
{
    // The folders are shared by all tests, so a list or desktop file left by one would change the
    // answer of the next. Only config is made again; writeFile() makes the others when they are
    // needed.
    for (const char* folder : {"config", "data", "sys"})
        QDir(homePath(QString::fromLatin1(folder))).removeRecursively();
    QDir().mkpath(homePath(QStringLiteral("config")));
}

void TestAssocFilesHandler::cleanup()
{
    // The tool's path and the desktop name hold for the whole process and would carry over into
    // the next test.
    AssocFilesHandler::setXdgMimeProgram(QString());
    qunsetenv("XDG_CURRENT_DESKTOP");
    // The handlers belong to the test object, which lives until the end of the run, so they are
    // deleted here after each test.
    qDeleteAll(findChildren<AssocFilesHandler*>());
}

void TestAssocFilesHandler::withoutDefaultEntry_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    // When the program was the only entry, the whole line goes. A key with an empty value must not
    // be left behind.
    QTest::newRow("only entry: the key goes")
        << QByteArray("[Default Applications]\napplication/pdf=wynpdfeditor.desktop\ntext/plain=a.desktop\n")
        << QByteArray("[Default Applications]\ntext/plain=a.desktop\n");
    // The closing semicolon belongs to the line's style and is kept, as is the order of the two
    // others.
    QTest::newRow("among others, order and separators kept")
        << QByteArray("[Default Applications]\napplication/pdf=a.desktop;wynpdfeditor.desktop;b.desktop;\n")
        << QByteArray("[Default Applications]\napplication/pdf=a.desktop;b.desktop;\n");
    // The spaces around the equals sign and the CRLF line ends are the user's and must come
    // through unchanged.
    QTest::newRow("spaces around the separator, CRLF lines")
        << QByteArray("[Default Applications]\r\napplication/pdf = wynpdfeditor.desktop;okular.desktop\r\n# c\r\n")
        << QByteArray("[Default Applications]\r\napplication/pdf = okular.desktop\r\n# c\r\n");
    // An empty second column means that the text must stay as it is. The near misses are another
    // group, a longer key, a commented line and a longer desktop file name.
    QTest::newRow("other groups and look-alikes untouched")
        << QByteArray("[Added Associations]\napplication/pdf=wynpdfeditor.desktop;\n[Default Applications]\n"
                      "application/pdfx=wynpdfeditor.desktop\n#application/pdf=wynpdfeditor.desktop\n"
                      "application/pdf=xwynpdfeditor.desktop\n")
        << QByteArray();
    // The removed line was the last and had no line break. The break before it goes too, so the
    // result again ends without one.
    QTest::newRow("no final line break") << QByteArray("[Default Applications]\napplication/pdf=wynpdfeditor.desktop")
                                         << QByteArray("[Default Applications]");
}

void TestAssocFilesHandler::withoutDefaultEntry()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    // Starts as true so that the rows without a change only pass if the function itself sets it to
    // false.
    bool changed = true;
    const QByteArray result = AssocFilesHandler::withoutDefaultEntry(before, QStringLiteral("application/pdf"),
                                                                     QStringLiteral("wynpdfeditor.desktop"), &changed);
    QCOMPARE(changed, !after.isEmpty());
    QCOMPARE(result, after.isEmpty() ? before : after);
}

void TestAssocFilesHandler::removalTouchesOnlyOurEntry()
{
    const QByteArray ours = "[Default Applications]\napplication/pdf=wynpdfeditor.desktop;\n";
    const QString generic = homePath(QStringLiteral("config/mimeapps.list"));
    const QString desktop = homePath(QStringLiteral("config/x-test-mimeapps.list"));
    const QString otherDesktop = homePath(QStringLiteral("config/other-mimeapps.list"));
    // The generic list gets a second group with the name Default Applications behind the user's
    // own, so the search must not stop at the first group of that name.
    writeFile(generic, UserChoices + ours);
    writeFile(desktop, ours + "text/html=firefox.desktop\n");
    writeFile(otherDesktop, ours);
    // The variable is a list separated by colons. X-Test leads to the lower-case file name
    // x-test-mimeapps.list, and the second name adds no further file to the log checked below.
    qputenv("XDG_CURRENT_DESKTOP", "X-Test:../sys");

    LogCapture log;
    handler()->setDefault(false);
    // Only the key line is gone. The group header stays even though the group is now empty, and so
    // does the entry under Added Associations.
    QCOMPARE(readFile(generic), UserChoices + "[Default Applications]\n");
    QCOMPARE(readFile(desktop), QByteArray("[Default Applications]\ntext/html=firefox.desktop\n"));
    // Not a desktop of this session.
    QCOMPARE(readFile(otherDesktop), ours);
    // The whole list is compared, so it also shows that just two files were written, the generic
    // one first.
    QCOMPARE(log.texts(QStringLiteral("default")),
             (QStringList{QStringLiteral("Default application entry removed from ") + generic,
                          QStringLiteral("Default application entry removed from ") + desktop}));
}

void TestAssocFilesHandler::installedProgramBecomesDefaultAndBack()
{
    if (!haveXdgMime())
        QSKIP("xdg-mime is not installed");
    // Installed for all users, beside another PDF viewer that the system prefers.
    writeFile(homePath(QStringLiteral("sys/applications/wynpdfeditor.desktop")),
              "[Desktop Entry]\nType=Application\nName=Wynfield PDF Editor\nExec="
                  + QFile::encodeName(QCoreApplication::applicationFilePath()) + " %F\nMimeType=application/pdf;\n");
    // The other viewer comes first in the cache. Without a default entry it is the one that the
    // system picks, so the first query must answer no.
    writeFile(homePath(QStringLiteral("sys/applications/mimeinfo.cache")),
              "[MIME Cache]\napplication/pdf=viewer.desktop;wynpdfeditor.desktop;\n");
    const QString list = homePath(QStringLiteral("config/mimeapps.list"));
    writeFile(list, UserChoices);

    AssocFilesHandler* assoc = handler();
    QCOMPARE(assoc->mimeType(), QStringLiteral("application/pdf"));
    QVERIFY(!assoc->isDefault());
    assoc->setDefault(true);
    QVERIFY(assoc->isDefault());
    // The desktop file in the system folder is enough, so no second copy may appear in the user's
    // data folder.
    QVERIFY(!QFile::exists(homePath(QStringLiteral("data/applications/wynpdfeditor.desktop"))));
    QVERIFY(readFile(list).contains("application/pdf=wynpdfeditor.desktop"));

    assoc->setDefault(false);
    QVERIFY(!assoc->isDefault());
    // Setting the default and taking it back must leave the user's list exactly as it was, comment
    // and separators included.
    QCOMPARE(readFile(list), UserChoices);
}

void TestAssocFilesHandler::buildTreeRunGetsDesktopFile()
{
    if (!haveXdgMime())
        QSKIP("xdg-mime is not installed");
    // init() has left no desktop file anywhere, as when the program runs from its build folder.
    // xdg-mime needs one to refer to, so setDefault(true) has to write it into the user's data
    // folder.
    AssocFilesHandler* assoc = handler();
    LogCapture log;
    QVERIFY(!assoc->isDefault());
    assoc->setDefault(true);
    const QByteArray entry = readFile(homePath(QStringLiteral("data/applications/wynpdfeditor.desktop")));
    // The leading and trailing line breaks make sure that a whole line is matched. It has to start
    // this very executable, and %F lets it take several files.
    QVERIFY2(entry.contains("\nExec=" + QFile::encodeName(QCoreApplication::applicationFilePath()) + " %F\n"),
             entry.constData());
    QVERIFY(entry.contains("\nMimeType=application/pdf;\n"));
    QVERIFY(entry.contains("\nName=Wynfield PDF Editor\n"));
    QVERIFY(assoc->isDefault());
    QVERIFY(log.texts(QStringLiteral("default")).contains(QStringLiteral("xdg-mime default OK")));
    QVERIFY(log.texts(QStringLiteral("default"))
                .contains(QStringLiteral("QueryCurrentDefault(.pdf) suceeded, result: wynpdfeditor.desktop isDefault: true")));
}

void TestAssocFilesHandler::failedQueryAnswersNotDefault()
{
    // This program does nothing but exit with code 1, which stands for a failing query. The code
    // appears again in the warning checked below.
    AssocFilesHandler::setXdgMimeProgram(QStringLiteral("/bin/false"));
    LogCapture log;
    QVERIFY(!handler()->isDefault());
    // One failed query gives one warning, and the answer is a plain no instead of an error.
    QCOMPARE(log.warnings().size(), 1);
    QVERIFY2(log.warnings()[0].startsWith(QStringLiteral("QueryCurrentDefault(.pdf) failed! xdg-mime: 1")),
             qPrintable(log.warnings()[0]));
}

int main(int argc, char** argv)
{
    // xdg-mime and Qt see only the temporary home, and its generic rules.
    QTemporaryDir home;
    s_home = &home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    // Nothing is put into this folder, so the machine's own system-wide defaults cannot reach the
    // tests.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home.filePath(QStringLiteral("sysconfig"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    // This makes the sys folder the only system-wide data folder: what a test writes to
    // sys/applications counts as installed for all users.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(home.filePath(QStringLiteral("sys"))));
    // The desktop of the session that starts the tests would bring its own list into the search.
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("XDG_MENU_PREFIX");
    QCoreApplication app(argc, argv);
    TestAssocFilesHandler test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_assocfileshandler.moc"
