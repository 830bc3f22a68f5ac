/*
 * Counts what the user does between two reports and turns the counts into one batch of metrics.
 * The SessionMetrics functions forward to a single process-wide object, which keeps the counts by
 * short text codes. A timer or sendNow() calls report(), where takeReport() builds the batch and
 * clears the counts, and appendMetricsQuery() queues it. Tool mode time depends on a clock that
 * the first counted operation starts and a mode change stops, so operations and mode changes must
 * arrive in the order they happen.
 */
#include "metrics/sessionmetrics.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>

namespace {

SessionMetricsImpl*& processCounters()
{
    static SessionMetricsImpl* counters = nullptr;
    return counters;
}

void deleteProcessCounters()
{
    delete processCounters();
    processCounters() = nullptr;
}

// Milliseconds since the first call, which itself returns about 0. As 0 is a valid reading, a
// stopped mode clock is marked by a negative m_clockStart instead.
qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// An empty code means that time in this mode is not recorded.
QString toolModeCode(Enums::ToolMode mode)
{
    switch (mode) {
    case Enums::ToolMode::ContentMode: return QStringLiteral("1");
    case Enums::ToolMode::AnnotsMode: return QStringLiteral("2");
    case Enums::ToolMode::FormsMode: return QStringLiteral("3");
    default: return QString();
    }
}

// The codes are two-digit texts, so the key order of the maps is also their numeric order. A tool
// without a code gives an empty text, which the callers do not count.
QString toolCode(Enums::ToolType tool)
{
    using T = Enums::ToolType;
    switch (tool) {
    case T::ContentSelectTool: return QStringLiteral("09");
    case T::ContentAddImageTool: return QStringLiteral("03");
    case T::ContentDrawRectTool: return QStringLiteral("04");
    case T::ContentDrawCircleTool: return QStringLiteral("05");
    case T::ContentDrawLineTool: return QStringLiteral("06");
    case T::ContentDrawArrowTool: return QStringLiteral("07");
    case T::AnnotsSelectTool: return QStringLiteral("45");
    case T::AnnotsTypewriterTool: return QStringLiteral("30");
    case T::AnnotsStickyNoteTool: return QStringLiteral("31");
    case T::AnnotsAreaHighlightTool: return QStringLiteral("32");
    case T::AnnotsTextHighlightTool: return QStringLiteral("33");
    case T::AnnotsTextUnderlineTool: return QStringLiteral("34");
    case T::AnnotsTextStrikeoutTool: return QStringLiteral("35");
    case T::AnnotsTextWavyUnderlineTool: return QStringLiteral("36");
    case T::AnnotsDrawRectTool: return QStringLiteral("37");
    case T::AnnotsDrawCircleTool: return QStringLiteral("38");
    case T::AnnotsDrawLineTool: return QStringLiteral("39");
    case T::AnnotsDrawArrowTool: return QStringLiteral("40");
    case T::AnnotsPencilTool: return QStringLiteral("41");
    case T::AnnotsEraserTool: return QStringLiteral("42");
    case T::AnnotsManageStampsTool: return QStringLiteral("43");
    default: return QString();
    }
}

// The key with the largest value; on a tie the first in key order.
template <typename Value>
QString largestKey(const QMap<QString, Value>& map)
{
    QString best;
    Value most = 0;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // The empty test accepts the first key even when its value is 0, so a map of zeros still
        // yields a key. The strict comparison keeps the earlier key on a tie: 03 and 45 with two
        // uses each give 03.
        if (best.isEmpty() || it.value() > most) {
            best = it.key();
            most = it.value();
        }
    }
    return best;
}

// Numbers of the undo command kinds (AbstractUndoCommand::CommandType) that have codes of their own.
enum CommandKind : int {
    PageCreate = 0,
    PageAppend = 6,
    AnnotTransformObject = 10,
    AnnotEditText = 11,
    ContentTransformObject = 15,
    ContentTransformShape = 16,
    ContentEditText = 17,
};

} // namespace

