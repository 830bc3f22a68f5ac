// The program itself, started as a user would: a later start hands its PDF paths to the running one
// and ends with 0 when they were taken, 1 when not; a first start runs and ends cleanly.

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
};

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

private:
    // Runs the program to its end while this process keeps serving events.
    Run runProgram(const QStringList& arguments, const QString& workingDir = QString(),
                   const QString& locale = QStringLiteral("C"));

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

Run TestStartup::runProgram(const QStringList& arguments, const QString& workingDir, const QString& locale)
{
    Run run;
    QProcess program;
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
    QSignalSpy finished(&program, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    program.start(kProgram, arguments);
    if (!program.waitForStarted())
        return run;
    if (!QTest::qWaitFor([&] { return finished.count() > 0; }, 60000)) {
        program.kill();
        program.waitForFinished();
        return run;
    }
    run.output = QString::fromUtf8(program.readAllStandardOutput());
    if (program.exitStatus() == QProcess::NormalExit)
        run.exitCode = program.exitCode();
    return run;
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

    const Run run = runProgram(arguments, work.path());
    QCOMPARE(run.exitCode, 0);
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
    const Run run = runProgram({}, QString(), systemLocale);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.output.contains(QLatin1String("engine")), qPrintable(run.output));

    const QString ini = m_home->filePath(QStringLiteral("config/Wynfield/Wynfield PDF Editor/wynpdfeditor.ini"));
    QVERIFY(QFile::exists(ini));
    const QSettings stored(ini, QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("FirstRun")).toBool(), false);
    QCOMPARE(stored.value(QStringLiteral("localeName")).toString(), chosen);
    // It stopped listening: the next start is a first start again.
    QVERIFY(!QFile::exists(WynSingleInstance::defaultSocketPath()));
}

QTEST_GUILESS_MAIN(TestStartup)

#include "tst_startup.moc"
