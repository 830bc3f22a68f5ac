#include "metrics/metrics.h"

#include "shared/settingsprovider.h"

namespace {

struct MetricsState {
    QString language;
    bool installerLaunch = false;
    QString productId;
    QString version;
    std::function<void(const QString&, const QString&, const QString&)> observer;
};

const char* const SendDataKey = "SendData";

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

bool isEnabled()
{
    SettingsProvider* settings = SettingsProvider::instance();
    return settings ? settings->value(QLatin1String(SendDataKey), true).toBool() : true;
}

void setEnabled(bool enabled)
{
    if (SettingsProvider* settings = SettingsProvider::instance())
        settings->setValue(QLatin1String(SendDataKey), enabled);
}

void setObserver(std::function<void(const QString&, const QString&, const QString&)> observer)
{
    state().observer = std::move(observer);
}

void sendIntMetric(const QString& name, int number)
{
    sendMetric(name, QString::number(number), QString());
}

void sendMetric(const QString& name, const QString& value, const QString& extra)
{
    if (state().observer)
        state().observer(name, value, extra);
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
