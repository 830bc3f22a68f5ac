/*
 * Sends the running version, the product id and two MD5 digests in one HTTP GET and compares the
 * version number in the reply with the running one. checkForUpdates() tests the address, builds
 * the query and starts the timer. A time-out, an over-long reply and a new check all end a request
 * with abort(), so these cases also pass through the one handler of the reply's finished signal.
 * That handler clears d->reply, which is what isRunning() looks at. Seed and machine identifier
 * are read when a check starts, so they must be set before it.
 */
#include "wynupdatechecker.h"

#include "platform/linux/machineid.h"
#include "wynlogger.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVersionNumber>

class WynUpdateChecker::Private {
public:
    QString productId;
    QString checkUrl;
    QString newFeaturesUrl;
    QString downloadUrl;
    QString seed;
    QString machineId;
    // Kept apart from machineId so that an identifier set on purpose to an empty string is not
    // replaced by the platform's.
    bool machineIdSet = false;
    QPointer<QNetworkAccessManager> manager;
    // Set only while a request is under way; as a QPointer it also turns null if the reply object
    // is destroyed.
    QPointer<QNetworkReply> reply;
    // Lets the finished handler tell an abort for length from other aborts, which look the same in
    // the reply's error.
    bool replyTooLong = false;
    QTimer timer;
};

namespace {

QString md5Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace

WynUpdateChecker::WynUpdateChecker(const QString& productId, const QString& checkUrl, const QString& newFeaturesUrl,
                                   const QString& downloadUrl, QObject* parent)
    : QObject(parent)
    , d(new Private)
{
    d->productId = productId;
    d->checkUrl = checkUrl;
    d->newFeaturesUrl = newFeaturesUrl;
    d->downloadUrl = downloadUrl;
    d->timer.setSingleShot(true);
    // abort() makes the reply finish with an error, so a time-out is cleaned up and announced by
    // the finished handler and needs no code of its own here.
    connect(&d->timer, &QTimer::timeout, this, [this] {
        if (!d->reply)
            return;
        d->timer.stop();
        d->reply->abort();
    });
    qCDebug(lcUpdater) << "Instance created";
}

// d is destroyed before the QObject base deletes the manager and its reply, so a signal arriving
// then would reach lambdas that read a dead d. A check cut short this way emits no finished().
WynUpdateChecker::~WynUpdateChecker()
{
    // A reply still running must not come back to a half-destroyed checker.
    if (d->reply)
        d->reply->disconnect(this);
    qCDebug(lcUpdater) << "Instance destroyed";
}

void WynUpdateChecker::setSeed(const QString& seed)
{
    d->seed = seed;
}

void WynUpdateChecker::setMachineIdentifier(const QString& id)
{
    d->machineId = id;
    d->machineIdSet = true;
}

QString WynUpdateChecker::productId() const
{
    return d->productId;
}

QString WynUpdateChecker::newFeaturesUrl() const
{
    return d->newFeaturesUrl;
}

QString WynUpdateChecker::downloadUrl() const
{
    return d->downloadUrl;
}

bool WynUpdateChecker::isRunning() const
{
    return !d->reply.isNull();
}

// The name localhost is refused over plain HTTP, although it usually resolves to loopback:
// QHostAddress parses numeric forms only and stays null for a name.
bool WynUpdateChecker::isAllowedAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    // Plain HTTP only to a literal loopback address: a name could be made to point anywhere.
    const QHostAddress ip(url.host());
    return !ip.isNull() && ip.isLoopback();
}

