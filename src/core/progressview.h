#pragma once
// What a long operation of the core asks of the shared progress dialog. The user interface's
// dialog implements it and registers itself; the core never includes the user interface. Every
// operation may be called from any thread: setters are posted to the GUI thread and return at once,
// getters wait there for their answer.

#include <QFuture>
#include <QString>

#include <atomic>
#include <functional>

class ProgressView {
public:
    virtual ~ProgressView();

    // The shared dialog, made on first use by the registered provider; null without one.
    static ProgressView* instance();
    static void setInstanceProvider(std::function<ProgressView*()> provider);

    virtual void reset() = 0;
    virtual void threadSafeSetWindowTitle(const QString& value) = 0;
    virtual void setCancelButtonText(const QString& value) = 0;
    virtual void setMessage(const QString& value) = 0;
    virtual void setRange(int min, int max) = 0;
    virtual void setMaximum(int max) = 0;
    virtual void setValue(int val) = 0;
    // Only disables: a disabled button comes back with reset.
    virtual void setCancelButtonEnabled(bool canCancel);
    virtual int maximum() = 0;
    virtual int value() = 0;
    virtual bool wasCanceled() = 0;
    virtual bool threadSafeIsVisible() = 0;
    virtual void startProgress() = 0;
    // Keeps a shown dialog up until it has been visible minVisibilityTime ms in all.
    virtual void finishProgress(int minVisibilityTime) = 0;
};

namespace Progress {

// Whether a dialog not yet shown is to be shown now: with a known total (maximum > 0) when more
// than 500 ms are estimated to remain, never on the last step; without one after 500 ms. logText
// receives the reason when it answers true.
bool shouldShow(qint64 elapsedMs, int value, int maximum, QString* logText = nullptr);

// The user's input held back from the program's windows while it lives. The windows do not take
// input while a long operation runs (its models are half done), and a window blocked by the progress
// dialog would drop it; so what comes for them is kept and given to them, in its order, once the last
// hold has ended and no modal window that came up since blocks them. Input to a modal window that came
// up during the hold (the progress dialog, a prompt of the operation) passes. waitWithProgress holds
// for its wait; a caller whose work goes on after the wait (ending a model reset) holds across it.
// GUI thread only.
// A modal window with this property set (the progress dialog) takes only the keys that answer it
// (Esc, Enter, a shortcut): what the user goes on typing is held for the window that had the focus
// when the hold began, instead of going to a dialog that has no use for it.
inline constexpr char TypingGoesBehindProperty[] = "wynTypingGoesBehind";

class InputHold {
public:
    InputHold();
    ~InputHold();
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

private:
    bool m_holding = false;
};

struct WaitResult {
    bool shown = false;     // the dialog was shown during (or before) the wait
    bool cancelled = false; // the user cancelled through the dialog
};

// Waits on the GUI thread until task has finished, without burning a core: a local event loop
// woken by the task's end and by a short poll. The user's input is held for after the wait
// (InputHold); once the dialog is shown, its cancel sets cancelFlag. elapsedMs, when given, replaces the wall clock. The
// dialog is never shown before minShowMs have passed, nor while a dialog run during the wait (a
// prompt of the task) is up; the time at such a prompt does not count. showLogFormat, when given, is the line logged
// on showing instead of the reason, with the elapsed milliseconds for %1.
WaitResult waitWithProgress(const QFuture<bool>& task, ProgressView* view, std::atomic_bool* cancelFlag,
                            std::function<qint64()> elapsedMs = {}, qint64 minShowMs = 0,
                            const QString& showLogFormat = QString());

// Long work done on the GUI thread in steps, for a change that must not be seen half done (page
// operations on thousands of pages): after a slice of work the caller brings its models to a
// consistent state and lets the event loop run once with the user's input held, so that the window
// repaints and answers while the user cannot act on the half-done work. The dialog shows by the
// rule of shouldShow, without a cancel button that works, and is kept visible 1000 ms in all.
class SlicedWork {
public:
    static constexpr qint64 SliceMs = 20;

    // title and message (with %1 and %2 for the steps done and all steps) are the dialog's
    // texts; elapsedMs, when given, replaces the wall clock.
    SlicedWork(ProgressView* view, QString title, QString message, std::function<qint64()> elapsedMs = {});
    ~SlicedWork();
    SlicedWork(const SlicedWork&) = delete;
    SlicedWork& operator=(const SlicedWork&) = delete;

    // Whether a slice has passed since the start or since the last yield.
    bool isDue() const;
    // Lets the event loop run once, the user's input held for after the work (InputHold), with done
    // of total steps done; shows or advances the dialog first. Nested calls (from the events run)
    // do nothing.
    void yield(int done, int total);
    bool isShown() const { return m_shown; }
    int yields() const { return m_yields; }

private:
    // Constructed first, ended last: after the dialog's finish.
    InputHold m_hold;
    ProgressView* m_view;
    QString m_title;
    QString m_message;
    std::function<qint64()> m_elapsed;
    qint64 m_lastYield = 0;
    int m_yields = 0;
    bool m_shown = false;
    bool m_yielding = false;
};

} // namespace Progress
