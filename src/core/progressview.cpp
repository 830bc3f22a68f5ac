#include "progressview.h"

#include "shared/logging.h"

#include <wyndesktopapp/widgets/wyndialog.h>
#include <wyndesktopapp/wynapplication.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QList>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <deque>
#include <memory>

// The window system's own entry points for input (QtGui exports them for QtTest's window events):
// input given back through them takes the path the user's took, shortcuts and double clicks included.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
                                    const QString& text, bool autorep, ushort count);
QT_END_NAMESPACE

namespace {

// The input held by the live InputHolds, and after the last one until it has been given back.
class HeldInput final : public QObject {
public:
    static HeldInput* instance()
    {
        static QPointer<HeldInput> held;
        if (!held && qApp)
            held = new HeldInput(qApp);
        return held;
    }

    void begin()
    {
        if (m_holds++ == 0 && m_events.empty())
            start();
        // Input that comes while a hold begun during a delivery lives is that hold's.
        m_deliveringStack.append(m_delivering);
        m_delivering = false;
    }

    void end()
    {
        m_delivering = m_deliveringStack.isEmpty() ? false : m_deliveringStack.takeLast();
        if (--m_holds > 0)
            return;
        if (m_events.empty())
            stop();
        else
            m_giveBack.start(0);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ContextMenu:
        case QEvent::Close:
            // From the window system to a window; the widgets' events follow from these.
            if (!watched->isWindowType() || !event->spontaneous())
                return false;
            break;
        case QEvent::ShortcutOverride:
            break;
        default:
            return false;
        }
        if (m_delivering)
            return false;
        QWindow* window = windowOf(watched);
        if (!window)
            return false;
        if (reachesDuringHold(window)) {
            if (!isTyping(event) || !typingGoesBehind() || !m_baseFocus)
                return false;
            window = m_baseFocus;
        }
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Taken here, so that no shortcut runs now: the key goes on to its window and is held
            // there, and its shortcut is looked up when it is given back.
            event->accept();
            return true;
        case QEvent::MouseButtonDblClick:
        case QEvent::ContextMenu:
            // Made again from the presses given back.
            return true;
        default:
            break;
        }
        hold(window, event);
        return true;
    }