SessionMetricsImpl::SessionMetricsImpl()
    : m_now(&monotonicMs)
{
    connect(&m_reportTimer, &QTimer::timeout, this, &SessionMetricsImpl::report);
}

SessionMetricsImpl::~SessionMetricsImpl() = default;

SessionMetricsImpl* SessionMetricsImpl::instance()
{
    SessionMetricsImpl*& counters = processCounters();
    if (!counters) {
        counters = new SessionMetricsImpl;
        // Registered along with each creation, so the object goes when the application object is
        // destroyed.
        qAddPostRoutine(deleteProcessCounters);
    }
    return counters;
}

// The command kind decides first, and the current tool only for kinds without a code of their own.
QString SessionMetricsImpl::actionCode(int commandType, Enums::ToolType tool)
{
    // Page commands 0 to 6 become 60 to 66, for example 3 gives 63. New kinds inserted into this
    // range would shift the reported codes.
    if (commandType >= PageCreate && commandType <= PageAppend)
        return QString::number(60 + commandType);
    switch (commandType) {
    case AnnotTransformObject: return QStringLiteral("44");
    case ContentTransformObject:
    case ContentTransformShape: return QStringLiteral("08");
    // Empty on purpose: countTypewriterUse() and countEditText() count text editing when it
    // starts, so a code here would count it twice.
    case AnnotEditText:
    case ContentEditText: return QString();
    default: return toolCode(tool);
    }
}

QString SessionMetricsImpl::panelName(int panel)
{
    switch (panel) {
    case SessionMetrics::ThumbnailsPanel: return QStringLiteral("thumb");
    case SessionMetrics::BookmarksPanel: return QStringLiteral("nav");
    case SessionMetrics::AnnotationsPanel: return QStringLiteral("ann");
    case SessionMetrics::SearchPanel: return QStringLiteral("sch");
    default: return QString();
    }
}

// A second call restarts the timer with the new interval; the counts so far are kept.
void SessionMetricsImpl::start(int intervalMs)
{
    m_reportTimer.setInterval(intervalMs);
    m_reportTimer.start();
}

// Stopping and restarting the timer makes the next regular report come a full interval after this
// one.
void SessionMetricsImpl::sendNow()
{
    m_reportTimer.stop();
    report();
    // An interval of 0 means that start() was never called; a timer started with it would fire on
    // every pass of the event loop.
    if (!QCoreApplication::closingDown() && m_reportTimer.interval() > 0)
        m_reportTimer.start();
}

// Only the first operation after a stop sets the start; later ones leave it, so the measured time
// covers them all.
void SessionMetricsImpl::startClock()
{
    if (m_clockStart < 0)
        m_clockStart = m_now();
}

void SessionMetricsImpl::countAction(int commandType)
{
    // Runs even when the command has no code: the operation still shows that the mode is in use.
    startClock();
    const QString code = actionCode(commandType, m_toolType);
    if (!code.isEmpty())
        ++m_actions[code];
}

void SessionMetricsImpl::countCode(const QString& code)
{
    startClock();
    if (!code.isEmpty())
        ++m_actions[code];
}

// Panel use does not start the mode clock, and an unknown panel number is ignored.
void SessionMetricsImpl::countPanelAction(int panel)
{
    const QString name = panelName(panel);
    if (!name.isEmpty())
        ++m_panels[name];
}

void SessionMetricsImpl::setToolMode(Enums::ToolMode mode)
{
    // Without this return, setting the same mode again would stop the clock until the next
    // operation.
    if (mode == m_toolMode)
        return;
    // Must come before the assignment, because the elapsed time is booked on the mode still in
    // m_toolMode.
    accountToolModeTime();
    m_toolMode = mode;
}

void SessionMetricsImpl::setToolType(Enums::ToolType type)
{
    m_toolType = type;
}

void SessionMetricsImpl::updateMaxTabs(int openDocuments)
{
    m_maxTabs = std::max(m_maxTabs, openDocuments);
}