// With an empty or refused address finished() is emitted before this call returns, so connect to
// it first. A check that is replaced emits its own finished() before the new one starts.
void WynUpdateChecker::checkForUpdates(int timeoutMs)
{
    if (d->reply) {
        qCDebug(lcUpdater) << "Update check is running yet, force stop previous request";
        d->timer.stop();
        // Its completion runs now, as a failed request.
        d->reply->abort();
    }
    if (d->checkUrl.isEmpty()) {
        qCInfo(lcUpdater) << "No update check address is set, nothing is sent";
        emit finished();
        return;
    }
    if (!isAllowedAddress(d->checkUrl)) {
        qCWarning(lcUpdater) << "Update check address refused, it must be HTTPS:" << d->checkUrl;
        emit finished();
        return;
    }
    if (!d->manager)
        d->manager = new QNetworkAccessManager(this);

    // The platform is asked once, at the first check that gets past the address tests; the result
    // is kept for later checks.
    if (!d->machineIdSet)
        setMachineIdentifier(machineIdentifier());
    // h covers the product id and mh, both of which are also in the query, so a receiver holding
    // the same seed can recompute it. The order of the joined parts is part of the result.
    const QString mh = md5Hex(d->machineId + d->seed);
    const QString h = md5Hex(d->productId + mh + d->seed);
    // The arg() overload with several strings replaces all markers in one pass, so a percent sign
    // inside a value is not taken for a marker. The question mark is added here, so checkUrl has
    // to come without a query.
    const QString address = QStringLiteral("%1?ver=%2&pid=%3&mh=%4&h=%5")
                                .arg(d->checkUrl, QCoreApplication::applicationVersion(), d->productId, mh, h);
    qCInfo(lcUpdater).noquote() << "Get actual version number from" << address;

    QNetworkRequest request(QUrl(address, QUrl::TolerantMode));
    // A redirect could lead off HTTPS: it is an answer like any other, not followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = d->manager->get(request);
    d->reply = reply;
    d->replyTooLong = false;
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        // Nothing is read before the reply finishes, so bytesAvailable() is the whole body so far:
        // 64 bytes pass, 65 abort.
        if (reply != d->reply || reply->bytesAvailable() <= MaxReplyBytes)
            return;
        // Set before abort(), because abort() runs the finished handler at once and that reads the
        // flag.
        d->replyTooLong = true;
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply != d->reply) {
            reply->deleteLater();
            return;
        }
        d->timer.stop();
        // Cleared before finished() is emitted, so a slot sees isRunning() as false and may start
        // the next check.
        d->reply = nullptr;
        if (d->replyTooLong) {
            qCWarning(lcUpdater) << "Update checker reply ignored: longer than" << MaxReplyBytes << "bytes";
        } else if (reply->error() != QNetworkReply::NoError) {
            qCWarning(lcUpdater).noquote() << "Update checker reply error:" << reply->errorString();
        } else if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
            qCWarning(lcUpdater) << "Update checker reply ignored, HTTP status:"
                                 << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        } else {
            // One byte more than the limit is read, so that 65 plain ASCII characters are
            // recognized as too long and not cut to a valid-looking 64.
            const QString body = QString::fromUtf8(reply->read(MaxReplyBytes + 1));
            // Outside text: quoted, so that line breaks in it cannot forge log lines.
            qCInfo(lcUpdater) << "Server response:" << body;
            if (body.size() > MaxReplyBytes) {
                qCWarning(lcUpdater) << "Update checker reply ignored: longer than" << MaxReplyBytes << "bytes";
            } else if (!body.isEmpty()) {
                const QVersionNumber server = QVersionNumber::fromString(body.trimmed());
                const QString current = QCoreApplication::applicationVersion();
                // Segments compare as numbers, so 2.10.0 is newer than 2.9.5, which a comparison
                // of strings would get wrong.
                const int result = QVersionNumber::compare(server, QVersionNumber::fromString(current));
                qCInfo(lcUpdater).noquote() << "Compare versions. " << "server version:" << server.toString()
                                            << "current version:" << current << "result:" << result;
                // A reply that is not a version parses as null and is never newer.
                if (!server.isNull() && result > 0) {
                    qCInfo(lcUpdater).noquote() << "Emit newVersionAvalible:" << server.toString();
                    emit newVersionAvalible(server.toString(), d->newFeaturesUrl, d->downloadUrl);
                }
            }
        }
        // Deleted later and not at once, because this code runs inside a signal of the reply.
        reply->deleteLater();
        emit finished();
    });
    d->timer.start(timeoutMs);
}
