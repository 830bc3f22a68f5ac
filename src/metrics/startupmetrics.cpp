/*
 * Builds the start-up batch from two sources: a static record that three setters fill, and what Qt
 * and the DPI handler report about system and screens. The sender's first-run mark chooses between
 * the short batch and the long one. The setters have to run before collectStartupMetrics, because
 * the record is read at that moment and a later value misses the batch. The two scale functions
 * work without the record and can be called at any time for the current screens.
 */
#include "metrics/startupmetrics.h"

#include <wyndesktopapp/platform/linux/windpihandler.h>

#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QSysInfo>
#include <QTouchDevice>

namespace {

struct StartupState {
    QString language;
    bool run = false;
    bool installerLaunch = false;
};

// Made at the first call, so the setters do not depend on the order in which static objects are
// constructed.
StartupState& state()
{
    static StartupState s;
    return s;
}

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

void setMetricsLanguage(const QString& language)
{
    state().language = language;
}

void setMetricsRunFlag(bool run)
{
    state().run = run;
}

void setMetricsInstallerLaunch(bool installerLaunch)
{
    state().installerLaunch = installerLaunch;
}

QString screenScaleText(const QPoint& point)
{
    WinDpiHandler* dpi = WinDpiHandler::instance();
    if (dpi->isInitialized())
        return QString::number(dpi->scalePercentForPoint(point));
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        return QStringLiteral("<none>");
    // Used until the DPI handler is initialized. Six significant digits keep the text short: a
    // ratio of 1.5 gives "150", 4/3 gives "133.333".
    return QString::number(screen->devicePixelRatio() * 100, 'g', 6);
}

QString distinctScreenScales()
{
    QStringList scales;
    for (const QScreen* screen : QGuiApplication::screens()) {
        // Scales are compared as texts and keep the order of Qt's screen list: screens at 100, 150
        // and 100 give "100,150".
        const QString scale = screenScaleText(screen->geometry().topLeft());
        if (!scales.contains(scale))
            scales << scale;
    }
    return scales.size() < 2 ? QString() : scales.join(QLatin1Char(','));
}

QVector<Metric> collectStartupMetrics()
{
    const StartupState& s = state();
    if (MetricSender::wasFirstRunMetricsSent()) {
        return {{QStringLiteral("run"), flag(s.run), QString()},
                {QStringLiteral("lang"), s.language, QString()},
                {QStringLiteral("rinst"), flag(s.installerLaunch), QString()}};
    }
    QVector<Metric> metrics;
    metrics.append({QStringLiteral("frun"), s.language, QLocale::system().name()});
    // Encoded here once more than other values: the batch text encodes them again.
    metrics.append({QStringLiteral("osv"), metricsPercentEncoded(QSysInfo::productType() + QSysInfo::productVersion()),
                    QString()});
    metrics.append({QStringLiteral("osk"), metricsPercentEncoded(QSysInfo::kernelVersion()), QString()});
    metrics.append({QStringLiteral("dis"), QString::number(QGuiApplication::screens().size()), QString()});
    // Without a primary screen the three metrics in this block are left out, not sent empty.
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        const QRect geometry = primary->geometry();
        metrics.append({QStringLiteral("rs"),
                        QStringLiteral("%1x%2").arg(QString::number(geometry.width()), QString::number(geometry.height())),
                        QString()});
        // The cast drops the fraction: a ratio of 1.5 is sent as "1".
        metrics.append({QStringLiteral("dpi"), QString::number(int(primary->devicePixelRatio())), QString()});
        metrics.append({QStringLiteral("scl"), screenScaleText(geometry.topLeft()), distinctScreenScales()});
    }
    metrics.append({QStringLiteral("tchd"), flag(!QTouchDevice::devices().isEmpty()), QString()});
    return metrics;
}
