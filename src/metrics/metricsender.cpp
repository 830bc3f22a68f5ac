/*
 * Turns metrics into query texts and delivers them to a configured endpoint by GET, one batch per
 * request. A batch goes through metricsBatchText() and addMetric() into a bounded queue, from
 * which sendNext() takes the oldest when the short or the regular timer fires. onReplyFinished()
 * then confirms, requeues or gives up the batch and picks the timer for the next one. The start-up
 * batch is also kept apart, so that it can be offered when sending is switched on later. The
 * timers send nothing until the request prefix is set, and waitForSendAll() ends timer-driven
 * sending for good.
 */
#include "metrics/metricsender.h"

#include <wyndesktopapp/platform/linux/machineid.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QThread>
#include <QTime>
#include <QUrl>

#ifndef WYN_DEVICE_ID_SALT
// A build may define its own value; it must be a quoted literal, because deviceIdSalt() wraps it
// in QStringLiteral.
#define WYN_DEVICE_ID_SALT ""
#endif

namespace {

const char* const SendDataKey = "SendData";
const char* const FirstRunSentKey = "FirstRunMetricsWasSent";
const char* const EndpointKey = "Services/UsageStatisticsUrl";
const char* const SaltKey = "Services/DeviceIdSalt";
constexpr int SendIntervalMs = 5000;

// Holds an empty function until setObserver() is called, so sendMetric() tests it before calling.
std::function<void(const QString&, const QString&, const QString&)>& observer()
{
    static std::function<void(const QString&, const QString&, const QString&)> f;
    return f;
}

// A scheme-less address goes over HTTPS; the query always opens at its end.
QString normalisedEndpoint(QString url)
{
    url = url.trimmed();
    if (url.isEmpty())
        return url;
    if (!url.contains(QLatin1String("://")))
        url.prepend(QLatin1String("https://"));
    if (!url.contains(QLatin1Char('?')))
        url += QLatin1Char('?');
    else if (!url.endsWith(QLatin1Char('?')) && !url.endsWith(QLatin1Char('&')))
        url += QLatin1Char('&');
    return url;
}

// A request that got no HTTP answer has no status attribute, which reads as 0 and counts as
// retryable. So 404 is a rejection, while 503 or a lost connection is not.
bool isRejection(QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 400 && status < 500;
}

// The reply's error text without the request's query: the device id stays out of the log.
QString errorText(QNetworkReply* reply)
{
    // The text may quote the URL in its readable or its percent-encoded form, so both are
    // replaced.
    QString text = reply->errorString();
    const QUrl url = reply->url();
    for (const QString& form : {url.toString(), QString::fromLatin1(url.toEncoded())})
        text.replace(form, url.toString(QUrl::RemoveQuery));
    return text;
}

// Returns the pointer by reference, so that instance() can fill the slot and deleteProcessSender()
// can empty it.
MetricSenderImpl*& processSender()
{
    static MetricSenderImpl* sender = nullptr;
    return sender;
}

void deleteProcessSender()
{
    delete processSender();
    processSender() = nullptr;
}

} // namespace

QString metricsPercentEncoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// Numbers start at 1 in every batch: {run, 1} and {os, "a b", x} give "&m1=run:1&m2=os:a%20b:x".
// Names go in unencoded, so they must not contain separators such as "&", "=" or ":".
QString metricsBatchText(const QVector<Metric>& metrics)
{
    QString text;
    int number = 0;
    for (const Metric& m : metrics) {
        // The three-argument arg() substitutes in one pass. Chained calls would take the "%20" of
        // an encoded value for a placeholder.
        text += QStringLiteral("&m%1=%2:%3").arg(QString::number(++number), m.name, metricsPercentEncoded(m.value));
        if (!m.extra.isEmpty())
            text += QLatin1Char(':') + metricsPercentEncoded(m.extra);
    }
    return text;
}