// A mode's time runs from its first counted operation until the mode changes.
void SessionMetricsImpl::accountToolModeTime()
{
    const QString code = toolModeCode(m_toolMode);
    // If the first operation came at 1000 and the mode changes at 4000, the mode gains 3000. With
    // no operation it gains 0 but still gets an entry. A clock that runs backwards counts as 0.
    if (!code.isEmpty())
        m_toolModeTime[code] += m_clockStart < 0 ? 0 : std::max<qint64>(0, m_now() - m_clockStart);
    m_clockStart = -1;
}

// Builds the batch and resets what it reports, so a second call straight after it returns an empty
// batch. The counts are gone even if the sender then discards the batch.
QVector<Metric> SessionMetricsImpl::takeReport()
{
    QVector<Metric> batch;
    if (m_maxTabs > 0) {
        batch.append({QStringLiteral("ftabs"), QString::number(m_maxTabs), QString()});
        // Starts again from 0, so the next report has "ftabs" only if updateMaxTabs() is called
        // with a positive number before it.
        m_maxTabs = 0;
    }
    if (!m_toolModeTime.isEmpty()) {
        // Adds the running time of the current mode before the comparison and stops the clock; the
        // next counted operation starts it again.
        accountToolModeTime();
        batch.append({QStringLiteral("selmode"), largestKey(m_toolModeTime), QString()});
        m_toolModeTime.clear();
    }
    if (!m_actions.isEmpty()) {
        QStringList counts;
        for (auto it = m_actions.constBegin(); it != m_actions.constEnd(); ++it)
            counts << QStringLiteral("%1-%2").arg(it.key(), QString::number(it.value()));
        // The value is the most used code and the extra lists all counts: two uses of 03 and five
        // of 45 give "45" with "03-2,45-5".
        batch.append({QStringLiteral("tools"), largestKey(m_actions), counts.join(QLatin1Char(','))});
        m_actions.clear();
    }
    // One metric for each panel used, all under the same name, with the panel as value and its
    // count as extra.
    for (auto it = m_panels.constBegin(); it != m_panels.constEnd(); ++it)
        batch.append({QStringLiteral("rpanel"), it.key(), QString::number(it.value())});
    m_panels.clear();
    return batch;
}

void SessionMetricsImpl::report()
{
    // With nothing counted the batch is empty, and appendMetricsQuery() then queues nothing.
    appendMetricsQuery(takeReport());
}

bool SessionMetricsImpl::isStarted() const
{
    return m_reportTimer.isActive();
}

int SessionMetricsImpl::interval() const
{
    return m_reportTimer.interval();
}

// A null function brings back the monotonic clock. The running measurement is dropped, because
// readings of two clocks cannot be subtracted.
void SessionMetricsImpl::setClock(std::function<qint64()> now)
{
    m_now = now ? std::move(now) : std::function<qint64()>(&monotonicMs);
    m_clockStart = -1;
}

namespace SessionMetrics {

void start(int intervalMs)
{
    SessionMetricsImpl::instance()->start(intervalMs);
}

void sendNow()
{
    SessionMetricsImpl::instance()->sendNow();
}

void countAction(int commandType)
{
    SessionMetricsImpl::instance()->countAction(commandType);
}

void setToolMode(Enums::ToolMode mode)
{
    SessionMetricsImpl::instance()->setToolMode(mode);
}

void setToolType(Enums::ToolType type)
{
    SessionMetricsImpl::instance()->setToolType(type);
}

void countTypewriterUse()
{
    // The same code as the typewriter annotation tool, so both uses add to one count.
    SessionMetricsImpl::instance()->countCode(QStringLiteral("30"));
}

void countAddText()
{
    // This code and the "02" of countEditText() come from no tool or command, only from these
    // direct calls.
    SessionMetricsImpl::instance()->countCode(QStringLiteral("01"));
}

void countEditText()
{
    SessionMetricsImpl::instance()->countCode(QStringLiteral("02"));
}

void countPanelAction(int panel)
{
    SessionMetricsImpl::instance()->countPanelAction(panel);
}

void updateMaxTabs(int openDocuments)
{
    SessionMetricsImpl::instance()->updateMaxTabs(openDocuments);
}

} // namespace SessionMetrics
