#pragma once
// The crash reports of earlier runs, looked at once per start: the 10 newest report folders are
// kept, and with an upload address ("Services/CrashUploadUrl", empty by default) the user is asked
// once whether to send the unsent ones. A sent report's folder gets the suffix ".sent", a refused
// one ".rejected", one the user kept back ".declined"; other failures are tried again at later
// starts, at most three times in all.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QNetworkAccessManager;

class CrashReportUploader : public QObject {
    Q_OBJECT
public:
    static constexpr int KeptReports = 10;
    static constexpr int MaxAttempts = 3;
    static constexpr int TimeoutMs = 60000;

    // root: the folder of the report folders; url: where reports go (empty: nowhere).
    CrashReportUploader(const QString& root, const QString& url, QObject* parent = nullptr);
    ~CrashReportUploader() override;

    // The program's reports at <AppDataLocation>/crashreports and the address of the native store.
    static CrashReportUploader* forThisProgram(QObject* parent);

    // Asks the user whether to send; the default asks with the program's message box.
    void setAsker(std::function<bool(int reports)> ask);

    // Prunes, asks and starts sending; finished() follows when nothing is under way any more.
    void run();
    // Report folders not yet sent, declined, rejected or given up, oldest first.
    QStringList pendingReports() const;

signals:
    void finished();

private:
    void prune();
    void send(const QString& folder);
    void rename(const QString& folder, const QString& suffix);

    QString m_root;
    QString m_url;
    std::function<bool(int)> m_ask;
    QNetworkAccessManager* m_network = nullptr;
    int m_running = 0;
};