// The result is 32 hex digits. Changing the salt or the order of the two parts gives the same
// machine a different id.
QString metricsDeviceId(const QString& machineId, const QString& salt)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((machineId + salt).toUtf8(), QCryptographicHash::Md5).toHex());
}

QString metricsMachineDeviceId()
{
    return metricsDeviceId(machineIdentifier(), MetricSenderImpl::instance()->deviceIdSalt());
}

// Lifts the hold in sendNext(): batches queued earlier go out from the next timer tick on.
void metricsRequestPrefix(const QString& productId, const QString& version)
{
    MetricSenderImpl::instance()->setRequestPrefix(
        QStringLiteral("pid=%1&ver=%2&dev=%3").arg(productId, version, metricsMachineDeviceId()));
}

void appendMetricsQuery(const QVector<Metric>& metrics)
{
    // Returning before instance() keeps an empty report from creating the sender.
    if (metrics.isEmpty())
        return;
    MetricSenderImpl::instance()->addMetric(metricsBatchText(metrics));
}

MetricSenderImpl::MetricSenderImpl(QSettings* settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
{
    bool isNumber = false;
    const QVariant sendData = m_settings->value(QLatin1String(SendDataKey));
    // Only a value that converts to the number 1 switches sending on; a missing key, "yes" or 2
    // leaves it off. The order of the && operands matters, since toInt() sets isNumber before it
    // is read.
    m_enabled = sendData.isValid() && sendData.toInt(&isNumber) == 1 && isNumber;
    m_endpoint = normalisedEndpoint(m_settings->value(QLatin1String(EndpointKey)).toString());
    const QUrl endpointUrl(m_endpoint);
    // Only a literal loopback address is exempt: a host name, even "localhost", does not parse as
    // an address and gets the warning. Sending goes on either way.
    if (endpointUrl.scheme() == QLatin1String("http") && !QHostAddress(endpointUrl.host()).isLoopback())
        qWarning() << "The usage statistics endpoint is not HTTPS: the statistics travel unprotected";

    m_sendTimer.setInterval(SendIntervalMs);
    // Only this timer counts down the skipped ticks. The short timer calls sendNext() directly, so
    // it must stay idle while a failed batch is waiting.
    connect(&m_sendTimer, &QTimer::timeout, this, [this] {
        if (m_ticksToSkip > 0) {
            --m_ticksToSkip;
            return;
        }
        sendNext();
    });
    m_sendTimer.start();
    m_nextTimer.setSingleShot(true);
    m_nextTimer.setInterval(1);
    connect(&m_nextTimer, &QTimer::timeout, this, &MetricSenderImpl::sendNext);
}

MetricSenderImpl::~MetricSenderImpl()
{
    if (m_reply) {
        // abort() emits finished(), which would run onReplyFinished() on an object being
        // destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

MetricSenderImpl* MetricSenderImpl::instance()
{
    MetricSenderImpl*& sender = processSender();
    if (!sender) {
        sender = new MetricSenderImpl(new QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                                    QCoreApplication::organizationName(),
                                                    QCoreApplication::applicationName()));
        // Its timers and requests live on the GUI thread, whoever asked first.
        if (QCoreApplication* app = QCoreApplication::instance())
            sender->moveToThread(app->thread());
        // Gone with the application object, while its network access can still wind down.
        qAddPostRoutine(deleteProcessSender);
    }
    return sender;
}

void MetricSenderImpl::setRequestPrefix(const QString& prefix)
{
    m_prefix = prefix;
}

QString MetricSenderImpl::requestPrefix() const
{
    return m_prefix;
}

QString MetricSenderImpl::endpoint() const
{
    return m_endpoint;
}

QString MetricSenderImpl::deviceIdSalt() const
{
    return m_settings->value(QLatin1String(SaltKey), QStringLiteral(WYN_DEVICE_ID_SALT)).toString();
}

// The prefix is deliberately no condition here: batches may queue before it is set, and sendNext()
// holds them back.
bool MetricSenderImpl::canSend() const
{
    return m_enabled && !m_endpoint.isEmpty();
}

// Queues the text and leaves the sending to a timer, so the caller never waits for the network.
// When sending is off or no endpoint is set, the text is discarded at once and not kept for later.
void MetricSenderImpl::addMetric(const QString& text)
{
    // The queue and the timers belong to the sender's thread, so a call from another thread is
    // repeated there through its event loop.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "addMetric", Qt::QueuedConnection, Q_ARG(QString, text));
        return;
    }
    if (!canSend() || text.isEmpty())
        return;
    // With MaxQueued texts already waiting, the new one pushes out the oldest.
    m_queue.append(Pending{text, 0});
    trimQueue();
    // After a failure the regular timer paces the retries.
    if (!m_reply && !m_stopped && !m_backingOff)
        m_nextTimer.start();
}

void MetricSenderImpl::trimQueue()
{
    while (m_queue.size() > MaxQueued)
        m_queue.removeFirst();
}

void MetricSenderImpl::sendNext()
{
    if (m_reply)
        return;
    if (!m_enabled) {
        // Switching off does not touch the queue itself; the batches go here, at the next tick.
        // Clearing both pending flags lets setEnabled(true) offer the start-up batch again.
        m_queue.clear();
        m_runPending = false;
        m_firstRunPending = false;
        return;
    }
    // Without its prefix a request would carry no product, version or device: what the start-up
    // queues early waits for it.
    if (m_queue.isEmpty() || m_endpoint.isEmpty() || m_prefix.isEmpty())
        return;
    // The batch leaves the queue while it is under way, so the cap can never drop it unsent.
    m_inFlight = m_queue.takeFirst();
    // From here until onReplyFinished(), m_reply being set is what keeps a second request from
    // starting.
    m_reply = sendMetricsRequest(m_inFlight.text);
    QNetworkReply* reply = m_reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onReplyFinished(reply); });
}

