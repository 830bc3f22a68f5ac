// The program itself, started as a user would: a later start hands its PDF paths to the running one
// and ends with 0 when they were taken, 1 when not; a first start runs and ends cleanly.

#include "localhttpserver.h"
#include "pdfbuild.h"
#include "wynsingleapplication.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kProgram = QStringLiteral(WYN_PROGRAM);

struct Run {
    int exitCode = -1;
    QString output;
    QString errors;
};

// The application folder again, without one of its files. The program itself is copied, since it
// finds its files beside its real path; the others are links.
bool copyProgramFolderWithout(const QString& target, const QString& left)
{
    const QDir source(QFileInfo(kProgram).absolutePath());
    const QString program = QFileInfo(kProgram).fileName();
    const QStringList names = source.entryList(QDir::Files);
    for (const QString& name : names) {
        const QString from = source.filePath(name);
        const QString to = target + QLatin1Char('/') + name;
        if (name != left && !(name == program ? QFile::copy(from, to) : QFile::link(from, to)))
            return false;
    }
    return true;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void init();
    void handOverSendsAbsolutePdfPaths_data();
    void handOverSendsAbsolutePdfPaths();
    void undeliveredHandOverEndsWithOne();
    void firstStartRunsAndEndsCleanly_data();
    void firstStartRunsAndEndsCleanly();
    void handOverReachesRunningProgram();
    void startUpChecksUseConfiguredServices();
    void brokenEngineEndsWithOne_data();
    void brokenEngineEndsWithOne();

private:
    // Starts the program in the test's home with the given working folder and locale.
    void startProgram(QProcess& program, const QStringList& arguments, const QString& workingDir = QString(),
                      const QString& locale = QStringLiteral("C"), const QString& executable = kProgram);
    // Waits until the program wrote the text to its output or its log (stderr).
    bool waitForText(QProcess& program, Run& run, const QString& text);
    // Waits for the end of the program, asking it to end first when stop is set.
    void finishProgram(QProcess& program, Run& run, bool stop);
    // Runs the program to its end while this process keeps serving events; with stopWhen it is asked
    // to end (as the session would at logout) once it wrote that text.
    Run runProgram(const QStringList& arguments, const QString& workingDir = QString(),
                   const QString& locale = QStringLiteral("C"), const QString& stopWhen = QString(),
                   const QString& executable = kProgram);
    QString tempDocsFolder() const;
    bool makeOldWorkingCopy() const;

    QScopedPointer<QTemporaryDir> m_home;
};

void TestStartup::init()
{
    m_home.reset(new QTemporaryDir);
    QVERIFY(m_home->isValid());
    QVERIFY(QDir(m_home->path()).mkdir(QStringLiteral("runtime")));
    QFile::setPermissions(m_home->filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_home->filePath(QStringLiteral("runtime"))));
}

void TestStartup::startProgram(QProcess& program, const QStringList& arguments, const QString& workingDir,
                               const QString& locale, const QString& executable)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = m_home->path();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LC_ALL"), locale);
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(workingDir.isEmpty() ? home : workingDir);
    program.start(executable, arguments);
}

bool TestStartup::waitForText(QProcess& program, Run& run, const QString& text)
{
    return QTest::qWaitFor(
        [&] {
            run.output += QString::fromUtf8(program.readAllStandardOutput());
            run.errors += QString::fromUtf8(program.readAllStandardError());
            return run.output.contains(text) || run.errors.contains(text)
                   || program.state() == QProcess::NotRunning;
        },
        60000)
           && (run.output.contains(text) || run.errors.contains(text));
}

void TestStartup::finishProgram(QProcess& program, Run& run, bool stop)
{
    if (stop)
        program.terminate();
    if (!QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 60000)) {
        program.kill();
        program.waitForFinished();
        return;
    }
    run.output += QString::fromUtf8(program.readAllStandardOutput());
    run.errors += QString::fromUtf8(program.readAllStandardError());
    if (program.exitStatus() == QProcess::NormalExit)
        run.exitCode = program.exitCode();
}

Run TestStartup::runProgram(const QStringList& arguments, const QString& workingDir, const QString& locale,
                            const QString& stopWhen, const QString& executable)
{
    Run run;
    QProcess program;
    startProgram(program, arguments, workingDir, locale, executable);
    if (!program.waitForStarted())
        return run;
    const bool stop = !stopWhen.isEmpty() && waitForText(program, run, stopWhen);
    finishProgram(program, run, stop);
    return run;
}

