#pragma once
// Usage statistics of the run, as the program's dialogs and windows report them. The sender itself
// is in metricsender.h, the start-up batch in startupmetrics.h, the per-file metrics in badpdfmetrics.h.

#include <QString>

#include <functional>

namespace MetricSender {
// Whether the user allows sending usage data (the "SendData" value, off unless it reads as 1).
bool isEnabled();
void setEnabled(bool enabled);
// Sees every metric of sendMetric and sendIntMetric (name, value, extra), sent or not; null removes it.
void setObserver(std::function<void(const QString&, const QString&, const QString&)> observer);
// One metric as a batch of its own.
void sendIntMetric(const QString& name, int number);
void sendMetric(const QString& name, const QString& value, const QString& extra);
// Sends what is queued and waits for it, at most timeoutMs; at once when sending is off.
void WaitForSendAll(int timeoutMs);
} // namespace MetricSender

namespace SessionMetrics {
void startPeriodicSend(int intervalMs);
void sendSessionRecord();
} // namespace SessionMetrics
