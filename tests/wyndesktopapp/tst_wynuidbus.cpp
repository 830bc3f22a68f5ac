// Show in folder over a real session bus of the test's own: a file manager on the bus gets the
// file's URI and nothing else opens; with none on the bus the folder opens instead. Skips without
// dbus-daemon.

#include "wynuitest.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

// Shared between main() and the test class: main() stores the daemon's address here before qExec
// runs. An empty string means no bus came up, which initTestCase() turns into a skip.
QString& busAddress()
{
    static QString address;
    return address;
}

} // namespace

// The class info sets the interface name under which the slots are exported; without it QtDBus
// would derive one from the class name and calls to the FileManager1 interface would not match.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList uris;

public slots:
    // The parameter types form the D-Bus signature "ass", so changing them changes which calls
    // match. URIs are appended, so a repeated call would show up as an extra entry.
    void ShowItems(const QStringList& items, const QString& startupId)
    {
        Q_UNUSED(startupId);
        uris << items;
    }
};

class TestWynUiDBus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void noFileManagerOpensFolder();
    void fileManagerShowsFile();

private:
    QString makeFile(const QString& name);

    QTemporaryDir m_dir;
    std::unique_ptr<TestUi> m_ui;
    QList<QUrl> m_opened;
};

void TestWynUiDBus::initTestCase()
{
    // A skip in initTestCase() makes QtTest skip the test functions as well.
    if (busAddress().isEmpty())
        QSKIP("no dbus-daemon to run a session bus");
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(m_dir.isValid());
}

void TestWynUiDBus::init()
{
    m_opened.clear();
    // Records the URL instead of launching anything on the desktop. The lambda captures this, so
    // cleanup() removes it before the test object can go away.
    WynUi::setOpenUrlHandler([this](const QUrl& url) {
        m_opened << url;
        return true;
    });
    m_ui.reset(new TestUi);
}

void TestWynUiDBus::cleanup()
{
    m_ui.reset();
    WynUi::setOpenUrlHandler(nullptr);
}

QString TestWynUiDBus::makeFile(const QString& name)
{
    const QString file = m_dir.filePath(name);
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    return file;
}

void TestWynUiDBus::noFileManagerOpensFolder()
{
    const QString file = makeFile(QStringLiteral("a.pdf"));
    QVERIFY(m_ui->openLinkInExplorer(file));
    // Polls for up to 15 seconds, since the folder may be opened only after the call has returned.
    // The expected list holds just the directory, not a.pdf.
    QTRY_COMPARE_WITH_TIMEOUT(m_opened, QList<QUrl>{QUrl::fromLocalFile(m_dir.path())}, 15000);
}

void TestWynUiDBus::fileManagerShowsFile()
{
    // A separately named connection makes the fake manager its own peer on the bus, apart from the
    // sessionBus() connection.
    QDBusConnection peer = QDBusConnection::connectToBus(busAddress(), QStringLiteral("fake-file-manager"));
    QVERIFY(peer.isConnected());
    FakeFileManager manager;
    // The object is registered before the service name, so whoever sees the name can already reach
    // the object.
    QVERIFY(peer.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                QDBusConnection::ExportAllSlots));
    QVERIFY(peer.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    // The space checks the encoding: "b c.pdf" must arrive as "b%20c.pdf" at the end of a file
    // URI.
    const QString file = makeFile(QStringLiteral("b c.pdf"));
    QVERIFY(m_ui->openLinkInExplorer(file));
    // The wait also runs the event loop, which delivers the call to manager in this thread.
    QTRY_COMPARE_WITH_TIMEOUT(manager.uris, QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)},
                              15000);
    // The reply follows the call; nothing may fall back after it.
    QTest::qWait(300);
    QVERIFY(m_opened.isEmpty());

    // Gives the name back, so the bus has no file manager again whatever the test order.
    peer.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    peer.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // A bus of the test's own, whatever the machine has; none when dbus-daemon is missing.
    // No service folders: a file manager installed on the machine must not be started by activation.
    QTemporaryDir busDir;
    const QString config = busDir.filePath(QStringLiteral("bus.conf"));
    {
        // The inner scope closes the file, flushing the configuration to disk before the daemon
        // reads it.
        QFile file(config);
        if (file.open(QIODevice::WriteOnly))
            file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:tmpdir=" + busDir.path().toUtf8() +
                       "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                       "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                       "<allow own=\"*\"/></policy></busconfig>\n");
    }
    QProcess daemon;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (!program.isEmpty() && busDir.isValid()) {
        // With --nofork the daemon stays the direct child, so terminate() and kill() reach it; its
        // address comes through stdout, descriptor 1.
        daemon.start(program, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                               QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (daemon.waitForStarted(5000) && daemon.waitForReadyRead(5000))
            busAddress() = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    // Must be set before sessionBus() is first used, as that connection is then kept. The
    // nonexistent path stops QtDBus from finding the machine's own bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            busAddress().isEmpty() ? QByteArray("unix:path=/nonexistent/wynui-test-bus") : busAddress().toUtf8());
    int result = 0;
    {
        // Scoped so the test object is destroyed while the daemon is still running.
        TestWynUiDBus test;
        result = QTest::qExec(&test, argc, argv);
    }
    daemon.terminate();
    if (!daemon.waitForFinished(3000))
        daemon.kill();
    return result;
}

#include "tst_wynuidbus.moc"