QString TestStartup::tempDocsFolder() const
{
    return m_home->filePath(QStringLiteral("data/Wynfield/Wynfield PDF Editor/tempdocs"));
}

bool TestStartup::makeOldWorkingCopy() const
{
    QFile copy(tempDocsFolder() + QStringLiteral("/0123456789abcdef0123456789abcdef.pdf"));
    return QDir().mkpath(tempDocsFolder()) && copy.open(QIODevice::WriteOnly);
}

void TestStartup::handOverSendsAbsolutePdfPaths_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("sent"); // relative to the working folder

    QTest::newRow("no arguments") << QStringList() << QStringList();
    QTest::newRow("only existing pdf files")
        << QStringList{"A.PDF", "missing.pdf", "notes.txt", "sub/b.pdf", "folder.pdf"}
        << QStringList{"A.PDF", "sub/b.pdf", "folder.pdf"};
}

void TestStartup::handOverSendsAbsolutePdfPaths()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, sent);

    QTemporaryDir work;
    QDir dir(work.path());
    QVERIFY(dir.mkpath(QStringLiteral("sub")) && dir.mkpath(QStringLiteral("folder.pdf")));
    for (const QString& name : {QStringLiteral("A.PDF"), QStringLiteral("notes.txt"), QStringLiteral("sub/b.pdf")}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The folder passes as a path ending in .pdf; the running instance rejects it when it opens it.
    WynSingleInstance running(WynSingleInstance::defaultSocketPath());
    QVERIFY(!running.isRunning());
    QSignalSpy received(&running, &WynSingleInstance::messageReceived);
    QVERIFY(makeOldWorkingCopy());

    const Run run = runProgram(arguments, work.path());
    QCOMPARE(run.exitCode, 0);
    // The working copies belong to the running instance.
    QVERIFY(QFile::exists(tempDocsFolder() + QStringLiteral("/0123456789abcdef0123456789abcdef.pdf")));
    QCOMPARE(received.count(), 1);
    QStringList expected;
    for (const QString& name : sent)
        expected << dir.absoluteFilePath(name);
    QCOMPARE(received.first().first().toString(), expected.join(QStringLiteral(":::")));
    // A hand-over starts nothing of its own: no settings, no engine.
    QVERIFY(!QFile::exists(m_home->filePath(QStringLiteral("config"))));
    QVERIFY(!run.output.contains(QLatin1String("engine")));
}

void TestStartup::undeliveredHandOverEndsWithOne()
{
    // A running instance that never acknowledges.
    QLocalServer silent;
    QVERIFY(silent.listen(WynSingleInstance::defaultSocketPath()));
    const Run run = runProgram({});
    QCOMPARE(run.exitCode, 1);
}

void TestStartup::firstStartRunsAndEndsCleanly_data()
{
    QTest::addColumn<QString>("systemLocale");
    QTest::addColumn<QString>("chosen");
    // No language of its own: English is chosen and kept.
    QTest::newRow("C locale") << "C" << "en";
    // No Austrian German: a translation of the same language.
    QTest::newRow("language of the system") << "de_AT.UTF-8" << "de_DE";
}

void TestStartup::firstStartRunsAndEndsCleanly()
{
    QFETCH(QString, systemLocale);
    QFETCH(QString, chosen);
    QVERIFY(makeOldWorkingCopy());
    // The program runs until it is asked to end, once its engine is up.
    const Run run = runProgram({}, QString(), systemLocale, QStringLiteral(" loaded"));
    if (run.exitCode != 0) {
        const QStringList lines = run.errors.split(QLatin1Char('\n'));
        for (const QString& line : lines.mid(qMax(0, lines.size() - 40)))
            qInfo().noquote() << line;
    }
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.output.contains(QLatin1String("engine")), qPrintable(run.output));
    // Its working copies go with it.
    QVERIFY(!QFileInfo::exists(tempDocsFolder()));

    const QString ini = m_home->filePath(QStringLiteral("config/Wynfield/Wynfield PDF Editor/wynpdfeditor.ini"));
    QVERIFY(QFile::exists(ini));
    const QSettings stored(ini, QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("FirstRun")).toBool(), false);
    QCOMPARE(stored.value(QStringLiteral("localeName")).toString(), chosen);
    // It stopped listening: the next start is a first start again.
    QVERIFY(!QFile::exists(WynSingleInstance::defaultSocketPath()));
}

