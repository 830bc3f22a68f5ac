// The crash reporter: child processes of this test install it and crash in several ways; the report
// folder each leaves must be complete. Installing, failing to install and uninstalling run in the
// test process itself.

#include "crashinstaller/crashinstaller.h"
#include "crashinstaller/crashreporter.h"
#include "metrics/metricsender.h"

#include <wyndesktopapp/wynapplication.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <exception>

#include <sys/resource.h>

namespace {

// When this variable is set, main() acts as the crashing child instead of running the tests; its
// value is the mode.
const char* const ChildVariable = "WYN_CRASH_CHILD";
const QString AppName = QStringLiteral("Crash Test");
const QString Version = QStringLiteral("1.2.3");
// One MiB more than CopiedTail, so a copy of the whole file and a copy of its end differ in size.
constexpr qint64 BigFileSize = qint64(17) * 1024 * 1024;
constexpr qint64 CopiedTail = qint64(16) * 1024 * 1024;

// Called in the test process and in each child, so that both look for the installer's reports
// under the same names.
void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Wynfield"));
    QCoreApplication::setApplicationName(AppName);
}

CrashReporter::CallbackResult cancelReport(void*)
{
    return CrashReporter::Cancel;
}

// A real write through a null pointer: the sanitizer build's null check would end the child
// before the signal that the reporter catches.
__attribute__((no_sanitize("undefined"))) void writeThroughNull()
{
    // volatile keeps the compiler from dropping a write whose result nobody reads.
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

// The child: installs the reporter (through CrashInstaller for "installer"), registers the files given
// after the mode and crashes as the mode says.
int crashChild(const QStringList& arguments)
{
    // The crashes are deliberate, so the child allows itself no core file. The limit holds for
    // this process only, not for the test that started it.
    const rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    nameApplication();
    const QString mode = QString::fromLocal8Bit(qgetenv(ChildVariable));
    // Declared outside the branch so that the installer still exists when the crash comes.
    std::unique_ptr<CrashInstaller> installer;
    if (mode == QLatin1String("installer")) {
        installer.reset(new CrashInstaller(Version));
        // In this mode every argument is a log file; in the others the first one is the report
        // root.
        installer->setLogFiles(arguments);
    } else {
        CrashReporter::InstallInfo info;
        info.appName = AppName;
        info.appVersion = Version;
        info.reportRoot = arguments.value(0);
        // A normal exit with 3 is not a crash, so runChild() answers false and the test fails
        // there.
        if (CrashReporter::install(info) != 0)
            return 3;
        CrashReporter::addProperty(QStringLiteral("m_id"), QStringLiteral("0123abcd"));
        // The order of these calls gives the files their numbers in the report folder, starting at
        // 1.
        for (const QString& file : arguments.mid(1))
            CrashReporter::addFile(file, QStringLiteral("Log file"), CrashReporter::MakeFileCopy);
        if (mode == QLatin1String("cancel"))
            CrashReporter::setCrashCallback(&cancelReport, nullptr);
    }
    if (mode == QLatin1String("abort"))
        std::abort();
    // Without a handler of its own, std::terminate() ends in abort(), which is why the test
    // expects SIGABRT here too.
    if (mode == QLatin1String("terminate"))
        std::terminate();
    if (mode == QLatin1String("raise"))
        std::raise(SIGSEGV);
    // Raised directly, because an integer division by zero does not cause this signal on every
    // processor.
    if (mode == QLatin1String("fpe"))
        std::raise(SIGFPE);
    // The modes "segv", "installer" and "cancel" match none of the branches above and crash here.
    writeThroughNull();
    // Reached only if the process survives its crash; being a normal exit, it counts as a failure
    // in runChild().
    return 4;
}

// A file that cannot be opened and an empty one both give an empty array, so the tests check the
// folder's file list as well.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held; false if it cannot be opened or takes fewer bytes than given.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Global because a Qt message handler is a plain function and gets no pointer to an object.
QStringList messages;

void collectMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    messages << text;
}

} // namespace

