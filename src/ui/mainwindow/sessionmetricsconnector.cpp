/*
 * Forwards signals and tool changes to SessionMetrics. Document counts come from the host's
 * signals, while undo commands are counted from the current document's stack, which is connected
 * anew in onDocWrapperChanged.
 */
#include "ui/mainwindow/sessionmetricsconnector.h"

#include "core/docwrapper.h"
#include "core/undostack.h"
#include "metrics/metrics.h"
#include "ui/uihost.h"

SessionMetricsConnector::SessionMetricsConnector(QObject* parent)
    : QObject(parent)
{
    UiHost* host = UiHost::instance();
    if (!host)
        return;
    connect(host, &UiHost::docWrapperCreated, this,
            [host] { SessionMetrics::updateMaxTabs(host->docWrappers().size()); });
    // The closing document is still registered while its closing is announced.
    connect(host, &UiHost::docWrapperDestroyed, this, [host](DocWrapper* closing) {
        // Works on a local list, so the host's own is untouched: with three registered documents
        // and one closing, 2 is reported.
        QList<DocWrapper*> open = host->docWrappers();
        open.removeAll(closing);
        SessionMetrics::updateMaxTabs(open.size());
    });
}

void SessionMetricsConnector::onDocWrapperChanged()
{
    DocWrapper* doc = docWrapper();
    // Without a document or an undo stack there is nothing to connect.
    if (UndoStack* stack = doc ? doc->undoStack() : nullptr)
        addDocConnection(connect(stack, &UndoStack::newCommandAdded, this,
                                 [](AbstractUndoCommand::CommandType type) { SessionMetrics::countAction(type); }));
}

void SessionMetricsConnector::onCurrentToolModeChanged(Enums::ToolMode mode)
{
    SessionMetrics::setToolMode(mode);
}

void SessionMetricsConnector::onCurrentToolChanged(Enums::ToolType type)
{
    SessionMetrics::setToolType(type);
}