// Settles the batch under way: confirmed on success, put back at the head for a retry, or given
// up.
void MetricSenderImpl::onReplyFinished(QNetworkReply* reply)
{
    // The reply is still emitting its signal, so it cannot be deleted directly.
    reply->deleteLater();
    // Cleared before the signals below, so that a slot calling addMetric() finds the sender free
    // and can start the short timer.
    m_reply = nullptr;
    Pending sent = m_inFlight;
    m_inFlight = Pending();
    if (reply->error() == QNetworkReply::NoError) {
        m_ticksToSkip = 0;
        m_backingOff = false;
        confirm(sent.text);
        emit delivered(sent.text);
        if (!m_queue.isEmpty() && !m_stopped)
            m_nextTimer.start();
        return;
    }
    qWarning().noquote() << "Send analitics failed:" << errorText(reply);
    // The count travels with the batch. After the first failure it is retried on the next regular
    // tick, after the second one tick is skipped, after the fourth three, and the fifth gives it
    // up.
    ++sent.attempts;
    // A batch the service refuses, or one that keeps failing, would hold back every later one.
    const bool drop = isRejection(reply) || sent.attempts >= MaxAttempts;
    if (drop) {
        qWarning().noquote() << "Metrics batch given up after" << sent.attempts << "attempt(s)";
        m_ticksToSkip = 0;
        m_backingOff = false;
        if (!m_queue.isEmpty() && !m_stopped)
            m_nextTimer.start();
    } else {
        m_queue.prepend(sent);
        trimQueue();
        // Wait longer after each failure in a row: one tick, then two, ...
        m_ticksToSkip = sent.attempts - 1;
        // Keeps addMetric() from starting the short timer, which would retry at once and ignore
        // m_ticksToSkip. A success or a given-up batch ends this state.
        m_backingOff = true;
    }
    emit failed(sent.text, drop);
}

