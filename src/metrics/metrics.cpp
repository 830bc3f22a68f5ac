#include "metrics/metrics.h"

namespace {

struct MetricsState {
    QString language;
    bool installerLaunch = false;
    QString productId;
    QString version;
};

MetricsState& state()
{
    static MetricsState s;
    return s;
}

} // namespace

void setMetricsLanguage(const QString& language)
{
    state().language = language;
}

void setMetricsInstallerLaunch(bool installerLaunch)
{
    state().installerLaunch = installerLaunch;
}

void metricsRequestPrefix(const QString& productId, const QString& version)
{
    state().productId = productId;
    state().version = version;
}

StartupMetrics collectStartupMetrics()
{
    StartupMetrics record;
    record.language = state().language;
    record.installerLaunch = state().installerLaunch;
    return record;
}

namespace MetricSender {

void sendStartupMetrics(const StartupMetrics&)
{
}

void sendIntMetric(const QString&, int)
{
}

void sendMetric(const QString&, const QString&, const QString&)
{
}

void WaitForSendAll(int)
{
}

} // namespace MetricSender

namespace SessionMetrics {

void startPeriodicSend(int)
{
}

void sendSessionRecord()
{
}

} // namespace SessionMetrics
