#pragma once
// Asks the update service for the number of the newest released version and announces it when it is
// newer than the running program. One request at a time, bounded by a time-out; every request ends
// with finished(). Only HTTPS addresses are asked (plain HTTP only on the loopback interface, for local
// test servers); an empty address sends nothing.

#include <QObject>
#include <QString>

#include <memory>

class WynUpdateChecker : public QObject {
    Q_OBJECT
public:
    WynUpdateChecker(const QString& productId, const QString& checkUrl, const QString& newFeaturesUrl,
                     const QString& downloadUrl, QObject* parent = nullptr);
    ~WynUpdateChecker() override;

    // Mixed into both digests of the request; a setting of the build, never logged.
    void setSeed(const QString& seed);
    // The machine identifier the digests stand for (default: the platform's).
    void setMachineIdentifier(const QString& id);

    QString productId() const;
    QString newFeaturesUrl() const;
    QString downloadUrl() const;
    bool isRunning() const;

    // The longest reply taken as a version number; a longer one is dropped unread.
    static constexpr int MaxReplyBytes = 64;
    // Whether an address may be asked: https, or http to a literal loopback address.
    static bool isAllowedAddress(const QString& address);

public slots:
    // Starts a check that is aborted after timeoutMs; a check still running is aborted first.
    void checkForUpdates(int timeoutMs);

signals:
    void finished();
    // newVerion is the parsed version number, never the reply's raw text.
    void newVersionAvalible(const QString& newVerion, const QString& newFeaturesUrl, const QString& downloadUrl);

private:
    class Private;
    std::unique_ptr<Private> d;
};