// Recognises the start-up batch by its text. The leading "=" keeps "=run:" from matching inside
// "=frun:", and a value cannot imitate either, because "=" and ":" are percent-encoded there.
void MetricSenderImpl::confirm(const QString& text)
{
    if (m_firstRunPending && text.contains(QLatin1String("=frun:"))) {
        m_firstRunPending = false;
        m_startupConfirmed = true;
        // Stored only after the service answered without error, so a first run whose batch never
        // arrives leaves no mark in the settings.
        m_settings->setValue(QLatin1String(FirstRunSentKey), true);
        m_settings->sync();
    } else if (m_runPending && text.contains(QLatin1String("=run:"))) {
        m_runPending = false;
        m_startupConfirmed = true;
    }
}

QNetworkReply* MetricSenderImpl::sendMetricsRequest(const QString& text)
{
    // Created on first use rather than in the constructor, because instance() may construct the
    // sender on one thread and move it to another.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    // The endpoint ends in "?" or "&", the prefix starts with "pid=" and the batch text with
    // "&m1=", so the three join without further separators.
    const QUrl url(m_endpoint + m_prefix + text, QUrl::TolerantMode);
    return m_network->get(QNetworkRequest(url));
}

// The metrics are kept even when sending is off; setEnabled(true) offers them then.
void MetricSenderImpl::setStartupMetrics(const QVector<Metric>& metrics)
{
    m_startupMetrics = metrics;
    offerStartupMetrics();
}

void MetricSenderImpl::offerStartupMetrics()
{
    // A start-up batch that is waiting, under way or already delivered is not offered twice,
    // however often the user toggles the setting.
    if (!canSend() || m_runPending || m_firstRunPending || m_startupConfirmed || m_startupMetrics.isEmpty())
        return;
    for (const Metric& m : qAsConst(m_startupMetrics)) {
        if (m.name == QLatin1String("frun")) {
            m_firstRunPending = true;
            break;
        }
        if (m.name == QLatin1String("run")) {
            m_runPending = true;
            break;
        }
    }
    // The run's own batch goes ahead of what the start-up queued before it.
    const int queued = m_queue.size();
    addMetric(metricsBatchText(m_startupMetrics));
    // With a and b queued, the new batch s makes a, b, s, and the move turns that into s, a, b.
    // This is still in time, because addMetric() only started a timer. A batch already under way
    // is not in the queue and stays ahead.
    if (m_queue.size() > queued && queued > 0)
        m_queue.move(m_queue.size() - 1, 0);
}

bool MetricSenderImpl::wasFirstRunMetricsSent() const
{
    // The key's presence counts, not its value. While the first-run batch is pending the answer is
    // no.
    return !m_firstRunPending && m_settings->contains(QLatin1String(FirstRunSentKey));
}

bool MetricSenderImpl::isEnabled() const
{
    return m_enabled;
}

void MetricSenderImpl::setEnabled(bool enabled)
{
    // Written before the comparison, so that confirming the current state also leaves an explicit
    // value in the store.
    m_settings->setValue(QLatin1String(SendDataKey), enabled ? 1 : 0);
    m_settings->sync();
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled)
        offerStartupMetrics();
}

