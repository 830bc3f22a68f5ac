#pragma once

#include <QApplication>
#include <QObject>
#include <QScopedPointer>
#include <QString>

// One running copy of the program per user: the first start listens on a local socket, later starts hand it
// their message and end. The channel is a separate object so that two of them can meet inside one process.
class WynSingleInstance : public QObject
{
    Q_OBJECT
public:
    // Frames longer than this are refused by both sides.
    static constexpr int MaxMessageBytes = 1024 * 1024;

    explicit WynSingleInstance(const QString &socketPath, QObject *parent = nullptr);
    ~WynSingleInstance() override;

    // "$XDG_RUNTIME_DIR/wynpdfeditor.instance", or a per-user name in the temp folder without that variable.
    static QString defaultSocketPath();

    QString socketPath() const;
    // First call decides: true when another instance answers on the socket, otherwise this one starts listening.
    bool isRunning();
    // True while this object accepts messages of later starts.
    bool isListening() const;
    // Delivers the text to the running instance; true only when it acknowledged within timeoutMs.
    bool sendMessage(const QString &message, int timeoutMs);

signals:
    // The text is data from another process: callers validate it as any other input.
    void messageReceived(const QString &message);

private:
    class Private;
    QScopedPointer<Private> d;
};

class WynSingleApplication : public QApplication
{
    Q_OBJECT
public:
    WynSingleApplication(int &argc, char **argv);
    ~WynSingleApplication() override;

    bool isRunning();
    bool sendMessage(const QString &message, int timeoutMs);

signals:
    void messageReceived(const QString &message);

private:
    WynSingleInstance *m_instance = nullptr;
};