void TestStartup::handOverReachesRunningProgram()
{
    QTemporaryDir work;
    QVERIFY(PdfBuild::write(work.filePath(QStringLiteral("A.pdf")), PdfBuild::document({PdfBuild::Page()})));
    QVERIFY(makeOldWorkingCopy());

    QProcess first;
    Run firstRun;
    startProgram(first, {});
    QVERIFY(waitForText(first, firstRun, QStringLiteral(" loaded")));

    // A relative path still names the file of the later start's working folder.
    const Run second = runProgram({QStringLiteral("A.pdf")}, work.path());
    QVERIFY2(second.exitCode == 0, qPrintable(second.errors + QStringLiteral("\nRunning instance:\n") + firstRun.errors));
    QVERIFY(!second.output.contains(QLatin1String("engine")));
    QVERIFY2(waitForText(first, firstRun, QStringLiteral("Notify document created: DocWrapper(A.pdf)")),
             qPrintable(firstRun.errors));
    QVERIFY(firstRun.errors.contains(QStringLiteral("Message received: \"%1\"")
                                         .arg(QDir(work.path()).absoluteFilePath(QStringLiteral("A.pdf")))));
    QVERIFY(QFileInfo::exists(tempDocsFolder()));

    finishProgram(first, firstRun, true);
    QCOMPARE(firstRun.exitCode, 0);
    QVERIFY(!QFileInfo::exists(tempDocsFolder()));
}

void TestStartup::startUpChecksUseConfiguredServices()
{
    LocalHttpServer server;
    server.answer(200, "0.0.1");
    {
        QSettings native(m_home->filePath(QStringLiteral("config/Wynfield/Wynfield PDF Editor.conf")),
                         QSettings::IniFormat);
        native.setValue(QStringLiteral("Services/UpdateCheckUrl"), server.url(QStringLiteral("/check.php")));
    }
    QProcess program;
    Run run;
    startProgram(program, {});
    QVERIFY(waitForText(program, run, QStringLiteral(" loaded")));
    // The update check waits a few seconds after the start.
    QVERIFY2(QTest::qWaitFor([&] { return !server.requests.isEmpty(); }, 30000), qPrintable(run.errors.right(2000)));
    QVERIFY2(server.requests[0].startsWith(QStringLiteral("GET /check.php?ver=%1&pid=6&mh=")
                                               .arg(QStringLiteral(WYN_PROGRAM_VERSION))),
             qPrintable(server.requests[0]));
    QVERIFY(waitForText(program, run, QStringLiteral("Server response: \"0.0.1\"")));
    // The default-application state was asked for at the start.
    QVERIFY(run.errors.contains(QStringLiteral("QueryCurrentDefault(.pdf)")));
    finishProgram(program, run, true);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(server.requests.size(), 1);
}

void TestStartup::brokenEngineEndsWithOne_data()
{
    QTest::addColumn<QString>("left");     // the file of the application folder left out
    QTest::addColumn<QByteArray>("put");   // what stands there instead; empty: nothing
    QTest::addColumn<QString>("shown");    // the start of the error, "%1" the file's path

    QTest::newRow("resource file missing") << "pdfcore.pds" << QByteArray()
                                           << "Error: 0 Can't init app. File not found: %1";
    QTest::newRow("library that does not load") << "libpdfcore.so" << QByteArray("not a library")
                                                 << "Error: 1 Can't init pdf core. Code: LoadLibraryFailed(";
}

void TestStartup::brokenEngineEndsWithOne()
{
    QFETCH(QString, left);
    QFETCH(QByteArray, put);
    QFETCH(QString, shown);

    QTemporaryDir folder;
    QVERIFY(copyProgramFolderWithout(folder.path(), left));
    const QString path = folder.filePath(left);
    if (!put.isEmpty())
        QVERIFY(PdfBuild::write(path, put));
    const QString executable = folder.filePath(QFileInfo(kProgram).fileName());

    // The error box waits for the user; the session's end request closes it.
    const Run run = runProgram({}, QString(), QStringLiteral("C"), QStringLiteral("Error:"), executable);
    QCOMPARE(run.exitCode, 1);
    const QString expected = shown.contains(QLatin1String("%1")) ? shown.arg(path) : shown;
    QVERIFY2(run.errors.contains(expected), qPrintable(run.errors.right(2000)));
    QVERIFY(!run.output.contains(QLatin1String("loaded")));
}

QTEST_GUILESS_MAIN(TestStartup)

#include "tst_startup.moc"
