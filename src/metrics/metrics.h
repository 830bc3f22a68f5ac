#pragma once
// Usage statistics of the run. For now the values are kept and nothing is collected or sent: there is
// no statistics endpoint yet.

#include <QString>

#include <functional>

void setMetricsLanguage(const QString& language);
void setMetricsInstallerLaunch(bool installerLaunch);
void metricsRequestPrefix(const QString& productId, const QString& version);

struct StartupMetrics {
    QString language;
    bool installerLaunch = false;
};
StartupMetrics collectStartupMetrics();

namespace MetricSender {
// Whether the user allows sending usage data (the "SendData" setting, on by default).
bool isEnabled();
void setEnabled(bool enabled);
// Sees every metric handed to the sender (name, value, extra); null removes it. For tests, while
// nothing leaves the machine.
void setObserver(std::function<void(const QString&, const QString&, const QString&)> observer);
void sendStartupMetrics(const StartupMetrics& record);
void sendIntMetric(const QString& name, int number);
void sendMetric(const QString& name, const QString& value, const QString& extra);
// Answers at once: nothing is ever queued.
void WaitForSendAll(int timeoutMs);
} // namespace MetricSender

namespace SessionMetrics {
void startPeriodicSend(int intervalMs);
void sendSessionRecord();
} // namespace SessionMetrics
