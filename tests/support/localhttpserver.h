#pragma once
// A small HTTP server on 127.0.0.1 for tests: it records the request line of every request and answers
// each with the same status and body, or keeps the connection open without a word.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    explicit LocalHttpServer(QObject* parent = nullptr)
        : QObject(parent)
    {
        connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::onNewConnection);
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    bool isListening() const { return m_server.isListening(); }
    // "http://127.0.0.1:<port>" followed by path.
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    void answer(int status, const QByteArray& body)
    {
        m_silent = false;
        m_status = status;
        m_body = body;
    }
    // Requests are read but never answered.
    void staySilent() { m_silent = true; }
    // Requests are read and kept unanswered until releaseHeld() answers them as answer() says.
    void hold() { m_hold = true; }
    void releaseHeld()
    {
        m_hold = false;
        const QList<QPointer<QTcpSocket>> held = m_held;
        m_held.clear();
        for (const QPointer<QTcpSocket>& socket : held) {
            if (socket)
                reply(socket);
        }
    }

    // "GET /path?query HTTP/1.1" of each request, in order.
    QStringList requests;
    // The body of each request, in the same order (empty for a GET).
    QList<QByteArray> bodies;
    int connections = 0;

private:
    void onNewConnection()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++connections;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void onReadyRead(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // A request with a body is answered once all of it has arrived.
        const QRegularExpressionMatch length =
            QRegularExpression(QStringLiteral("\r\ncontent-length: *(\\d+)"), QRegularExpression::CaseInsensitiveOption)
                .match(QString::fromLatin1(buffer.left(end)));
        const int bodySize = length.hasMatch() ? length.captured(1).toInt() : 0;
        if (buffer.size() < end + 4 + bodySize)
            return;
        requests << QString::fromLatin1(buffer.left(buffer.indexOf("\r\n")));
        bodies << buffer.mid(end + 4, bodySize);
        m_buffers.remove(socket);
        if (m_silent)
            return;
        if (m_hold) {
            m_held << socket;
            return;
        }
        reply(socket);
    }

    void reply(QTcpSocket* socket)
    {
        socket->write("HTTP/1.1 " + QByteArray::number(m_status) + " Test\r\nContent-Type: text/plain\r\n"
                      "Content-Length: " + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n");
        socket->write(m_body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    bool m_silent = false;
    bool m_hold = false;
    QList<QPointer<QTcpSocket>> m_held;
    int m_status = 200;
    QByteArray m_body;
};
