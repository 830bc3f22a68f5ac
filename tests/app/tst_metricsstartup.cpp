// The program's start-up statistics, run as a user would start it against a loopback statistics
// service: the first-run batch until one is delivered, then run markers; the wait at exit; the usage
// counters' last report; the crash report of the same run.

#include "localhttpserver.h"
#include "pdfbuild.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/resource.h>

namespace {

const QString kProgram = QStringLiteral(WYN_PROGRAM);
const QString NoValue = QStringLiteral("<absent>");

QString batchOf(const QString& requestLine)
{
    const int start = requestLine.indexOf(QLatin1String("&m1="));
    return start < 0 ? QString() : requestLine.mid(start, requestLine.lastIndexOf(QLatin1String(" HTTP/")) - start);
}

} // namespace

class TestMetricsStartup : public QObject {
    Q_OBJECT

    QScopedPointer<QTemporaryDir> m_home;
    QString m_engineLog; // PDFCORE_LOG for the program when not empty
    QString m_log;

    QString nativeFile() const { return m_home->filePath(QStringLiteral("config/Wynfield/Wynfield PDF Editor.conf")); }
    void configure(const QString& sendData, const QString& url)
    {
        QSettings native(nativeFile(), QSettings::IniFormat);
        if (sendData == NoValue)
            native.remove(QStringLiteral("SendData"));
        else
            native.setValue(QStringLiteral("SendData"), sendData);
        native.setValue(QStringLiteral("Services/UsageStatisticsUrl"), url);
    }
    bool firstRunMarked() const
    {
        return QSettings(nativeFile(), QSettings::IniFormat).contains(QStringLiteral("FirstRunMetricsWasSent"));
    }
    void start(QProcess& program, const QStringList& arguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = m_home->path();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
        env.remove(QStringLiteral("PDFCORE_LOG"));
        if (!m_engineLog.isEmpty())
            env.insert(QStringLiteral("PDFCORE_LOG"), m_engineLog);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(home);
        m_log.clear();
        program.start(kProgram, arguments);
    }
    bool waitFor(QProcess& program, const std::function<bool()>& done, int timeoutMs = 60000)
    {
        return QTest::qWaitFor(
            [&] {
                m_log += QString::fromUtf8(program.readAllStandardOutput());
                m_log += QString::fromUtf8(program.readAllStandardError());
                return done() || program.state() == QProcess::NotRunning;
            },
            timeoutMs) && done();
    }
    // Asks the program to end as the session would (unless asked already; a second request cuts the
    // wait at exit short), and answers its exit code (-1 when it did not end).
    int finish(QProcess& program, bool stop = true)
    {
        if (stop)
            program.terminate();
        if (!QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 60000)) {
            program.kill();
            program.waitForFinished();
            return -1;
        }
        m_log += QString::fromUtf8(program.readAllStandardError());
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    }

