#include "wynsingleapplication.h"

#include "wynlogger.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char Ack = 0x06;
constexpr int HeaderBytes = 4;
constexpr int LockWaitMs = 3000;
constexpr int ProbeConnectMs = 1000;
// A client that stalls mid-frame is dropped after this, so it cannot pin a connection forever.
constexpr int ServerReadMs = 5000;

int remainingMs(const QDeadlineTimer &deadline)
{
    return int(qMax<qint64>(0, deadline.remainingTime()));
}

} // namespace

class WynSingleInstance::Private
{
public:
    QString path;
    bool decided = false;
    bool running = false;
    QLocalServer *server = nullptr;
};

WynSingleInstance::WynSingleInstance(const QString &socketPath, QObject *parent)
    : QObject(parent), d(new Private)
{
    d->path = socketPath;
}

WynSingleInstance::~WynSingleInstance()
{
    if (d->server)
        d->server->close(); // removes the socket file, so the next start finds no stale one
}

QString WynSingleInstance::defaultSocketPath()
{
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty()) {
        const QString path = QDir(runtime).filePath(QStringLiteral("wynpdfeditor.instance"));
        // A socket's address holds at most this many bytes: a longer path would leave every start
        // without the hand-over. Then a short name of this runtime folder, in the temporary folder.
        if (QFile::encodeName(path).size() < qsizetype(sizeof(sockaddr_un::sun_path)))
            return path;
        const QByteArray key = QCryptographicHash::hash(QFile::encodeName(runtime), QCryptographicHash::Sha256).toHex().left(16);
        return QDir::tempPath() + QStringLiteral("/wynpdfeditor-%1-%2.instance").arg(uint(::getuid())).arg(QString::fromLatin1(key));
    }
    return QDir::tempPath() + QStringLiteral("/wynpdfeditor-%1.instance").arg(uint(::getuid()));
}

QString WynSingleInstance::socketPath() const
{
    return d->path;
}

bool WynSingleInstance::isListening() const
{
    return d->server && d->server->isListening();
}

bool WynSingleInstance::isRunning()
{
    if (d->decided)
        return d->running;
    d->decided = true;

    // The lock keeps two simultaneous starts from both deciding to be first.
    QLockFile lock(d->path + QStringLiteral(".lock"));
    if (!lock.tryLock(LockWaitMs))
        qCWarning(lcApplication) << "Single instance: lock not taken, going on without it:" << d->path;

    {
        QLocalSocket probe;
        probe.connectToServer(d->path);
        if (probe.waitForConnected(ProbeConnectMs)) {
            probe.abort();
            d->running = true;
            return true;
        }
    }

    // Nobody answered: whatever lies at the path is left from a crashed run.
    QLocalServer::removeServer(d->path);
    d->server = new QLocalServer(this);
    d->server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!d->server->listen(d->path)) {
        qCWarning(lcApplication) << "Single instance: listen failed on" << d->path << ":"
                                 << d->server->errorString() << "- running without hand-over";
        delete d->server;
        d->server = nullptr;
        return false;
    }

    connect(d->server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = d->server->nextPendingConnection()) {
            auto *timer = new QTimer(socket);
            timer->setSingleShot(true);
            connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); socket->deleteLater(); });
            timer->start(ServerReadMs);
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            auto readFrame = [this, socket, timer] {
                if (socket->property("wynDone").toBool())
                    return;
                if (socket->bytesAvailable() < HeaderBytes)
                    return;
                char header[HeaderBytes];
                socket->peek(header, HeaderBytes);
                const quint32 length = qFromBigEndian<quint32>(header);
                if (length > quint32(MaxMessageBytes)) {
                    qCWarning(lcApplication) << "Single instance: message too long, refused:" << length;
                    socket->setProperty("wynDone", true);
                    socket->abort();
                    socket->deleteLater();
                    return;
                }
                if (socket->bytesAvailable() < HeaderBytes + qint64(length))
                    return;
                socket->read(HeaderBytes);
                const QString text = QString::fromUtf8(socket->read(length));
                socket->setProperty("wynDone", true);
                // The frame is complete: the stall guard must not drop the connection while the
                // receiver works (opening documents can run a nested event loop for seconds).
                timer->stop();
                // Acknowledged on arrival, before the receiver works: the sender waits for the
                // delivery only, not for the documents to open.
                socket->write(&Ack, 1);
                socket->flush();
                socket->disconnectFromServer();
                // Handed to the receiver from the event loop, not from inside the socket's signal:
                // opening documents runs event loops of its own, in which the connection ends and
                // its socket is deleted under the signal still being delivered.
                QMetaObject::invokeMethod(this, [this, text] { emit messageReceived(text); }, Qt::QueuedConnection);
            };
            connect(socket, &QLocalSocket::readyRead, this, readFrame);
            readFrame(); // data may have arrived together with the connection
        }
    });
    return false;
}

bool WynSingleInstance::sendMessage(const QString &message, int timeoutMs)
{
    const QByteArray data = message.toUtf8();
    if (data.size() > MaxMessageBytes) {
        qCWarning(lcApplication) << "Single instance: message too long, not sent:" << data.size();
        return false;
    }
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    QLocalSocket socket;
    socket.connectToServer(d->path);
    if (!socket.waitForConnected(remainingMs(deadline)))
        return false;

    char header[HeaderBytes];
    qToBigEndian<quint32>(quint32(data.size()), header);
    socket.write(header, HeaderBytes);
    socket.write(data);
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(remainingMs(deadline)))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(remainingMs(deadline)))
            return false;
    }
    char answer = 0;
    return socket.read(&answer, 1) == 1 && answer == Ack;
}

WynSingleApplication::WynSingleApplication(int &argc, char **argv)
    : QApplication(argc, argv)
    , m_instance(new WynSingleInstance(WynSingleInstance::defaultSocketPath(), this))
{
    connect(m_instance, &WynSingleInstance::messageReceived, this, &WynSingleApplication::messageReceived);
}

WynSingleApplication::~WynSingleApplication() = default;

bool WynSingleApplication::isRunning()
{
    return m_instance->isRunning();
}

bool WynSingleApplication::sendMessage(const QString &message, int timeoutMs)
{
    return m_instance->sendMessage(message, timeoutMs);
}
