#pragma once
// The batch of metrics each start hands to the sender: the system's description until one such
// batch has been delivered, short run markers afterwards.

#include "metrics/metricsender.h"

#include <QPoint>

void setMetricsLanguage(const QString& language);
void setMetricsRunFlag(bool run);
void setMetricsInstallerLaunch(bool installerLaunch);
QVector<Metric> collectStartupMetrics();

// The scale in percent of the screen at a point of the virtual desktop; "<none>" off every screen.
QString screenScaleText(const QPoint& point);
// The scales of all screens joined by ",", each once; empty with fewer than two.
QString distinctScreenScales();
