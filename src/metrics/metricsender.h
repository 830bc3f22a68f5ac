#pragma once
// Usage statistics: batches of metrics queued as query texts and sent one GET request at a time to
// the statistics service. Sending is off unless the user switched it on ("SendData" = 1) and an
// endpoint is configured ("Services/UsageStatisticsUrl" of the native store, empty by default).

#include "metrics/metrics.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QSettings;

struct Metric {
    QString name;
    QString value;
    QString extra;
};

// UTF-8 bytes, letters, digits and "-._~" kept, every other byte as %XX (upper-case hex).
QString metricsPercentEncoded(const QString& text);
// "&m1=name:value[:extra]&m2=..." of the batch; empty for an empty batch.
QString metricsBatchText(const QVector<Metric>& metrics);
// Lower-case hex MD5 of the machine identifier followed by the salt.
QString metricsDeviceId(const QString& machineId, const QString& salt);
// The device id of this machine with the sender's salt: the "dev" of the requests, "m_id" of crash reports.
QString metricsMachineDeviceId();

void metricsRequestPrefix(const QString& productId, const QString& version);
void appendMetricsQuery(const QVector<Metric>& metrics);

class MetricSenderImpl : public QObject {
    Q_OBJECT
public:
    // Takes the settings store; it holds "SendData", "FirstRunMetricsWasSent" and the "Services" group.
    explicit MetricSenderImpl(QSettings* settings, QObject* parent = nullptr);
    ~MetricSenderImpl() override;

    // The process's sender on the native store, made on first use.
    static MetricSenderImpl* instance();

    static constexpr int MaxQueued = 31;
    // A batch that failed this many times in a row is given up.
    static constexpr int MaxAttempts = 5;

    void setRequestPrefix(const QString& prefix);
    QString requestPrefix() const;
    // The endpoint in use: empty when none is configured.
    QString endpoint() const;
    // The salt of the device id: "Services/DeviceIdSalt", else the build's value.
    QString deviceIdSalt() const;

    // Queues one batch text; may be called from any thread.
    Q_INVOKABLE void addMetric(const QString& text);
    void setStartupMetrics(const QVector<Metric>& metrics);
    bool wasFirstRunMetricsSent() const;
    bool isEnabled() const;
    void setEnabled(bool enabled);
    void waitForSendAll(int timeoutMs);

    // The queued batch texts, oldest first; the one being sent is not among them.
    QStringList queued() const;
    bool isSending() const;
    bool isStartupConfirmed() const;
    // The pace of the regular send timer (5000 ms); tests shorten it.
    void setSendInterval(int ms);

signals:
    // After a batch text reached the service.
    void delivered(const QString& text);
    // After a batch text failed; dropped tells whether it was given up.
    void failed(const QString& text, bool dropped);

public slots:
    void sendNext();

private:
    struct Pending {
        QString text;
        int attempts = 0;
    };
    bool canSend() const;
    void offerStartupMetrics();
    void confirm(const QString& text);
    void trimQueue();
    QNetworkReply* sendMetricsRequest(const QString& text);
    void onReplyFinished(QNetworkReply* reply);

    std::unique_ptr<QSettings> m_settings;
    QString m_endpoint;
    QString m_prefix;
    bool m_enabled = false;
    QList<Pending> m_queue;
    // Children, so that they move with the sender to the GUI thread.
    QTimer m_sendTimer{this};
    QTimer m_nextTimer{this};
    bool m_runPending = false;
    bool m_firstRunPending = false;
    bool m_startupConfirmed = false;
    QVector<Metric> m_startupMetrics;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    Pending m_inFlight;
    // Ticks of the send timer still to let pass after a failed send.
    int m_ticksToSkip = 0;
    bool m_backingOff = false;
    bool m_stopped = false;
};

namespace MetricSender {
void setStartupMetrics(const QVector<Metric>& metrics);
bool wasFirstRunMetricsSent();
} // namespace MetricSender
