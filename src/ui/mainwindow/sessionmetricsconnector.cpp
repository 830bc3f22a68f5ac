#include "ui/mainwindow/sessionmetricsconnector.h"

#include "application.h"
#include "core/docwrapper.h"
#include "core/undostack.h"
#include "metrics/metrics.h"

SessionMetricsConnector::SessionMetricsConnector(QObject* parent)
    : QObject(parent)
{
    Application* app = Application::instance();
    if (!app)
        return;
    connect(app, &Application::docWrapperCreated, this,
            [app] { SessionMetrics::updateMaxTabs(app->docWrappers().size()); });
    // The closing document is still registered while its closing is announced.
    connect(app, &Application::docWrapperDestroyed, this, [app](DocWrapper* closing) {
        QList<DocWrapper*> open = app->docWrappers();
        open.removeAll(closing);
        SessionMetrics::updateMaxTabs(open.size());
    });
}

void SessionMetricsConnector::onDocWrapperChanged()
{
    DocWrapper* doc = docWrapper();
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
