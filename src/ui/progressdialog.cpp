/*
 * Shows the progress of a long operation, takes calls from worker threads and turns closing the
 * dialog into a request to cancel. Off the GUI thread, setters post themselves to it and getters
 * wait for its answer, while values and messages are folded so that a burst costs few calls.
 * reset() clears what an earlier run left, startProgress() brings the dialog up, and
 * finishProgress() closes it, at once or after a minimum time. Cancelling sets a flag and emits a
 * signal; the operation has to notice that and end by itself.
 */
#include "ui/progressdialog.h"

#include <wyndesktopapp/style/wynstyle.h>
#include <wyndesktopapp/widgets/wynbutton.h>
#include <wyndesktopapp/widgets/wynlabel.h>
#include <wyndesktopapp/widgets/wynprogressbar.h>
#include <wyndesktopapp/widgets/wynwidget.h>
#include <wyndesktopapp/wynlogger.h>
#include <wyndesktopapp/wynui.h>

#include "shared/style.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>



namespace {

// The QPointer turns null when the dialog is destroyed, for example along with its parent window,
// so instance() makes a new one instead of answering a dangling pointer.
QPointer<ProgressDialog>& sharedDialog()
{
    static QPointer<ProgressDialog> dialog;
    return dialog;
}

} // namespace

Q_DECLARE_METATYPE(std::function<bool()>)

struct ProgressDialog::Folded {
    // The flags tell "not set" from a real 0 or an empty text. When setValue(1), setMessage("a")
    // and setValue(2) share one entry, it ends up with value 2 and message "a".
    bool hasValue = false;
    int value = 0;
    bool hasMessage = false;
    QString message;
};

class ProgressDialog::Private {
public:
    WynLabel* message = nullptr;
    WynProgressBar* bar = nullptr;
    WynButton* cancelButton = nullptr;
    // Valid from the showed signal to the hided one; after that lastVisibleMs answers for the
    // showing that ended.
    QElapsedTimer visibleSince;
    int lastVisibleMs = 0;
    QTimer finishTimer;
    // A worker's messages are laid out at most once a frame: laying out the label for each of
    // thousands of pages kept the GUI thread busy for a whole check. The last one always shows.
    static constexpr int MessageIntervalMs = 16;
    QElapsedTimer messageShown;
    QTimer messageTimer;
    QString pendingMessage;
    bool cancelled = false;
    // False while an operation runs: closeEvent() then refuses to close and cancels instead.
    bool closeAllowed = true;

    int visibleMs() const { return visibleSince.isValid() ? int(visibleSince.elapsed()) : lastVisibleMs; }
    // Equal limits give the bar no length to measure: setRange(0, 0) makes it indeterminate, and a
    // following setMaximum(10) makes it normal again.
    void updateState(int min, int max) { bar->setState(min == max ? WynProgressBar::Indeterminate : WynProgressBar::Normal); }

    // Values and messages from other threads, folded while they wait for the GUI thread: a worker
    // that reports thousands of steps at once would otherwise hold it up with one call each. Only
    // the last call posted folds, so that the calls keep their order.
    QMutex postMutex;
    quint64 posts = 0;         // calls posted so far
    quint64 lastFolded = 0;    // the post of folded.back(), 0 when none waits
    QList<Folded> folded;      // one per applyFolded call posted
    // Counting a call that is not folded moves posts past lastFolded, so the next fold() starts a
    // new entry behind that call instead of changing one ahead of it.
    void posted()
    {
        QMutexLocker lock(&postMutex);
        ++posts;
    }
};

