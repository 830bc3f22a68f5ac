#pragma once
// Feeds the usage counters from the main window's point of view: the current document's undo
// commands, tool mode and tool, and the number of open documents.

#include "core/docwrapperdependent.h"

#include <QObject>

class SessionMetricsConnector : public QObject, public DocWrapperDependent {
    Q_OBJECT
public:
    explicit SessionMetricsConnector(QObject* parent = nullptr);

protected:
    void onDocWrapperChanged() override;
    void onCurrentToolModeChanged(Enums::ToolMode mode) override;
    void onCurrentToolChanged(Enums::ToolType type) override;
};