class TestCrashReporter : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

    // Runs a child in the test's folders; answers whether it crashed, and its process id.
    bool runChild(const QString& mode, const QStringList& arguments, qint64& pid)
    {
        QProcess child;
        // Read at this point, so the child also gets the XDG folders that initTestCase() has set
        // in this process.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(ChildVariable), mode);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), arguments);
        if (!child.waitForStarted())
            return false;
        // Taken before the wait, because processId() gives 0 once the process has finished.
        pid = child.processId();
        // A child still running after a minute is not counted as crashed, and the destructor of
        // QProcess kills it.
        child.waitForFinished(60000);
        // On Unix this means death by a signal, so the reporter must let the signal end the
        // process after writing its report.
        return child.exitStatus() == QProcess::CrashExit;
    }

    QString newFolder(const QString& name)
    {
        const QString path = m_home.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // The one report folder under root, checked to belong to pid.
    QString reportFolder(const QString& root, qint64 pid)
    {
        // More than one folder would make it unclear which report is checked, so each caller uses
        // a root where just one child has crashed.
        const QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (folders.size() != 1) {
            qWarning() << "Report folders:" << folders;
            return QString();
        }
        // The name is a time in seconds, a dash and the process id: for pid 4242 it must be digits
        // followed by "-4242".
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^(\\d+)-(\\d+)$")).match(folders.first());
        if (!match.hasMatch() || match.captured(2).toLongLong() != pid)
            return QString();
        // Made during this test, give or take the clock's resolution.
        if (qAbs(match.captured(1).toLongLong() - QDateTime::currentSecsSinceEpoch()) > 120)
            return QString();
        return QDir(root).filePath(folders.first());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Set before the first location is asked for, so that the user's own data and settings
        // stay untouched.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        nameApplication();
    }

    // Every way of crashing leaves the whole folder: report, memory map, the files in order, "done".
    void crashLeavesReport_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("signal");
        QTest::newRow("null write") << "segv" << "11 SIGSEGV";
        QTest::newRow("raised SIGSEGV") << "raise" << "11 SIGSEGV";
        QTest::newRow("abort") << "abort" << "6 SIGABRT";
        QTest::newRow("std::terminate") << "terminate" << "6 SIGABRT";
        QTest::newRow("SIGFPE") << "fpe" << "8 SIGFPE";
    }
    void crashLeavesReport()
    {
        QFETCH(QString, mode);
        QFETCH(QString, signal);
        // One root for each mode, so that reportFolder() finds a single folder in each row.
        const QString root = m_home.filePath(QStringLiteral("reports-") + mode);
        const QString files = newFolder(QStringLiteral("files-") + mode);
        const QString first = files + QStringLiteral("/run.log");
        const QString second = files + QStringLiteral("/other run.txt");
        const QString big = files + QStringLiteral("/big.log");
        // Registered but never created: the reporter must get past it and still copy the file that
        // follows.
        const QString missing = files + QStringLiteral("/gone.log");
        QVERIFY(writeFile(first, "first log\n"));
        QVERIFY(writeFile(second, QByteArray("second log \xc3\xa4\n")));
        {
            QFile file(big);
            // Resizing fills the file with zeros without writing them all; the last four of its
            // 17825792 bytes then become "TAIL".
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(BigFileSize - 4));
            QVERIFY(file.seek(BigFileSize - 4) && file.write("TAIL") == 4);
        }
        qint64 pid = 0;
        QVERIFY(runChild(mode, {root, first, second, missing, big}, pid));

        const QString folder = reportFolder(root, pid);
        QVERIFY(!folder.isEmpty());
        QDir dir(folder);
        // The number is the place in the registration order, not a count of copies: the missing
        // third file leaves a gap and the big one stays 4.
        QCOMPARE(dir.entryList(QDir::Files, QDir::Name),
                 QStringList({"1-run.log", "2-other run.txt", "4-big.log", "done", "maps.txt", "report.txt"}));
        QCOMPARE(QFileInfo(dir.filePath("done")).size(), qint64(0));
        QCOMPARE(contentOf(dir.filePath("1-run.log")), QByteArray("first log\n"));
        QCOMPARE(contentOf(dir.filePath("2-other run.txt")), contentOf(second));
        const QByteArray tail = contentOf(dir.filePath("4-big.log"));
        // Of 17 MiB the last 16 are kept. The size shows the cut, and the ending shows that it was
        // made at the front.
        QCOMPARE(qint64(tail.size()), CopiedTail);
        QVERIFY(tail.endsWith("TAIL"));
        QVERIFY(contentOf(dir.filePath("maps.txt")).contains("tst_crashreporter"));
        // Neither the group nor others may read the folder, as it holds copies of logs.
        QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

        const QStringList report = QString::fromUtf8(contentOf(dir.filePath("report.txt"))).split(QLatin1Char('\n'));
        const int backtrace = report.indexOf(QStringLiteral("backtrace:"));
        QVERIFY(backtrace > 0);
        const QStringList head = report.mid(0, backtrace);
        QCOMPARE(head.value(0), QStringLiteral("application: Crash Test"));
        QCOMPARE(head.value(1), QStringLiteral("version: 1.2.3"));
        QVERIFY2(QRegularExpression(QStringLiteral("^time: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                     .match(head.value(2)).hasMatch(), qPrintable(head.value(2)));
        QCOMPARE(head.value(3), QStringLiteral("pid: %1").arg(pid));
        QVERIFY(head.value(4).startsWith(QLatin1String("thread: ")));
        QCOMPARE(head.value(5), QStringLiteral("signal: ") + signal);
        QVERIFY(head.value(6).startsWith(QLatin1String("code: ")));
        QVERIFY(head.value(7).startsWith(QLatin1String("address: 0x")));
        // The missing file is listed all the same: these lines follow the registrations, not the
        // copies that succeeded.
        QCOMPARE(head.mid(8), QStringList({"m_id: 0123abcd", "file: 1-run.log (Log file)", "file: 2-other run.txt (Log file)",
                                           "file: 3-gone.log (Log file)", "file: 4-big.log (Log file)"}));
        // Frames follow, the crashing test among them.
        QVERIFY(report.size() > backtrace + 2);
        QVERIFY(report.mid(backtrace + 1).join(QLatin1Char('\n')).contains(QLatin1String("tst_crashreporter")));
    }

    // The program's installer: the log files it is given and the device id of the statistics.
    void installerReport()
    {
        const QString files = newFolder(QStringLiteral("installer-files"));
        QStringList logs;
        for (const char* name : {"a.txt", "b.txt", "sx.log"}) {
            logs << files + QLatin1Char('/') + QLatin1String(name);
            QVERIFY(writeFile(logs.last(), QByteArray(name)));
        }
        qint64 pid = 0;
        QVERIFY(runChild(QStringLiteral("installer"), logs, pid));
        const QString folder = reportFolder(WynApplication::appDataLocation() + QStringLiteral("/crashreports"), pid);
        QVERIFY(!folder.isEmpty());
        QDir dir(folder);
        QCOMPARE(dir.entryList(QDir::Files, QDir::Name),
                 QStringList({"1-a.txt", "2-b.txt", "3-sx.log", "done", "maps.txt", "report.txt"}));
        QCOMPARE(contentOf(dir.filePath("3-sx.log")), QByteArray("sx.log"));
        const QString report = QString::fromUtf8(contentOf(dir.filePath("report.txt")));
        const QString deviceId = metricsMachineDeviceId();
        // Checked by itself first, so that an empty id cannot make the search below succeed.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(deviceId).hasMatch());
        // The line breaks on both sides make the id fill its whole line.
        QVERIFY2(report.contains(QStringLiteral("\nm_id: %1\n").arg(deviceId)), qPrintable(report));
        QVERIFY(report.contains(QLatin1String("file: 1-a.txt (Log file)\nfile: 2-b.txt (Log file)\nfile: 3-sx.log (Log file)\n")));
    }

    // A callback that cancels leaves no report; the process still ends by its signal.
    void cancelledReport()
    {
        const QString root = m_home.filePath(QStringLiteral("reports-cancel"));
        qint64 pid = 0;
        QVERIFY(runChild(QStringLiteral("cancel"), {root}, pid));
        // A root that does not exist would also list no folders, so this shows that the reporter
        // had been installed before it was cancelled.
        QVERIFY(QDir(root).exists());
        QCOMPARE(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    }

    // Installing replaces the crash signals' actions; uninstalling puts the earlier ones back.
    void installAndUninstall()
    {
        // Ignoring SIGBUS is an action easy to recognise, so the test can tell whether uninstall()
        // brings it back. The action found at the start is kept in before and restored at the end.
        struct sigaction mine = {};
        mine.sa_handler = SIG_IGN;
        struct sigaction before = {};
        QCOMPARE(::sigaction(SIGBUS, &mine, &before), 0);
        CrashReporter::InstallInfo info;
        // Neither of the two levels exists yet, so install() has to create the parent folder as
        // well.
        info.reportRoot = m_home.filePath(QStringLiteral("nested/reports"));
        QCOMPARE(CrashReporter::install(info), 0);
        QVERIFY(CrashReporter::isInstalled());
        QCOMPARE(CrashReporter::reportRoot(), info.reportRoot);
        QCOMPARE(QFileInfo(info.reportRoot).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        // A second install while the first is active is refused with 1.
        QCOMPARE(CrashReporter::install(info), 1);
        struct sigaction now = {};
        ::sigaction(SIGBUS, nullptr, &now);
        QVERIFY(now.sa_handler != SIG_IGN);

        // The table: files in order, each name once for the properties, a fixed number of files.
        QCOMPARE(CrashReporter::addFile(QStringLiteral("/tmp/x.log"), QStringLiteral("Log file"), 0), 1);
        for (int i = 0; i < CrashReporter::MaxFiles; ++i)
            QCOMPARE(CrashReporter::addFile(QStringLiteral("/tmp/%1.log").arg(i), QStringLiteral("Log file"),
                                            CrashReporter::MakeFileCopy), 0);
        QCOMPARE(CrashReporter::addFile(QStringLiteral("/tmp/more.log"), QString(), CrashReporter::MakeFileCopy), 1);
        // Index 1 is the second file added, since the loop counts from 0.
        QCOMPARE(CrashReporter::files().value(1), QStringLiteral("/tmp/1.log"));
        CrashReporter::clearFiles();
        QCOMPARE(CrashReporter::files(), QStringList());
        // The path has 5005 characters and is refused for its length, as the table has just been
        // emptied.
        QCOMPARE(CrashReporter::addFile(QStringLiteral("/tmp/") + QString(5000, QLatin1Char('x')), QString(),
                                        CrashReporter::MakeFileCopy), 1);
        QCOMPARE(CrashReporter::addProperty(QStringLiteral("m_id"), QStringLiteral("1")), 0);
        // The same name replaces its value, so m_id uses one place and the loop from 1 to
        // MaxProperties - 1 fills exactly the rest.
        QCOMPARE(CrashReporter::addProperty(QStringLiteral("m_id"), QStringLiteral("2")), 0);
        for (int i = 1; i < CrashReporter::MaxProperties; ++i)
            QCOMPARE(CrashReporter::addProperty(QStringLiteral("p%1").arg(i), QString()), 0);
        // With the table full, a known name can still be changed while a new one is refused with
        // 1.
        QCOMPARE(CrashReporter::addProperty(QStringLiteral("m_id"), QStringLiteral("3")), 0);
        QCOMPARE(CrashReporter::addProperty(QStringLiteral("one more"), QString()), 1);

        QCOMPARE(CrashReporter::uninstall(), 0);
        QVERIFY(!CrashReporter::isInstalled());
        ::sigaction(SIGBUS, nullptr, &now);
        QVERIFY(now.sa_handler == SIG_IGN);
        ::sigaction(SIGBUS, &before, nullptr);
        // Once uninstalled, the reporter takes no properties, not even under a name it had before.
        QCOMPARE(CrashReporter::addProperty(QStringLiteral("m_id"), QStringLiteral("4")), 1);
    }

    // A report folder that cannot be made: the installer logs the reason once and goes on without.
    void failedInstall()
    {
        const QString root = WynApplication::appDataLocation() + QStringLiteral("/crashreports");
        // installerReport() runs earlier and leaves its report here; the folder must go before a
        // plain file can take its place.
        QDir(root).removeRecursively();
        // A file where the folder should be makes the creation fail with ENOTDIR, the error
        // expected in the message below.
        QVERIFY(writeFile(root, "not a folder"));
        messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
        {
            // The block ends the installer's life while messages are still collected, so a second
            // report of the failure from its destructor would be counted too.
            CrashInstaller installer(Version);
            QVERIFY(!installer.isInstalled());
            QVERIFY(!CrashReporter::isInstalled());
            QVERIFY(!CrashReporter::hasCrashCallback());
            installer.setLogFiles({QStringLiteral("/tmp/a.txt")});
            // The installer remembers its list even though nothing could be registered with the
            // reporter.
            QCOMPARE(installer.logFiles(), QStringList({"/tmp/a.txt"}));
            QCOMPARE(CrashReporter::files(), QStringList());
        }
        qInstallMessageHandler(previous);
        // Frees the path again, so that later code can create the folder.
        QFile::remove(root);
        const QStringList failures = messages.filter(QStringLiteral("Could not start crash reporter."));
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().endsWith(QStringLiteral("Could not start crash reporter. cannot create \"%1\": %2 (%3)")
                                               .arg(root, QString::fromLocal8Bit(strerror(ENOTDIR)))
                                               .arg(ENOTDIR)),
                 qPrintable(failures.first()));
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Decided before the test object is made: its temporary folder would be left behind by a child
    // that crashes. mid(1) drops the program's name, leaving the arguments given by runChild().
    if (qEnvironmentVariableIsSet(ChildVariable))
        return crashChild(app.arguments().mid(1));
    TestCrashReporter test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crashreporter.moc"
