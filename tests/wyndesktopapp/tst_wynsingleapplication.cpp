#include "wynsingleapplication.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char SecondInstanceArg[] = "--second-instance";

// Started as a separate process: behaves as a later start of the program would.
int runSecondInstance(int argc, char **argv)
{
    WynSingleApplication app(argc, argv);
    if (!app.isRunning())
        return 3;
    const int timeoutMs = argc > 3 ? QByteArray(argv[3]).toInt() : 5000;
    return app.sendMessage(QString::fromUtf8(argc > 2 ? argv[2] : ""), timeoutMs) ? 0 : 2;
}

// Leaves a socket file nobody listens on, as a crashed first instance does.
bool makeDeadSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    qstrncpy(addr.sun_path, p.constData(), sizeof(addr.sun_path));
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return ok && QFileInfo::exists(path);
}

// Runs this binary as a later start of the program; the sender blocks, so this process keeps serving meanwhile.
int runSecondProcess(const QString &runtimeDir, const QString &message, int timeoutMs = 5000)
{
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtimeDir);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    QSignalSpy finished(&second, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    second.start(QCoreApplication::applicationFilePath(), {SecondInstanceArg, message, QString::number(timeoutMs)});
    if (!second.waitForStarted())
        return -1;
    if (!QTest::qWaitFor([&] { return finished.count() > 0; }, 20000)) {
        second.kill();
        second.waitForFinished();
        return -3;
    }
    if (second.exitStatus() != QProcess::NormalExit)
        return -2;
    return second.exitCode();
}

} // namespace

class TestWynSingleApplication : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void defaultSocketPathFollowsRuntimeDir();
    void firstStartListensOnlyForItsUser();
    void secondProcessWithoutListenerStartsAsFirst();
    void messagesArriveAsData_data();
    void messagesArriveAsData();
    void staleSocketDoesNotBlockStart_data();
    void staleSocketDoesNotBlockStart();
    void silentFirstInstanceTimesOut();
    void oversizedFrameIsRefused();
    void clientGivingUpDuringSlowReceiver();
    void slowReceiverAcknowledgesInTime();
    void handOversInQuickSuccession();

private:
    QScopedPointer<QTemporaryDir> m_runtime;
    QByteArray m_oldRuntime;
};