private slots:
    void initTestCase()
    {
        // The crashed program leaves its report, not a core file.
        const rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
    }

    void init()
    {
        m_home.reset(new QTemporaryDir);
        m_engineLog.clear();
        QVERIFY(m_home->isValid());
        QVERIFY(QDir(m_home->path()).mkdir(QStringLiteral("runtime")));
        QFile::setPermissions(m_home->filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Until a first-run batch has reached the service every start sends one; then only run markers.
    void firstRunThenRunMarkers()
    {
        LocalHttpServer server;
        configure(QStringLiteral("1"), server.url(QStringLiteral("/stat?")));
        QProcess program;
        start(program);
        QVERIFY2(waitFor(program, [&] { return !server.requests.isEmpty(); }), qPrintable(m_log.right(2000)));
        const QRegularExpression prefix(QStringLiteral("^GET /stat\\?pid=8&ver=%1&dev=[0-9a-f]{32}&m1=frun:")
                                            .arg(QRegularExpression::escape(QStringLiteral(WYN_PROGRAM_VERSION))));
        QVERIFY2(prefix.match(server.requests.first()).hasMatch(), qPrintable(server.requests.first()));
        for (const char* name : {"osv", "osk", "dis", "tchd"})
            QVERIFY(batchOf(server.requests.first()).contains(QStringLiteral("=%1:").arg(QLatin1String(name))));
        QTRY_VERIFY(firstRunMarked());
        QCOMPARE(finish(program), 0);
        QVERIFY(m_log.contains(QLatin1String("MetricSender::WaitForSendAll() finished, quit app")));
        // What the start-up queued before the run's batch (the font list's fill time) follows it, with
        // the same identity.
        const int firstRun = server.requests.size();
        for (const QString& request : server.requests)
            QVERIFY2(request.startsWith(server.requests.first().section(QLatin1Char('&'), 0, 2) + QLatin1Char('&')),
                     qPrintable(request));

        QProcess again;
        start(again, {QStringLiteral("--inst")});
        QVERIFY2(waitFor(again, [&] { return server.requests.size() == firstRun + 1; }), qPrintable(m_log.right(2000)));
        const QString batch = batchOf(server.requests.last());
        QVERIFY2(QRegularExpression(QStringLiteral("^&m1=run:0&m2=lang:[a-z]*&m3=rinst:1$")).match(batch).hasMatch(),
                 qPrintable(batch));
        QCOMPARE(finish(again), 0);
        // The device id stays the same from one start to the next.
        QCOMPARE(server.requests.first().section(QLatin1Char('&'), 2, 2),
                 server.requests.last().section(QLatin1Char('&'), 2, 2));
    }

    // A batch under way at exit goes out again in the wait and still counts as delivered; a service
    // that never answers holds the exit for the time-out only, and nothing is marked.
    void waitAtExit_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::newRow("delivered while waiting") << true;
        QTest::newRow("never answered") << false;
    }
    void waitAtExit()
    {
        QFETCH(bool, answers);
        LocalHttpServer server;
        if (answers)
            server.hold();
        else
            server.staySilent();
        configure(QStringLiteral("1"), server.url(QStringLiteral("/?")));
        QProcess program;
        start(program);
        QVERIFY2(waitFor(program, [&] { return !server.requests.isEmpty(); }), qPrintable(m_log.right(2000)));
        program.terminate();
        QVERIFY(waitFor(program, [&] { return m_log.contains(QLatin1String("Begin send unsent metrics")); }));
        QVERIFY(m_log.contains(QLatin1String("Timeout: 00:00:10")));
        if (answers) {
            // The held batch again, and what the start-up queued behind it.
            QVERIFY(waitFor(program, [&] { return server.requests.size() >= 2; }));
            server.releaseHeld();
        }
        QCOMPARE(finish(program, false), 0);
        QCOMPARE(firstRunMarked(), answers);
        QVERIFY2(m_log.contains(answers ? QLatin1String("All metrics was processed, quit loop")
                                        : QLatin1String("Metrics timeout reached, unsent:")),
                 qPrintable(m_log.right(2000)));
    }

    // Without the user's consent or an endpoint nothing goes out, and the exit does not wait.
    void nothingSent_data()
    {
        QTest::addColumn<QString>("sendData");
        QTest::addColumn<bool>("endpoint");
        QTest::newRow("consent absent") << NoValue << true;
        QTest::newRow("consent 0") << "0" << true;
        QTest::newRow("consent as text") << "true" << true;
        QTest::newRow("no endpoint") << "1" << false;
    }
    void nothingSent()
    {
        QFETCH(QString, sendData);
        QFETCH(bool, endpoint);
        LocalHttpServer server;
        configure(sendData, endpoint ? server.url(QStringLiteral("/?")) : QString());
        QProcess program;
        start(program);
        // Whatever the start queued would go out in the wait at exit.
        QVERIFY2(waitFor(program, [&] { return m_log.contains(QLatin1String(" loaded")); }), qPrintable(m_log.right(2000)));
        QCOMPARE(finish(program), 0);
        QCOMPARE(server.connections, 0);
        QVERIFY(!m_log.contains(QLatin1String("Begin send unsent metrics")));
        QVERIFY(!firstRunMarked());
    }

    // The usage counters report once more at exit: one document was open.
    void usageCountersAtExit()
    {
        LocalHttpServer server;
        configure(QStringLiteral("1"), server.url(QStringLiteral("/?")));
        const QString pdf = m_home->filePath(QStringLiteral("one.pdf"));
        QVERIFY(PdfBuild::write(pdf, PdfBuild::document({PdfBuild::Page()})));
        QProcess program;
        start(program, {pdf});
        QVERIFY2(waitFor(program, [&] { return m_log.contains(QLatin1String("Notify document created:")); }),
                 qPrintable(m_log.right(2000)));
        QVERIFY(waitFor(program, [&] { return !server.requests.isEmpty(); }));
        QCOMPARE(finish(program), 0);
        const QStringList reports = server.requests.filter(QStringLiteral("&m1=ftabs:"));
        QCOMPARE(reports.size(), 1);
        const QString batch = batchOf(reports.first());
        QVERIFY2(QRegularExpression(QStringLiteral("^&m1=ftabs:1($|&)")).match(batch).hasMatch(), qPrintable(batch));
    }

    // A crash of the program leaves a report with the run's log files, the engine log last, and the
    // device id that the statistics requests carry. The engine log is copied from where the engine
    // writes it: its state folder, or the file PDFCORE_LOG names.
    void crashReport_data()
    {
        QTest::addColumn<QString>("engineLog"); // relative to the home; empty: the default place
        QTest::newRow("engine log in the state folder") << QString();
        QTest::newRow("engine log named by PDFCORE_LOG") << QStringLiteral("elsewhere/engine.log");
    }
    void crashReport()
    {
        QFETCH(QString, engineLog);
        m_engineLog = engineLog.isEmpty() ? QString() : m_home->filePath(engineLog);
        const QString logPath = engineLog.isEmpty() ? m_home->filePath(QStringLiteral("state/pdfcore/sx.log")) : m_engineLog;
        QVERIFY(QDir().mkpath(QFileInfo(logPath).absolutePath()));
        const QByteArray engineLine = "warning: an engine line before the crash\n";
        {
            QFile log(logPath);
            QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(log.write(engineLine), qint64(engineLine.size()));
        }
        LocalHttpServer server;
        configure(QStringLiteral("1"), server.url(QStringLiteral("/?")));
        QProcess program;
        start(program);
        QVERIFY2(waitFor(program, [&] { return !server.requests.isEmpty(); }), qPrintable(m_log.right(2000)));
        const QString device = server.requests.first().section(QLatin1Char('&'), 2, 2).section(QLatin1Char('='), 1);
        QCOMPARE(device.size(), 32);
        const qint64 pid = program.processId();
        QCOMPARE(::kill(pid_t(pid), SIGSEGV), 0);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);

        const QDir root(m_home->filePath(QStringLiteral("data/Wynfield/Wynfield PDF Editor/crashreports")));
        const QStringList folders = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(folders.size(), 1);
        QVERIFY(folders.first().endsWith(QStringLiteral("-%1").arg(pid)));
        const QDir folder(root.filePath(folders.first()));
        const QStringList files = folder.entryList(QDir::Files, QDir::Name);
        for (const char* name : {"done", "maps.txt", "report.txt"})
            QVERIFY2(files.contains(QLatin1String(name)), qPrintable(files.join(QLatin1Char(' '))));
        QFile reportFile(folder.filePath(QStringLiteral("report.txt")));
        QVERIFY(reportFile.open(QIODevice::ReadOnly));
        const QString report = QString::fromUtf8(reportFile.readAll());
        QVERIFY(report.startsWith(QLatin1String("application: Wynfield PDF Editor\nversion: ")));
        QVERIFY(report.contains(QLatin1String("\nsignal: 11 SIGSEGV\n")));
        QVERIFY2(report.contains(QStringLiteral("\nm_id: %1\n").arg(device)), qPrintable(report.left(1000)));
        // The run's log file is copied; the engine log is named last.
        const QStringList attached = report.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^file: ")));
        QVERIFY2(attached.size() >= 2, qPrintable(report.left(1000)));
        const QString engineCopy = attached.last().mid(6).section(QLatin1String(" (Log file)"), 0, 0);
        QVERIFY2(engineCopy.endsWith(QStringLiteral("-") + QFileInfo(logPath).fileName()) && files.contains(engineCopy),
                 qPrintable(engineCopy + QLatin1Char(' ') + files.join(QLatin1Char(' '))));
        QFile engineCopied(folder.filePath(engineCopy));
        QVERIFY(engineCopied.open(QIODevice::ReadOnly));
        QVERIFY(engineCopied.readAll().startsWith(engineLine));
        const QString firstLog = attached.first().mid(6).section(QLatin1String(" (Log file)"), 0, 0);
        QVERIFY2(firstLog.endsWith(QLatin1String(".txt")) && files.contains(firstLog), qPrintable(firstLog));
        QFile copy(folder.filePath(firstLog));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QVERIFY(copy.size() > 0);
    }
};

QTEST_GUILESS_MAIN(TestMetricsStartup)
#include "tst_metricsstartup.moc"
