#include "progressview.h"

#include "shared/logging.h"

#include <wyndesktopapp/widgets/wyndialog.h>
#include <wyndesktopapp/wynapplication.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <memory>

namespace {

std::function<ProgressView*()>& provider()
{
    static std::function<ProgressView*()> p;
    return p;
}

// How often the show rule and the cancel button are looked at while waiting.
constexpr int PollIntervalMs = 50;

// While the splash is up the window the dialog belongs to is not shown: a dialog asked for then
// would come up with the window, for work nearly done by that time, and hold it for its minimum.
// The rule is looked at again once the splash has gone.
bool splashShown()
{
    auto* app = qobject_cast<WynApplication*>(QCoreApplication::instance());
    return app && app->isSplashVisible();
}

} // namespace

ProgressView::~ProgressView() = default;

void ProgressView::setCancelButtonEnabled(bool) {}

ProgressView* ProgressView::instance()
{
    return provider() ? provider()() : nullptr;
}

void ProgressView::setInstanceProvider(std::function<ProgressView*()> p)
{
    provider() = std::move(p);
}

bool Progress::shouldShow(qint64 elapsed, int value, int maximum, QString* logText)
{
    if (maximum == 0) {
        if (elapsed <= 500)
            return false;
        if (logText)
            *logText = QStringLiteral("Undefined progress state elapsed time: %1 msec. Show progress").arg(elapsed);
        return true;
    }
    const int processed = value + 1;
    if (processed >= maximum || processed <= 0)
        return false;
    const qint64 total = std::llround(double(elapsed) / processed * maximum);
    const qint64 remaining = total - elapsed;
    if (remaining <= 500)
        return false;
    if (logText)
        *logText = QStringLiteral("Defined progress state: elapsed time: %1 , processed: %2 of %3 , estimated total: %4 , "
                                  "remaining: %5 . Show progress")
                       .arg(elapsed)
                       .arg(processed)
                       .arg(maximum)
                       .arg(total)
                       .arg(remaining);
    return true;
}

Progress::WaitResult Progress::waitWithProgress(const QFuture<bool>& task, ProgressView* view, std::atomic_bool* cancelFlag,
                                                std::function<qint64()> elapsedMs, qint64 minShowMs,
                                                const QString& showLogFormat)
{
    WaitResult result;
    QElapsedTimer clock;
    clock.start();
    if (!elapsedMs)
        elapsedMs = [&clock] { return clock.elapsed(); };
    result.shown = view && view->threadSafeIsVisible();
    qCInfo(lcDoc) << "Current progress dialog visiblity:" << result.shown;
    // A dialog run during the wait is a prompt of the task (a password, a question): the progress
    // would cover it and take its keys, so it waits, and the time at the prompt is not the task's.
    const int dialogsBefore = WynDialog::runningCount();
    QWindow* const modalBefore = QGuiApplication::modalWindow();
    // A framework dialog counts from its run, before it shows (it may wait for its parent); any
    // other modal window (a file dialog) once it shows.
    const auto prompting = [&] {
        QWindow* modal = QGuiApplication::modalWindow();
        return WynDialog::runningCount() > dialogsBefore || (modal && modal != modalBefore);
    };
    qint64 promptMs = 0;
    qint64 promptSince = -1;

    QEventLoop loop;
    QFutureWatcher<bool> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, [&loop] { loop.exit(0); });
    QTimer poll;
    poll.setInterval(PollIntervalMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (task.isFinished()) {
            loop.exit(0);
            return;
        }
        if (!view)
            return;
        if (result.shown) {
            if (!result.cancelled && view->wasCanceled()) {
                result.cancelled = true;
                if (cancelFlag)
                    *cancelFlag = true;
            }
            return;
        }
        const qint64 now = elapsedMs();
        if (prompting()) {
            if (promptSince < 0)
                promptSince = now;
            return;
        }
        if (promptSince >= 0) {
            promptMs += now - promptSince;
            promptSince = -1;
        }
        const qint64 elapsed = now - promptMs;
        if (elapsed < minShowMs || splashShown())
            return;
        QString reason;
        if (shouldShow(elapsed, view->value(), view->maximum(), &reason)) {
            qCInfo(lcDoc).noquote() << (showLogFormat.isEmpty() ? reason : showLogFormat.arg(elapsed));
            result.shown = true;
            view->startProgress();
            // From now on the user may reach the cancel button.
            loop.exit(1);
        }
    });
    watcher.setFuture(task);
    poll.start();
    while (!task.isFinished()) {
        const QEventLoop::ProcessEventsFlags flags = result.shown ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
        // Once the application is told to quit, a nested loop returns at once and serves nothing;
        // the task may still wait for this thread (a move, a prompt) before it can end.
        if (loop.exec(flags) == -1)
            QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents);
    }
    if (result.shown && view && !result.cancelled && view->wasCanceled()) {
        result.cancelled = true;
        if (cancelFlag)
            *cancelFlag = true;
    }
    return result;
}

Progress::SlicedWork::SlicedWork(ProgressView* view, QString title, QString message, std::function<qint64()> elapsedMs)
    : m_view(view), m_title(std::move(title)), m_message(std::move(message)), m_elapsed(std::move(elapsedMs))
{
    if (!m_elapsed) {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        m_elapsed = [clock] { return clock->elapsed(); };
    }
    m_lastYield = m_elapsed();
}

Progress::SlicedWork::~SlicedWork()
{
    if (m_shown && m_view) {
        qCInfo(lcDoc) << "Hide progress dialog after" << m_yields << "slices";
        m_view->finishProgress(1000);
    }
}

bool Progress::SlicedWork::isDue() const
{
    return !m_yielding && m_elapsed() - m_lastYield >= SliceMs;
}

void Progress::SlicedWork::yield(int done, int total)
{
    if (m_yielding)
        return;
    m_yielding = true;
    const qint64 elapsed = m_elapsed();
    QString reason;
    // shouldShow counts the step in hand as processed: done steps are value done - 1.
    if (m_view && !m_shown && !m_view->threadSafeIsVisible() && shouldShow(elapsed, done - 1, total, &reason)) {
        qCInfo(lcDoc).noquote() << reason;
        m_view->reset();
        m_view->threadSafeSetWindowTitle(m_title);
        m_view->setCancelButtonEnabled(false);
        m_view->setRange(0, total);
        m_shown = true;
        m_view->startProgress();
    }
    if (m_shown) {
        m_view->setValue(done);
        m_view->setMessage(m_message.arg(done).arg(total));
    }
    ++m_yields;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_lastYield = m_elapsed();
    m_yielding = false;
}
