#pragma once
// The usage counters behind the SessionMetrics functions of metrics.h: one object per process that
// turns what was counted into one batch of metrics per report period and then starts from zero.

#include "metrics/metricsender.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

#include <functional>

class SessionMetricsImpl : public QObject {
    Q_OBJECT
public:
    SessionMetricsImpl();
    ~SessionMetricsImpl() override;

    // The process's counters, made on first use.
    static SessionMetricsImpl* instance();

    // "60".."66" for the page commands, "44" and "08" for moves, nothing for text edits, else the code
    // of the tool in use; empty when nothing is counted.
    static QString actionCode(int commandType, Enums::ToolType tool);
    // "thumb", "nav", "ann", "sch"; empty for another number.
    static QString panelName(int panel);

    void start(int intervalMs);
    void sendNow();
    void countAction(int commandType);
    void countCode(const QString& code);
    void countPanelAction(int panel);
    void setToolMode(Enums::ToolMode mode);
    void setToolType(Enums::ToolType type);
    void updateMaxTabs(int openDocuments);

    // The batch of what was counted since the last one; the counters start again from zero.
    QVector<Metric> takeReport();
    // takeReport, handed to the sender when not empty.
    void report();

    bool isStarted() const;
    int interval() const;
    // Milliseconds of a monotonic clock; tests drive the time by hand.
    void setClock(std::function<qint64()> now);

private:
    void startClock();
    void accountToolModeTime();

    QTimer m_reportTimer;
    int m_maxTabs = 0;
    std::function<qint64()> m_now;
    // When the clock started; negative while it is stopped.
    qint64 m_clockStart = -1;
    Enums::ToolMode m_toolMode = Enums::ToolMode::Null;
    QMap<QString, qint64> m_toolModeTime;
    Enums::ToolType m_toolType = Enums::ToolType::Null;
    QMap<QString, int> m_actions;
    QMap<QString, int> m_panels;
};