void TestWynSingleApplication::init()
{
    m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    m_runtime.reset(new QTemporaryDir);
    QVERIFY(m_runtime->isValid());
    QFile::setPermissions(m_runtime->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
}

void TestWynSingleApplication::cleanup()
{
    qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
    m_runtime.reset();
}

void TestWynSingleApplication::defaultSocketPathFollowsRuntimeDir()
{
    QCOMPARE(WynSingleInstance::defaultSocketPath(), m_runtime->path() + "/wynpdfeditor.instance");
    qunsetenv("XDG_RUNTIME_DIR");
    const QString fallback = WynSingleInstance::defaultSocketPath();
    QCOMPARE(fallback, QDir::tempPath() + QString("/wynpdfeditor-%1.instance").arg(uint(::getuid())));

    // A runtime folder too deep for a socket's address: a short path of its own, and it listens.
    QTemporaryDir deep;
    const QString runtime = deep.path() + QLatin1Char('/') + QString(100, QLatin1Char('r'));
    QVERIFY(QDir().mkpath(runtime));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const QString shortPath = WynSingleInstance::defaultSocketPath();
    QVERIFY(QFile::encodeName(shortPath).size() < 108);
    QVERIFY(shortPath != fallback);
    QVERIFY(shortPath.startsWith(QDir::tempPath() + QString("/wynpdfeditor-%1-").arg(uint(::getuid()))));
    {
        WynSingleInstance first(shortPath);
        QVERIFY(!first.isRunning());
        QVERIFY(first.isListening());
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
}

void TestWynSingleApplication::firstStartListensOnlyForItsUser()
{
    WynSingleInstance first(WynSingleInstance::defaultSocketPath());
    QVERIFY(!first.isRunning());
    QVERIFY(first.isListening());
    QVERIFY(!first.isRunning()); // decided once, no second listen
    const QFileInfo info(first.socketPath());
    QVERIFY(info.exists());
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                      | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(info.permissions() & others, QFile::Permissions());

    WynSingleInstance second(first.socketPath());
    QVERIFY(second.isRunning());
    QVERIFY(!second.isListening());
}

void TestWynSingleApplication::secondProcessWithoutListenerStartsAsFirst()
{
    QCOMPARE(runSecondProcess(m_runtime->path(), "a.pdf"), 3);
    // It listened while it ran and cleaned up when it ended: nothing is left to block the next start.
    QVERIFY(!QFileInfo::exists(WynSingleInstance::defaultSocketPath()));
}

void TestWynSingleApplication::messagesArriveAsData_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("two paths") << QString("a.pdf:::b.PDF");
    QTest::newRow("empty") << QString();
    QTest::newRow("shell text") << QString("$(rm -rf ~):::`id`;reboot");
    QTest::newRow("non-ascii") << QString::fromUtf8("/tmp/Übersicht ü.pdf:::/tmp/文件.pdf");
    QTest::newRow("one mebibyte") << QString(WynSingleInstance::MaxMessageBytes, QChar('x'));
}

void TestWynSingleApplication::messagesArriveAsData()
{
    QFETCH(QString, message);
    WynSingleInstance first(WynSingleInstance::defaultSocketPath());
    QVERIFY(!first.isRunning());
    QSignalSpy received(&first, &WynSingleInstance::messageReceived);

    if (message.size() > 4096) {
        // Too long for a command line: a sender in this process on its own socket connection instead.
        WynSingleInstance sender(first.socketPath());
        QVERIFY(sender.isRunning());
        QLocalSocket socket;
        socket.connectToServer(first.socketPath());
        QVERIFY(socket.waitForConnected(1000));
        const QByteArray data = message.toUtf8();
        char header[4];
        qToBigEndian<quint32>(quint32(data.size()), header);
        socket.write(header, 4);
        socket.write(data);
        QTRY_COMPARE(received.count(), 1);
        QTRY_VERIFY(socket.bytesAvailable() >= 1);
        QCOMPARE(socket.read(1), QByteArray(1, 0x06));
    } else {
        QCOMPARE(runSecondProcess(m_runtime->path(), message), 0);
        QCOMPARE(received.count(), 1);
    }
    QCOMPARE(received.at(0).at(0).toString(), message);
}

void TestWynSingleApplication::staleSocketDoesNotBlockStart_data()
{
    QTest::addColumn<bool>("deadSocket");
    QTest::newRow("socket without listener") << true;
    QTest::newRow("plain file") << false;
}

void TestWynSingleApplication::staleSocketDoesNotBlockStart()
{
    QFETCH(bool, deadSocket);
    const QString path = WynSingleInstance::defaultSocketPath();
    if (deadSocket) {
        QVERIFY(makeDeadSocket(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("left over");
    }

    WynSingleInstance first(path);
    QVERIFY(!first.isRunning());
    QVERIFY(first.isListening());

    WynSingleInstance second(path);
    QVERIFY(second.isRunning());
}

void TestWynSingleApplication::silentFirstInstanceTimesOut()
{
    // A first instance that accepts but never answers must not hang a later start.
    QLocalServer silent;
    QVERIFY(silent.listen(WynSingleInstance::defaultSocketPath()));
    WynSingleInstance second(silent.fullServerName());
    QVERIFY(second.isRunning());
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!second.sendMessage("a.pdf", 300));
    QVERIFY(timer.elapsed() < 3000);

    // No listener at all: the hand-over fails at once instead of reporting success.
    silent.close();
    QVERIFY(!second.sendMessage("a.pdf", 300));
}

void TestWynSingleApplication::oversizedFrameIsRefused()
{
    WynSingleInstance first(WynSingleInstance::defaultSocketPath());
    QVERIFY(!first.isRunning());
    QSignalSpy received(&first, &WynSingleInstance::messageReceived);

    QLocalSocket socket;
    socket.connectToServer(first.socketPath());
    QVERIFY(socket.waitForConnected(1000));
    char header[4];
    qToBigEndian<quint32>(quint32(WynSingleInstance::MaxMessageBytes + 1), header);
    socket.write(header, 4);
    QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(received.count(), 0);

    // The sender side refuses as well, before connecting.
    WynSingleInstance sender(first.socketPath());
    QVERIFY(!sender.sendMessage(QString(WynSingleInstance::MaxMessageBytes + 1, QChar('x')), 1000));
    QCOMPARE(received.count(), 0);
}

void TestWynSingleApplication::clientGivingUpDuringSlowReceiver()
{
    // The receiver opens documents in a nested event loop; the client drops the connection
    // meanwhile. The first instance must survive and keep taking messages.
    WynSingleInstance first(WynSingleInstance::defaultSocketPath());
    QVERIFY(!first.isRunning());
    QLocalSocket client;
    int handled = 0;
    connect(&first, &WynSingleInstance::messageReceived, this, [&](const QString &text) {
        ++handled;
        if (text == QLatin1String("slow")) {
            client.abort();
            QTest::qWait(200);
        }
    });
    client.connectToServer(first.socketPath());
    QVERIFY(client.waitForConnected(1000));
    char header[4];
    qToBigEndian<quint32>(4u, header);
    client.write(header, 4);
    client.write("slow");
    QVERIFY(client.waitForBytesWritten(1000));
    QTRY_COMPARE(handled, 1);
    QTest::qWait(100);

    QLocalSocket next;
    next.connectToServer(first.socketPath());
    QVERIFY(next.waitForConnected(1000));
    next.write(header, 4);
    next.write("b.pd");
    QTRY_COMPARE(handled, 2);
    QTRY_COMPARE(next.bytesAvailable(), qint64(1));
    QCOMPARE(next.readAll(), QByteArray(1, 0x06));
}

void TestWynSingleApplication::slowReceiverAcknowledgesInTime()
{
    // Opening the handed-over files takes longer than the sender waits, in an event loop of its own
    // (as a progress window or a password prompt runs one): the hand-over still counts as delivered,
    // the files are opened all the same, and the connection that went away meanwhile harms nothing.
    WynSingleInstance first(WynSingleInstance::defaultSocketPath());
    QVERIFY(!first.isRunning());
    QStringList handled;
    connect(&first, &WynSingleInstance::messageReceived, this, [&](const QString &text) {
        QEventLoop nested;
        QTimer::singleShot(1500, &nested, &QEventLoop::quit);
        nested.exec();
        handled << text;
    });
    QCOMPARE(runSecondProcess(m_runtime->path(), QStringLiteral("a.pdf"), 500), 0);
    QTRY_COMPARE(handled, QStringList{QStringLiteral("a.pdf")});
}

void TestWynSingleApplication::handOversInQuickSuccession()
{
    // Later starts one after the other, each handled in a short event loop of its own (opening a
    // document runs one): every one is delivered and the receiver goes on.
    WynSingleInstance first(WynSingleInstance::defaultSocketPath());
    QVERIFY(!first.isRunning());
    QStringList handled;
    connect(&first, &WynSingleInstance::messageReceived, this, [&](const QString &text) {
        QEventLoop nested;
        QTimer::singleShot(100, &nested, &QEventLoop::quit);
        nested.exec();
        handled << text;
    });
    const QStringList sent = {QStringLiteral("a.pdf"), QStringLiteral("b.pdf"), QStringLiteral("c.pdf"), QStringLiteral("d.pdf")};
    for (const QString &message : sent)
        QCOMPARE(runSecondProcess(m_runtime->path(), message), 0);
    QTRY_COMPARE(handled, sent);
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], SecondInstanceArg) == 0)
        return runSecondInstance(argc, argv);
    QApplication app(argc, argv);
    qRegisterMetaType<QProcess::ExitStatus>();
    TestWynSingleApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wynsingleapplication.moc"