// Stands first in a void method: off the GUI thread it queues the same method with the same
// arguments and returns; on the GUI thread the test fails and the body runs. The method has to be
// invokable by name, so a new one needs Q_INVOKABLE in the header.
#define PROGRESS_POST(method, ...)                                                                         \
    if (QThread::currentThread() != thread()) {                                                            \
        d->posted();                                                                                       \
        QMetaObject::invokeMethod(this, method, Qt::QueuedConnection, ##__VA_ARGS__);                      \
        return;                                                                                            \
    }

// Callers check the thread first, because a blocking queued call to one's own thread deadlocks.
// The worker sleeps until the GUI thread's event loop gets to the call, and calls it queued before
// have run by then. If the invocation fails, the answer is 0 or false.
template <class T>
static T askOnGui(ProgressDialog* dialog, const char* method)
{
    T answer{};
    QMetaObject::invokeMethod(dialog, method, Qt::BlockingQueuedConnection, QReturnArgument<T>(QMetaType::typeName(qMetaTypeId<T>()), answer));
    return answer;
}

ProgressDialog::ProgressDialog(QWidget* parent) : WynDialog(0, parent), d(new Private)
{
    setObjectName(QStringLiteral("Dialog_Progress"));
    setProperty(Progress::TypingGoesBehindProperty, true);
    WynStyle* style = WynStyle::instance();
    auto* layout = new QVBoxLayout;
    if (style) {
        layout->setContentsMargins(style->margins(4));
        layout->setSpacing(style->metric(5));
    }
    d->message = style ? style->createLabel(19) : new WynLabel;
    d->bar = new WynProgressBar;
    d->cancelButton = style ? style->createButton(4) : new WynButton;
    layout->addWidget(d->message);
    layout->addWidget(d->bar);
    if (style)
        layout->addSpacing(style->metric(5));
    setContentLayout(layout);
    addButton(0, d->cancelButton, false);
    d->bar->setStyleSheet(Style::progressBarStyleSheet());
    if (style) {
        d->bar->setFixedHeight(style->metric(1014));
        setMinimumWidth(style->metric(1000));
    }
    // Started by finishProgress() when the dialog has not been up long enough; the second call,
    // with 0, has no time left to wait and closes it.
    d->finishTimer.setSingleShot(true);
    connect(&d->finishTimer, &QTimer::timeout, this, [this] { finishProgress(0); });
    d->messageTimer.setSingleShot(true);
    connect(&d->messageTimer, &QTimer::timeout, this, [this] { showMessage(d->pendingMessage); });
    WynWindow::translateUi();
    connect(this, &WynWidget::showed, this, [this] {
        d->visibleSince.start();
        d->bar->setTaskbarProgressEnabled(true);
    });
    // The elapsed time must be read before the clock is invalidated, or visibleMs() would answer
    // the previous showing. The wait cursor set by cancel() comes off here, but cancelled stays
    // set until reset(), so wasCanceled() still answers correctly after the dialog has closed.
    connect(this, &WynWidget::hided, this, [this] {
        d->lastVisibleMs = d->visibleMs();
        d->visibleSince.invalidate();
        d->bar->setTaskbarProgressEnabled(false);
        if (d->cancelled)
            QApplication::restoreOverrideCursor();
    });
    qCDebug(lcProgress) << "Instance created:" << this;
}

ProgressDialog::~ProgressDialog()
{
    qCDebug(lcProgress) << "Instance destroyed:" << this;
}

// Off the GUI thread this answers null while no dialog exists, since widgets may be made on the
// GUI thread only. A worker that needs the dialog relies on an earlier call there.
ProgressDialog* ProgressDialog::instance()
{
    QPointer<ProgressDialog>& dialog = sharedDialog();
    if (!dialog && qApp && QThread::currentThread() == qApp->thread())
        dialog = new ProgressDialog(WynUi::instance() ? WynUi::instance()->mainWindow() : nullptr);
    return dialog;
}

// Needed before the dialog serves another operation: without it the cancelled flag and the
// disabled button of the last one would remain. Stopping the two timers keeps a late message or a
// delayed close of that run from reaching the new one.
void ProgressDialog::reset()
{
    PROGRESS_POST("reset")
    qCDebug(lcProgress) << "Reset";
    d->cancelled = false;
    d->closeAllowed = true;
    d->cancelButton->setEnabled(true);
    d->bar->setEnabled(true);
    d->bar->setValue(0);
    d->bar->setRange(0, 0);
    d->bar->setState(WynProgressBar::Indeterminate);
    d->bar->repaint();
    d->messageTimer.stop();
    d->message->setText(QString());
    d->finishTimer.stop();
}

int ProgressDialog::minimum()
{
    if (QThread::currentThread() != thread())
        return askOnGui<int>(this, "minimum");
    return d->bar->minimum();
}

void ProgressDialog::setMinimum(int min)
{
    PROGRESS_POST("setMinimum", Q_ARG(int, min))
    d->updateState(min, d->bar->maximum());
    d->bar->setMinimum(min);
    qCDebug(lcProgress) << "Set minimum:" << min;
}

int ProgressDialog::maximum()
{
    if (QThread::currentThread() != thread())
        return askOnGui<int>(this, "maximum");
    return d->bar->maximum();
}

void ProgressDialog::setMaximum(int max)
{
    PROGRESS_POST("setMaximum", Q_ARG(int, max))
    d->updateState(d->bar->minimum(), max);
    d->bar->setMaximum(max);
    qCDebug(lcProgress) << "Set maximum:" << max;
}

void ProgressDialog::setRange(int min, int max)
{
    PROGRESS_POST("setRange", Q_ARG(int, min), Q_ARG(int, max))
    d->updateState(min, max);
    d->bar->setRange(min, max);
    qCDebug(lcProgress) << "Set range: (" << min << "," << max << ")";
}

// Say posts is 4 and no entry waits. setValue(7) appends an entry and makes posts and lastFolded
// 5; a setMessage() right after finds them equal and changes that entry. A setRange() then raises
// posts to 6, so the next setValue() appends a second entry as post 7 and is applied after the
// range. The change runs under the mutex, so it must not call back into the dialog.
void ProgressDialog::fold(const std::function<void(Folded&)>& change)
{
    QMutexLocker lock(&d->postMutex);
    // At the start both counters are 0 and the list is empty; without the first test back() would
    // be called on it.
    if (d->lastFolded != 0 && d->lastFolded == d->posts) {
        change(d->folded.back());
        return;
    }
    d->folded.append(Folded());
    change(d->folded.back());
    d->lastFolded = ++d->posts;
    lock.unlock();
    QMetaObject::invokeMethod(this, "applyFolded", Qt::QueuedConnection);
}

// Takes the oldest entry, so the posted calls and the entries pair up in order. It is taken out
// under the lock but applied after it, so workers do not wait while the widgets update.
void ProgressDialog::applyFolded()
{
    Folded next;
    {
        QMutexLocker lock(&d->postMutex);
        if (d->folded.isEmpty())
            return;
        next = d->folded.takeFirst();
        // With lastFolded left as it was, the next fold() could take the entry for a waiting one
        // and call back() on an empty list.
        if (d->folded.isEmpty())
            d->lastFolded = 0;
    }
    if (next.hasMessage && d->message) {
        // If the last message came up 5 ms ago, this one is kept and the timer runs for the
        // remaining 11 ms. Newer ones replace the kept text without restarting the timer, so a
        // steady stream cannot put it off. Before the first message the clock is invalid and the
        // full interval is assumed, so it shows at once.
        const qint64 since = d->messageShown.isValid() ? d->messageShown.elapsed() : Private::MessageIntervalMs;
        if (since >= Private::MessageIntervalMs) {
            showMessage(next.message);
        } else {
            d->pendingMessage = next.message;
            if (!d->messageTimer.isActive())
                d->messageTimer.start(int(Private::MessageIntervalMs - since));
        }
    }
    if (next.hasValue)
        setValue(next.value);
}

// On the GUI thread the text shows at once, without the frame limit. The lambda may capture value
// by reference, since fold() runs it before returning.
void ProgressDialog::setMessage(const QString& value)
{
    if (QThread::currentThread() != thread()) {
        fold([&value](Folded& f) {
            f.hasMessage = true;
            f.message = value;
        });
        return;
    }
    if (!d->message)
        return;
    showMessage(value);
}

// Stopping the timer keeps an older waiting text from replacing this newer one.
void ProgressDialog::showMessage(const QString& value)
{
    d->messageTimer.stop();
    d->message->setText(value);
    d->messageShown.start();
    qCDebug(lcProgress) << "Set message:" << value;
}

// After cancel() or finishProgress() has disabled the button, a late call with true from a worker
// has no effect.
void ProgressDialog::setCancelButtonEnabled(bool canCancel)
{
    PROGRESS_POST("setCancelButtonEnabled", Q_ARG(bool, canCancel))
    // Only reset brings a disabled button back.
    if (d->cancelButton->isEnabled())
        d->cancelButton->setEnabled(canCancel);
}

void ProgressDialog::setCancelButtonText(const QString& value)
{
    PROGRESS_POST("setCancelButtonText", Q_ARG(QString, value))
    if (!d->cancelButton)
        return;
    d->cancelButton->setText(value);
    qCDebug(lcProgress) << "Set cancel button text:" << value;
}

void ProgressDialog::startProgress()
{
    PROGRESS_POST("startProgress")
    d->closeAllowed = false;
    activateOverParent();
}

int ProgressDialog::visibilityTime()
{
    if (QThread::currentThread() != thread())
        return askOnGui<int>(this, "visibilityTime");
    return d->visibleMs();
}

int ProgressDialog::value()
{
    if (QThread::currentThread() != thread())
        return askOnGui<int>(this, "value");
    return d->bar->value();
}

// A first value also ends the indeterminate state that reset() sets.
void ProgressDialog::setValue(int val)
{
    if (QThread::currentThread() != thread()) {
        fold([val](Folded& f) {
            f.hasValue = true;
            f.value = val;
        });
        return;
    }
    d->bar->setState(WynProgressBar::Normal);
    d->bar->setValue(val);
    qCDebug(lcProgress) << "Set value:" << val;
}

// Takes milliseconds. closeAllowed has to be true before close(), because closeEvent() would
// otherwise turn the call into a cancel and keep the dialog open.
void ProgressDialog::finishProgress(int minVisibilityTime)
{
    PROGRESS_POST("finishProgress", Q_ARG(int, minVisibilityTime))
    d->cancelButton->setEnabled(false);
    d->closeAllowed = true;
    if (!isVisible() && !isShowPending())
        return;
    // Still waiting for a hidden parent, the dialog has nothing to keep up: kept, it would come up
    // with the parent after the work is over, for a moment, and take the keyboard from it.
    const int remaining = isVisible() ? minVisibilityTime - d->visibleMs() : 0;
    // Visible for 300 ms with a minimum of 1000, the dialog stays for another 700. The call
    // returns at once, and attempts to close the dialog are refused until the timer fires.
    if (remaining > 0) {
        d->closeAllowed = false;
        d->finishTimer.start(remaining);
        return;
    }
    // Closing the last visible window must not end the application.
    const bool quitOnLast = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    close();
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLast);
}