// Sends the whole queue in parallel and runs a local event loop until every reply is in or the
// time is up. Call it on the sender's thread, after the last metrics are queued.
void MetricSenderImpl::waitForSendAll(int timeoutMs)
{
    if (!canSend())
        return;
    int failures = 0;
    if (m_reply) {
        // The batch under way goes back to the queue and out again with the others.
        QNetworkReply* reply = m_reply;
        // Disconnected first, since abort() emits finished() and onReplyFinished() would count it
        // as a failed attempt and requeue the batch itself.
        reply->disconnect(this);
        reply->abort();
        qWarning().noquote() << "Send analitics failed:" << errorText(reply);
        reply->deleteLater();
        m_reply = nullptr;
        m_queue.prepend(m_inFlight);
        m_inFlight = Pending();
        ++failures;
    }
    // Nothing resets this: later batches are only queued, and another waitForSendAll() is the one
    // way to send them.
    m_stopped = true;
    m_sendTimer.stop();
    m_nextTimer.stop();
    qInfo().noquote() << "Begin send unsent metrics. Timeout:"
                      << QTime(0, 0).addMSecs(timeoutMs).toString(QStringLiteral("hh:mm:ss"));
    if (m_queue.isEmpty())
        return;

    QEventLoop loop;
    QList<QPair<QNetworkReply*, Pending>> outstanding;
    // Works on a copy. The loop below also delivers other events, and a batch they add goes into
    // the emptied queue without disturbing this round.
    const QList<Pending> batches = m_queue;
    m_queue.clear();
    for (const Pending& batch : batches)
        outstanding.append({sendMetricsRequest(batch.text), batch});
    for (const auto& entry : qAsConst(outstanding)) {
        QNetworkReply* reply = entry.first;
        connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
            // Looked up by pointer, because replies finish in any order and each removal shifts
            // the positions.
            for (int i = 0; i < outstanding.size(); ++i) {
                if (outstanding.at(i).first != reply)
                    continue;
                const Pending batch = outstanding.takeAt(i).second;
                if (reply->error() != QNetworkReply::NoError) {
                    ++failures;
                    qWarning().noquote() << "Send:" << batch.text << "[FAILED]" << errorText(reply);
                    // There is no retry in this round: a failed batch is reported as dropped and
                    // does not return to the queue.
                    emit failed(batch.text, true);
                } else {
                    confirm(batch.text);
                    emit delivered(batch.text);
                }
                break;
            }
            reply->deleteLater();
            if (outstanding.isEmpty()) {
                qInfo().noquote() << "All metrics was processed, quit loop";
                loop.quit();
            }
        });
    }
    // With the loop as context object, the timer's callback cannot run after the loop and the
    // captured locals are gone.
    QTimer::singleShot(timeoutMs, &loop, [&] {
        qInfo().noquote() << "Metrics timeout reached, unsent:" << failures;
        loop.quit();
    });
    loop.exec();
    // What did not finish in time stays queued, unsent.
    for (const auto& entry : qAsConst(outstanding)) {
        // Without this, abort() would run the handler above, which removes entries from the list
        // being walked.
        entry.first->disconnect(&loop);
        entry.first->abort();
        // Deleted directly, as deleteLater() depends on an event loop that may not run again at
        // exit.
        delete entry.first;
        m_queue.append(entry.second);
    }
}

QStringList MetricSenderImpl::queued() const
{
    QStringList texts;
    for (const Pending& p : m_queue)
        texts << p.text;
    return texts;
}

bool MetricSenderImpl::isSending() const
{
    return m_reply;
}

bool MetricSenderImpl::isStartupConfirmed() const
{
    return m_startupConfirmed;
}

void MetricSenderImpl::setSendInterval(int ms)
{
    m_sendTimer.setInterval(ms);
}

namespace MetricSender {

bool isEnabled()
{
    return MetricSenderImpl::instance()->isEnabled();
}

void setEnabled(bool enabled)
{
    MetricSenderImpl::instance()->setEnabled(enabled);
}

void setObserver(std::function<void(const QString&, const QString&, const QString&)> f)
{
    observer() = std::move(f);
}

void sendIntMetric(const QString& name, int number)
{
    sendMetric(name, QString::number(number), QString());
}

void sendMetric(const QString& name, const QString& value, const QString& extra)
{
    if (observer())
        observer()(name, value, extra);
    // A batch of one, so the metric is always numbered m1. The observer has seen it by now, even
    // if addMetric() discards it.
    appendMetricsQuery({Metric{name, value, extra}});
}

void setStartupMetrics(const QVector<Metric>& metrics)
{
    MetricSenderImpl::instance()->setStartupMetrics(metrics);
}

bool wasFirstRunMetricsSent()
{
    return MetricSenderImpl::instance()->wasFirstRunMetricsSent();
}

void WaitForSendAll(int timeoutMs)
{
    MetricSenderImpl::instance()->waitForSendAll(timeoutMs);
}

} // namespace MetricSender