private:
    struct Held {
        QPointer<QWindow> window;
        std::unique_ptr<QEvent> event;
    };
    static constexpr int BlockedRetryMs = 20;

    explicit HeldInput(QObject* parent) : QObject(parent)
    {
        m_giveBack.setSingleShot(true);
        connect(&m_giveBack, &QTimer::timeout, this, [this] { giveBack(); });
    }

    void start()
    {
        m_baseModal = QGuiApplication::modalWindow();
        m_baseFocus = QGuiApplication::focusWindow();
        qApp->installEventFilter(this);
    }
    void stop() { qApp->removeEventFilter(this); }

    static QWindow* windowOf(QObject* object)
    {
        if (auto* window = qobject_cast<QWindow*>(object))
            return window;
        if (auto* widget = qobject_cast<QWidget*>(object))
            return widget->window()->windowHandle();
        return nullptr;
    }

    // A modal window that came up since the hold began, with its popups, takes its input: its
    // cancel button, the answer to a prompt.
    bool reachesDuringHold(QWindow* window) const
    {
        QWindow* modal = QGuiApplication::modalWindow();
        if (!modal || modal == m_baseModal)
            return false;
        for (QWindow* w = window; w; w = w->transientParent()) {
            if (w == modal)
                return true;
        }
        return false;
    }

    // A key that edits text: a printable character (space included, which would otherwise press
    // the focused button), Backspace or Delete, without Ctrl, Alt or Meta.
    static bool isTyping(QEvent* event)
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease
            && event->type() != QEvent::ShortcutOverride)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete)
            return true;
        const QString text = key->text();
        return !text.isEmpty() && text.at(0).isPrint();
    }

    // Of the modal window the input reaches during the hold (reachesDuringHold).
    static bool typingGoesBehind()
    {
        QWindow* modal = QGuiApplication::modalWindow();
        const QWidgetList tops = QApplication::topLevelWidgets();
        for (QWidget* top : tops) {
            if (top->windowHandle() == modal)
                return top->property(Progress::TypingGoesBehindProperty).toBool();
        }
        return false;
    }

    void hold(QWindow* window, QEvent* event)
    {
        std::unique_ptr<QEvent> copy;
        switch (event->type()) {
        case QEvent::MouseMove: {
            const auto* move = static_cast<QMouseEvent*>(event);
            // Of moves one after another only the last one counts.
            if (!m_events.empty() && m_events.back().window == window
                && m_events.back().event->type() == QEvent::MouseMove
                && static_cast<QMouseEvent*>(m_events.back().event.get())->buttons() == move->buttons())
                m_events.pop_back();
            copy.reset(new QMouseEvent(*move));
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            copy.reset(new QMouseEvent(*static_cast<QMouseEvent*>(event)));
            break;
        case QEvent::Wheel:
            copy.reset(new QWheelEvent(*static_cast<QWheelEvent*>(event)));
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            copy.reset(new QKeyEvent(*static_cast<QKeyEvent*>(event)));
            break;
        case QEvent::Close:
            // Asked again when given back; until then the window stays.
            event->ignore();
            copy.reset(new QCloseEvent);
            break;
        default:
            return;
        }
        if (m_events.empty())
            qCInfo(lcDoc) << "Hold the user's input for after the wait";
        if (auto* mouse = dynamic_cast<QMouseEvent*>(copy.get()))
            m_lastMouseTime = qMax(m_lastMouseTime, mouse->timestamp());
        m_events.push_back(Held{window, std::move(copy)});
    }

    // Whether a modal window that came up since the hold began still blocks the program's windows
    // (the progress dialog kept up for its minimum time, a message about the operation).
    bool blocked() const
    {
        QWindow* modal = QGuiApplication::modalWindow();
        return modal && modal != m_baseModal;
    }

    void giveBack()
    {
        if (m_holds > 0 || m_givingBack)
            return;
        m_givingBack = true;
        // Qt has seen the held presses already: given back at their own times, the first one would
        // make a double click with the last one. Moved past that, they keep their spacing.
        m_timeShift = 0;
        for (const Held& held : m_events) {
            if (auto* mouse = dynamic_cast<QMouseEvent*>(held.event.get())) {
                const auto interval = ulong(QGuiApplication::styleHints()->mouseDoubleClickInterval());
                m_timeShift = m_lastMouseTime - mouse->timestamp() + interval + 1;
                break;
            }
        }
        int given = 0;
        while (!m_events.empty() && m_holds == 0) {
            if (blocked()) {
                m_giveBack.start(BlockedRetryMs);
                break;
            }
            Held next = std::move(m_events.front());
            m_events.pop_front();
            if (next.window) {
                deliver(next.window, next.event.get());
                ++given;
            }
        }
        if (given)
            qCInfo(lcDoc) << "Gave back held input:" << given << "events";
        m_givingBack = false;
        if (m_events.empty() && m_holds == 0)
            stop();
    }

    void deliver(QWindow* window, QEvent* event)
    {
        m_delivering = true;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            qt_handleMouseEvent(window, mouse->localPos(), mouse->screenPos(), mouse->buttons(), mouse->button(),
                                mouse->type(), mouse->modifiers(), int(mouse->timestamp() + m_timeShift));
            break;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            qt_handleKeyEvent(window, key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                              ushort(key->count()));
            break;
        }
        default:
            QCoreApplication::sendEvent(window, event);
            break;
        }
        m_delivering = false;
    }

    int m_holds = 0;
    bool m_delivering = false;
    QList<bool> m_deliveringStack;
    bool m_givingBack = false;
    ulong m_lastMouseTime = 0;
    ulong m_timeShift = 0;
    QPointer<QWindow> m_baseModal;
    QPointer<QWindow> m_baseFocus;
    std::deque<Held> m_events;
    QTimer m_giveBack;
};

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

Progress::InputHold::InputHold()
{
    if (!qApp || QThread::currentThread() != qApp->thread())
        return;
    if (HeldInput* held = HeldInput::instance()) {
        held->begin();
        m_holding = true;
    }
}

Progress::InputHold::~InputHold()
{
    HeldInput* held = HeldInput::instance();
    if (m_holding && held)
        held->end();
}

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
    const InputHold hold;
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
        }
    });
    watcher.setFuture(task);
    poll.start();
    // The user's input is not left to the event loop to keep back: once the dialog is up, what it
    // kept would reach a window the dialog blocks, and be dropped there. The hold keeps it instead.
    while (!task.isFinished()) {
        // Once the application is told to quit, a nested loop returns at once and serves nothing;
        // the task may still wait for this thread (a move, a prompt) before it can end.
        if (loop.exec() == -1)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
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
    QCoreApplication::processEvents();
    m_lastYield = m_elapsed();
    m_yielding = false;
}
