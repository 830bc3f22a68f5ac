#pragma once
// Usage statistics of the run, as the program's dialogs and windows report them. The sender itself
// is in metricsender.h, the start-up batch in startupmetrics.h, the per-file metrics in badpdfmetrics.h,
// the usage counters' object in sessionmetrics.h.

#include "shared/enums.h"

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

// What the user did between two reports: the most documents open, the tool mode used longest, the
// editing operations and tools, the side panels. GUI thread only.
namespace SessionMetrics {
// The side panels, by the number countPanelAction takes.
enum Panel : int {
    ThumbnailsPanel = 0, // thumbnails and page management
    BookmarksPanel = 1,
    AnnotationsPanel = 2,
    SearchPanel = 3,
};

// Reports every intervalMs from now on.
void start(int intervalMs);
// Reports at once (at exit, before the sender's last wait).
void sendNow();
// An undo command of this AbstractUndoCommand::CommandType was pushed (or pages were extracted or
// a PDF appended); counted by its kind or by the current tool.
void countAction(int commandType);
void setToolMode(Enums::ToolMode mode);
void setToolType(Enums::ToolType type);
// The annotation tool mode started editing a typewriter annotation's text.
void countTypewriterUse();
// A left click of the content tool mode created a new text object.
void countAddText();
// The content tool mode started editing an existing text.
void countEditText();
// One use of a side panel; a panel's own view or model calls it for each action of the user.
void countPanelAction(int panel);
// The number of documents open now.
void updateMaxTabs(int openDocuments);
} // namespace SessionMetrics