// From a worker this is a blocking round trip, so asking at each small step ties the worker's pace
// to the GUI thread.
bool ProgressDialog::wasCanceled()
{
    if (QThread::currentThread() != thread())
        return askOnGui<bool>(this, "wasCanceled");
    return d->cancelled;
}

bool ProgressDialog::threadSafeIsVisible()
{
    if (QThread::currentThread() != thread())
        return askOnGui<bool>(this, "threadSafeIsVisible");
    return isVisible() || isShowPending();
}

void ProgressDialog::threadSafeSetWindowTitle(const QString& value)
{
    PROGRESS_POST("threadSafeSetWindowTitle", Q_ARG(QString, value))
    setWindowTitle(value);
    setTitle(value);
    qCDebug(lcProgress) << "Set window title:" << value;
}

// The functor runs on a pool thread even when a worker calls this; that worker blocks until the
// answer is back. The functor must therefore not touch widgets directly.
bool ProgressDialog::runWithProgress(std::function<bool()> functor)
{
    if (QThread::currentThread() != thread()) {
        bool answer = false;
        QMetaObject::invokeMethod(this, "runWithProgress", Qt::BlockingQueuedConnection, Q_RETURN_ARG(bool, answer),
                                  Q_ARG(std::function<bool()>, functor));
        return answer;
    }
    QFuture<bool> task = QtConcurrent::run(std::move(functor));
    const Progress::WaitResult wait = Progress::waitWithProgress(task, this, nullptr);
    // A dialog that came up stays for at least a second, or closes at once after a cancel.
    // finishProgress() just starts a timer for this, so the result is not held back.
    if (wait.shown) {
        qCInfo(lcProgress) << "Hide progress dialog";
        finishProgress(wasCanceled() ? 0 : 1000);
    }
    return task.result();
}

// Result 0 does not close the dialog: it asks for a cancel, and the dialog stays until
// finishProgress().
void ProgressDialog::done(int result)
{
    if (result != 0) {
        WynDialog::done(result);
        return;
    }
    cancel();
}

// The early return lets the wait cursor be set and cancelClicked() be emitted once until reset(),
// however often the user tries. The flag is set before the signal, so a directly connected slot
// already sees wasCanceled() as true.
void ProgressDialog::cancel()
{
    if (d->cancelled)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    d->cancelled = true;
    d->cancelButton->setEnabled(false);
    d->bar->setState(WynProgressBar::Indeterminate);
    emit cancelClicked();
}

void ProgressDialog::closeEvent(QCloseEvent* event)
{
    if (d->closeAllowed) {
        event->accept();
        return;
    }
    qCDebug(lcProgress) << "Ignore close event and set cancelled flag";
    cancel();
    event->ignore();
}

void ProgressDialog::translateUi()
{
    WynWindow::translateUi();
}
